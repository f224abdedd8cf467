// What the JavaScript package calls beyond hexloom.h: a collector for the
// bytes that sinks give, and the check as JSON with the report's text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "convert/kernels.h"
#include "dump_tool/check_report.h"
#include "repair/report_text.h"
#include "hexloom/hexloom.h"
#include "hexloom/hexloom.hpp"

#define HEXLOOM_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

namespace api = hexloom::api;

// The one collector: a module's calls run one at a time.
struct Collected {
  unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  bool out_of_memory = false;
} collected;

// Never stops the call: a stop would be a throw.  Running out of memory is
// kept and looked at once the call is back.
int collect(void*, const unsigned char* bytes, std::size_t count) {
  if (collected.out_of_memory) return 0;
  if (count > collected.capacity - collected.size) {
    std::size_t capacity = collected.capacity < 65536 ? 65536 : collected.capacity;
    while (capacity - collected.size < count) {
      if (capacity > SIZE_MAX / 2) {
        collected.out_of_memory = true;
        return 0;
      }
      capacity *= 2;
    }
    void* grown = std::realloc(collected.data, capacity);
    if (grown == nullptr) {
      collected.out_of_memory = true;
      return 0;
    }
    collected.data = static_cast<unsigned char*>(grown);
    collected.capacity = capacity;
  }
  std::memcpy(collected.data + collected.size, bytes, count);
  collected.size += count;
  return 0;
}

void append_string(std::string& json, std::string_view text) {
  json += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (u < 0x20 || u >= 0x80) {
      // Bytes from 0x80 as \u00XX: the name's bytes come back exactly,
      // whatever their encoding (JavaScript turns them back into bytes).
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      json += escape;
    } else {
      json += c;
    }
  }
  json += '"';
}

// A report as JSON, its fields in JavaScript's spelling, and its text as
// hexloom-dump --check prints it for a dump called what.
std::string report_json(const api::CheckReport& r, std::string_view what) {
  std::string j = "{";
  const auto key = [&](const char* name) {
    if (j.size() > 1 && j.back() != '{' && j.back() != '[') j += ',';
    j += '"';
    j += name;
    j += "\":";
  };
  const auto number = [&](const char* name, std::uint64_t value) {
    key(name);
    j += std::to_string(value);
  };
  const auto boolean = [&](const char* name, bool value) {
    key(name);
    j += value ? "true" : "false";
  };
  const auto string = [&](const char* name, std::string_view value) {
    key(name);
    append_string(j, value);
  };
  // A list, each item appended by each.
  const auto array = [&](const char* name, const auto& items, auto each) {
    key(name);
    j += '[';
    for (const auto& item : items) {
      if (j.back() != '[') j += ',';
      each(item);
    }
    j += ']';
  };
  const auto list_of = [&](const char* name, const auto& items, auto each) {
    array(name, items, [&](const auto& item) {
      j += '{';
      each(item);
      j += '}';
    });
  };
  const auto numbers = [&](const char* name, const auto& items) {
    array(name, items, [&](const auto& item) { j += std::to_string(static_cast<int>(item)); });
  };
  number("header", static_cast<int>(r.header));
  string("name", r.name);
  boolean("nameCut", r.name_cut);
  string("nameRefusal", r.name_refusal);
  key("skipped");
  j += '[';
  append_string(j, r.skipped[0]);
  j += ',';
  append_string(j, r.skipped[1]);
  j += ']';
  key("skippedLine");
  j += '[' + std::to_string(r.skipped_line[0]) + ',' + std::to_string(r.skipped_line[1]) + ']';
  number("bytes", r.bytes);
  number("crc32", r.crc32);
  boolean("hasDeclaredBytes", r.has_declared_bytes);
  number("declaredBytes", r.declared_bytes);
  boolean("hasDeclaredCrc32", r.has_declared_crc32);
  number("declaredCrc32", r.declared_crc32);
  number("malformedDeclarationLine", r.malformed_declaration_line);
  number("blocks", r.blocks);
  list_of("badBlocks", r.bad_blocks, [&](const api::CheckReport::Block& b) {
    number("fault", static_cast<int>(b.fault));
    number("firstByte", b.first_byte);
    number("lastByte", b.last_byte);
    number("firstLine", b.first_line);
    number("lastLine", b.last_line);
    number("bytes", b.bytes);
    number("crc32", b.crc32);
    number("mendLine", b.mend_line);
    number("mendColumn", b.mend_column);
    string("mendFrom", std::string_view(&b.mend_from, b.mend_line != 0 ? 1 : 0));
    string("mendTo", std::string_view(&b.mend_to, b.mend_line != 0 ? 1 : 0));
  });
  number("badBlockCount", r.bad_block_count);
  list_of("spans", r.spans, [&](const api::CheckReport::Span& s) {
    number("firstLine", s.first_line);
    number("lastLine", s.last_line);
    number("column", s.column);
    number("what", static_cast<int>(s.what));
    number("character", s.character);
  });
  number("linesWithIgnoredText", r.lines_with_ignored_text);
  number("dataLines", r.data_lines);
  numbers("forms", r.forms);
  list_of("findings", r.findings, [&](const api::CheckReport::Note& n) {
    number("what", static_cast<int>(n.what));
    number("line", n.line);
  });
  numbers("transits", r.transits);
  boolean("utf16BigEndian", r.utf16_big_endian);
  boolean("utf16Marked", r.utf16_marked);
  number("verdict", static_cast<int>(r.verdict));
  number("status", static_cast<unsigned>(r.status()));
  string("text", hexloom::check_report_text(r, what));
  j += '}';
  return j;
}

// A repair's report as JSON, in JavaScript's spelling, its text as
// hexloom-dump --repair says it of a text called what.
std::string repair_json(const api::RepairReport& r, std::string_view what) {
  std::string j = "{";
  const auto key = [&](const char* name) {
    if (j.size() > 1) j += ',';
    append_string(j, name);
    j += ':';
  };
  const auto strings = [&](const char* name, const std::vector<std::string>& items) {
    key(name);
    j += '[';
    for (const std::string& item : items) {
      if (j.back() != '[') j += ',';
      append_string(j, item);
    }
    j += ']';
  };
  key("form");
  j += std::to_string(static_cast<int>(r.form));
  key("formText");
  append_string(j, r.form_text);
  strings("undone", r.undone);
  key("name");
  append_string(j, r.name);
  key("nameFrom");
  append_string(j, r.name_from);
  key("bytes");
  j += std::to_string(r.bytes);
  key("crc32");
  j += std::to_string(r.crc32);
  key("status");
  j += std::to_string(r.status());
  key("proof");
  append_string(j, r.proof);
  key("problems");
  j += '[';
  for (const api::RepairReport::Problem& p : r.problems) {
    if (j.back() != '[') j += ',';
    j += "{\"firstLine\":" + std::to_string(p.first_line) +
         ",\"lastLine\":" + std::to_string(p.last_line) + ",\"what\":";
    append_string(j, p.what);
    j += '}';
  }
  j += ']';
  key("problemCount");
  j += std::to_string(r.problem_count);
  strings("notes", r.notes);
  key("nextDumpLine");
  j += std::to_string(r.next_dump_line);
  key("text");
  append_string(j, hexloom::repair_report_text(r, std::string(what) + ": ", what));
  j += '}';
  return j;
}

void collect_report(const api::CheckReport& report, const char* what, std::size_t what_size) {
  const std::string json = report_json(report, std::string_view(what, what_size));
  collect(nullptr, reinterpret_cast<const unsigned char*>(json.data()), json.size());
}

}  // namespace

HEXLOOM_EXPORT(hl_alloc) void* hl_alloc(std::size_t size) { return std::malloc(size); }
HEXLOOM_EXPORT(hl_free) void hl_free(void* memory) { std::free(memory); }

// The collected bytes: where, how many, whether memory ran out; reset
// before each call that collects.
HEXLOOM_EXPORT(hl_collected) unsigned char* hl_collected() { return collected.data; }
HEXLOOM_EXPORT(hl_collected_size) std::size_t hl_collected_size() { return collected.size; }
HEXLOOM_EXPORT(hl_collected_failed) int hl_collected_failed() {
  return collected.out_of_memory ? 1 : 0;
}
// Keeps up to keep bytes of memory for the next call.
HEXLOOM_EXPORT(hl_collect_reset) void hl_collect_reset(std::size_t keep) {
  if (collected.capacity > keep) {
    std::free(collected.data);
    collected = Collected{};
  }
  collected.size = 0;
  collected.out_of_memory = false;
}

// A whole text decoded into out (room bytes): the count, or -1 where the
// bytes did not fit; the name is then hl_name's.
namespace {
api::DecodedInto decoded;
}  // namespace
HEXLOOM_EXPORT(hl_decode)
long hl_decode(const char* text, std::size_t size, int data_lines, std::uint8_t* out,
               std::size_t room) {
  decoded = api::decode_into(std::string_view(text, size), std::span(out, room),
                             data_lines != 0 ? api::Text::data_lines : api::Text::whole_dump);
  return decoded.fits ? static_cast<long>(decoded.size) : -1;
}
HEXLOOM_EXPORT(hl_name) const char* hl_name() { return decoded.name; }
HEXLOOM_EXPORT(hl_name_size) std::size_t hl_name_size() { return decoded.name_size; }
// Bit 0: the header gave a name; bit 1: it was cut to 79 bytes.
HEXLOOM_EXPORT(hl_name_flags) int hl_name_flags() {
  return (decoded.has_name ? 1 : 0) | (decoded.name_cut ? 2 : 0);
}

HEXLOOM_EXPORT(hl_encoder_feed)
int hl_encoder_feed(hexloom_encoder* encoder, const unsigned char* bytes, std::size_t size) {
  return hexloom_encoder_feed_to(encoder, bytes, size, collect, nullptr);
}
HEXLOOM_EXPORT(hl_encoder_finish) int hl_encoder_finish(hexloom_encoder* encoder) {
  return hexloom_encoder_finish_to(encoder, collect, nullptr);
}

// The check of a whole text, as JSON, collected; what names the dump in
// the report's text.
HEXLOOM_EXPORT(hl_check)
void hl_check(const char* text, std::size_t size, const char* what, std::size_t what_size) {
  collect_report(api::check(std::string_view(text, size)), what, what_size);
}

// The same from pieces.
HEXLOOM_EXPORT(hl_checker_new) api::Checker* hl_checker_new() {
  return new (std::nothrow) api::Checker();
}
HEXLOOM_EXPORT(hl_checker_feed)
void hl_checker_feed(api::Checker* checker, const char* piece, std::size_t size) {
  checker->feed(std::string_view(piece, size));
}
HEXLOOM_EXPORT(hl_checker_finish)
void hl_checker_finish(api::Checker* checker, const char* what, std::size_t what_size) {
  collect_report(checker->finish(), what, what_size);
}
HEXLOOM_EXPORT(hl_checker_free) void hl_checker_free(api::Checker* checker) { delete checker; }

// A text in any form made hexloom-dump's dump of its bytes: the dump
// collected, the report kept for hl_repair_report.  order: 0 the machine's
// (little-endian), 1 little, 2 big.  The name is checked by the caller.
namespace {
class Collector final : public api::Sink {
 public:
  void take(std::span<const std::uint8_t> bytes) override {
    collect(nullptr, bytes.data(), bytes.size());
  }
};
std::string repaired;
}  // namespace
HEXLOOM_EXPORT(hl_repair)
void hl_repair(const char* text, std::size_t size, const char* name, std::size_t name_size,
               const char* what, std::size_t what_size, int order, int crlf) {
  api::RepairOptions options;
  options.name.assign(name, name_size);
  options.order = order == 1   ? api::RepairOptions::WordOrder::little
                  : order == 2 ? api::RepairOptions::WordOrder::big
                               : api::RepairOptions::WordOrder::native;
  options.end = crlf != 0 ? api::LineEnd::crlf : api::LineEnd::lf;
  Collector dump;
  repaired = repair_json(api::repair(std::string_view(text, size), dump, options),
                         std::string_view(what, what_size));
}
HEXLOOM_EXPORT(hl_repair_report) const char* hl_repair_report() { return repaired.data(); }
HEXLOOM_EXPORT(hl_repair_report_size) std::size_t hl_repair_report_size() {
  return repaired.size();
}

// The kernel set the module runs, for the tests and the benchmark.
HEXLOOM_EXPORT(hl_kernel_set) const char* hl_kernel_set() {
  return hexloom::best_kernel_set().name;
}
