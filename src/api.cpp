// The library's public calls, over the decoder and the encoder the programs
// use.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "api_internal.h"
#include "buffer.h"
#include "check/check.h"
#include "convert/byte_writer.h"
#include "convert/convert.h"
#include "convert/kernels.h"
#include "dump_reader.h"
#include "dump/hex_dump.h"
#include "dump_input.h"
#include "hexloom/hexloom.h"
#include "hexloom/hexloom.hpp"
#include "line_scanner.h"
#include "names.h"
#include "platform.h"

namespace hexloom {

namespace {

// Text in memory, lent in place.  The caller's text has no slack after it,
// so its last ByteSource::kLendSlack bytes are read instead; the decoder's
// own buffer keeps that slack, and is lent whole.
class MemoryText : public ByteSource {
 public:
  enum class Slack { none, follows };
  MemoryText(std::string_view text, Slack slack)
      : text_(text), unlent_(slack == Slack::follows ? 0 : kLendSlack) {}

  long lend(const char*& data) override {
    const std::size_t left = text_.size() - at_;
    if (left <= unlent_) return left == 0 ? 0 : kCannotLend;
    const std::size_t count = std::min(left - unlent_, kMostAtOnce);
    data = text_.data() + at_;
    at_ += count;
    return static_cast<long>(count);
  }

  long read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min({size, text_.size() - at_, kMostAtOnce});
    // An empty text may have no address at all.
    if (count == 0) return 0;
    std::memcpy(buffer, text_.data() + at_, count);
    at_ += count;
    return static_cast<long>(count);
  }

 private:
  // What a long holds on every system.
  static constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  std::string_view text_;
  std::size_t unlent_;
  std::size_t at_ = 0;
};

template <class Bytes>
class AppendSink : public ByteSink {
 public:
  explicit AppendSink(Bytes& bytes) : bytes_(bytes) {}
  bool write(const char* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
  }

 private:
  Bytes& bytes_;
};

// Memory for the C side, from malloc, so that free() would do too.
template <class T>
T* copy_out(const T* data, std::size_t size) {
  auto* copy = static_cast<T*>(std::malloc(size + 1));
  if (copy == nullptr) return nullptr;
  if (size > 0) std::memcpy(copy, data, size);
  copy[size] = T{};
  return copy;
}

}  // namespace

namespace api {

Sink::~Sink() = default;

namespace {

// The library's sink as the decoder's.
class ToSink : public ByteSink {
 public:
  explicit ToSink(Sink& sink) : sink_(sink) {}
  bool write(const char* data, std::size_t size) override {
    sink_.take({reinterpret_cast<const std::uint8_t*>(data), size});
    return true;
  }

 private:
  Sink& sink_;
};

// Passes bytes on to the sink of the call under way.
class ForwardSink : public ByteSink {
 public:
  bool write(const char* data, std::size_t size) override { return to->write(data, size); }
  ByteSink* to = nullptr;
};

void settle(Decoded& decoded, const NameBuffer& name, bool has_name) {
  decoded.has_name = has_name;
  decoded.name.assign(decoded.has_name ? name.text() : std::string_view());
  decoded.name_cut = decoded.has_name && name.too_long();
}

// Decodes a whole text held in memory, in place.
Decoded decode_whole(std::string_view text, Text what, ByteSink& out,
                     const KernelSet& kernels) {
  Decoded decoded;
  MemoryText source(text, MemoryText::Slack::none);
  DumpReader reader(source, kernels);
  if (what == Text::whole_dump) {
    NameBuffer name;
    settle(decoded, name, reader.read_header(name));
    reader.skip_header_lines();
  }
  reader.read_data(out);
  return decoded;
}

}  // namespace

// Text comes in pieces, so the header is taken a character at a time and
// the two lines after it are skipped by their line ends.  Data lines are
// gathered from small pieces to kHeld bytes, so that each pass of the
// kernels is long, and decoded in place from large ones; the line left open
// waits for the next piece.  An open line that fills what is held goes
// through the scanner as it comes instead, which holds a line of any length
// in a few bytes and gives what the kernels give.
struct Decoder::State {
  static constexpr std::size_t kHeld = 64 * 1024;

  explicit State(Text what)
      : header_scanned(what == Text::data_lines),
        lines_to_skip(what == Text::data_lines ? 0 : 2) {}

  void feed(std::string_view text) {
    if (!header_scanned) {
      std::size_t at = 0;
      for (; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c != '\r' && !header.take(c)) break;
      }
      if (!header.done()) return;
      text.remove_prefix(at);
      settle_header();
    }
    for (; lines_to_skip > 0; --lines_to_skip) {
      const std::size_t newline = text.find('\n');
      if (newline == std::string_view::npos) return;
      text.remove_prefix(newline + 1);
    }
    while (!text.empty()) {
      if (scanning) {
        const std::size_t newline = std::min(text.find('\n'), text.size());
        scan(text.substr(0, newline));
        if (newline == text.size()) return;
        end_scanned_line();
        text.remove_prefix(newline + 1);
      } else if (text.size() < kHeld) {
        const std::size_t part = std::min(kHeld - held_size, text.size());
        std::memcpy(held.get() + held_size, text.data(), part);
        held_size += part;
        text.remove_prefix(part);
        if (held_size == kHeld) decode_held(false);
      } else if (held_size > 0) {
        // Decodes the lines held, ends the open line, then goes on in place.
        decode_held(false);
        if (held_size == 0) continue;
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos || held_size + newline + 1 > kHeld) {
          scan_held();
        } else {
          std::memcpy(held.get() + held_size, text.data(), newline + 1);
          held_size += newline + 1;
          text.remove_prefix(newline + 1);
          decode_held(true);
        }
      } else {
        const std::size_t lines = text.rfind('\n') + 1;
        if (lines > 0) {
          // Only the unlent end of it is read into a block.
          MemoryText source(text.substr(0, lines), MemoryText::Slack::none);
          DumpReader(source, best_kernel_set(), ByteSource::kLendSlack).read_data(writer);
          text.remove_prefix(lines);
        }
        if (text.size() >= kHeld) {
          scanner.reset();
          scanning = true;
        }
      }
    }
  }

  void finish() {
    if (!header_scanned) settle_header();
    if (scanning) end_scanned_line();
    decode_held(true);
  }

  // The public calls, their bytes going to sink.  A piece's Ctrl-Z ends the
  // text; a sink that throws ends the decoder for good, since ended is set
  // while a call runs.
  void take_piece(std::string_view piece, ByteSink& sink) {
    with_sink(sink, [&] {
      const std::size_t ctrl_z = piece.find('\x1a');
      feed(piece.substr(0, ctrl_z));
      if (ctrl_z == std::string_view::npos) return false;
      finish();
      return true;
    });
  }
  void flush_to(ByteSink& sink) {
    with_sink(sink, [&] {
      if (header_scanned && lines_to_skip == 0) decode_held(false);
      return false;
    });
  }
  void finish_to(ByteSink& sink) {
    // Where a sink threw, the name is still settled.
    if (ended && !header_scanned) settle_header();
    with_sink(sink, [&] {
      finish();
      return true;
    });
  }

  // Runs a step with its bytes going to sink; ended after it if it says so.
  template <class Step>
  void with_sink(ByteSink& sink, Step step) {
    if (ended) return;
    ended = true;
    out.to = &sink;
    const bool done = step();
    writer.flush();
    ended = done;
  }

  void settle_header() {
    header_scanned = true;
    settle(decoded, name, header.result() == 1);
  }

  // Decodes the lines held, through the last line end, or all of them at
  // the end of the text; keeps the rest.  A whole hold with no line end in
  // it is the start of a long line, which goes to the scanner.
  void decode_held(bool all) {
    const std::string_view text(held.get(), held_size);
    const std::size_t lines = all ? held_size : text.rfind('\n') + 1;
    if (lines == 0) {
      if (held_size == kHeld) scan_held();
      return;
    }
    // The slack after the lines lets them be lent whole; the text after
    // them is read past end too, and never matters.
    MemoryText source(text.substr(0, lines), MemoryText::Slack::follows);
    DumpReader(source, best_kernel_set(), kNoBlock).read_data(writer);
    held_size -= lines;
    std::memmove(held.get(), held.get() + lines, held_size);
  }

  void scan_held() {
    scanner.reset();
    scanning = true;
    scan({held.get(), held_size});
    held_size = 0;
  }

  // Feeds text to the scanner without its carriage returns, as a line
  // through the program's input reaches it.
  void scan(std::string_view text) {
    while (!text.empty()) {
      const std::size_t cr = std::min(text.find('\r'), text.size());
      if (cr > 0) scanner.feed(text.data(), text.data() + cr);
      text.remove_prefix(std::min(cr + 1, text.size()));
    }
  }

  void end_scanned_line() {
    scanning = false;
    writer.put(scanner.finish());
  }

  // A source lent whole needs no block of its own.
  static constexpr std::size_t kNoBlock = 1;

  NameBuffer name;
  HeaderScanner header{name};
  bool header_scanned;
  int lines_to_skip;
  // Data lines and the open line, followed by room for
  // ByteSource::kLendSlack; zeroed once, so that what is read past the
  // text always holds values.
  std::unique_ptr<char[]> held = std::make_unique<char[]>(kHeld + ByteSource::kLendSlack);
  std::size_t held_size = 0;
  // The open line, once it is long, goes through it.
  LineScanner scanner;
  bool scanning = false;
  // The sink of the call under way.
  ForwardSink out;
  ByteWriter writer{out};
  bool ended = false;  // a Ctrl-Z has come, or finish(), or a sink threw
  Decoded decoded;     // its name, once settled
};

Decoder::Decoder(Text what) : state_(std::make_unique<State>(what)) {}
Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

void Decoder::feed(std::string_view piece, Sink& out) {
  ToSink sink(out);
  state_->take_piece(piece, sink);
}

void Decoder::flush(Sink& out) {
  ToSink sink(out);
  state_->flush_to(sink);
}

void Decoder::finish(Sink& out) {
  ToSink sink(out);
  state_->finish_to(sink);
}

void Decoder::feed(std::string_view piece, std::vector<std::uint8_t>& out) {
  AppendSink sink(out);
  state_->take_piece(piece, sink);
}

void Decoder::flush(std::vector<std::uint8_t>& out) {
  AppendSink sink(out);
  state_->flush_to(sink);
}

void Decoder::finish(std::vector<std::uint8_t>& out) {
  AppendSink sink(out);
  state_->finish_to(sink);
}

bool Decoder::has_name() const { return state_->decoded.has_name; }
const std::string& Decoder::name() const { return state_->decoded.name; }
bool Decoder::name_cut() const { return state_->decoded.name_cut; }

Decoded decode(std::string_view text, Text what) {
  return decode_with(text, what, best_kernel_set());
}

Decoded decode(std::string_view text, Sink& out, Text what) {
  return decode_with(text, what, out, best_kernel_set());
}

Decoded decode_with(std::string_view text, Text what, Sink& out, const KernelSet& kernels) {
  ToSink sink(out);
  return decode_whole(text, what, sink, kernels);
}

Decoded decode_with(std::string_view text, Text what, const KernelSet& kernels) {
  std::vector<std::uint8_t> bytes;
  // Room for the bytes of most dumps, in address space only until written.
  bytes.reserve(text.size() / 2);
  AppendSink sink(bytes);
  Decoded decoded = decode_whole(text, what, sink, kernels);
  decoded.bytes = std::move(bytes);
  return decoded;
}

std::string encode(std::span<const std::uint8_t> bytes, std::string_view name, LineEnd end) {
  const hexloom::LineEnd line_end =
      end == LineEnd::crlf ? hexloom::LineEnd::crlf : hexloom::LineEnd::lf;
  std::string text = dump_header(name, static_cast<long long>(bytes.size()), line_end);
  MemoryText source({reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                    MemoryText::Slack::none);
  AppendSink sink(text);
  const EncodeResult result = write_data_lines(source, sink, line_end);
  text.append(dump_trailer(result.bytes, result.crc, line_end));
  return text;
}

CheckReport check(std::string_view text) {
  MemoryText source(text, MemoryText::Slack::none);
  return check_dump(source, best_kernel_set()).report;
}

std::string_view name_refusal(std::string_view name, Names rules) {
  const bool windows = rules == Names::this_system ? kWindowsNames : rules == Names::windows;
  return dump_name_problem(name, windows);
}

}  // namespace api

}  // namespace hexloom

namespace {

class CSink : public hexloom::api::Sink {
 public:
  CSink(hexloom_sink sink, void* context) : sink_(sink), context_(context) {}
  void take(std::span<const std::uint8_t> bytes) override {
    sink_(context_, bytes.data(), bytes.size());
  }

 private:
  hexloom_sink sink_;
  void* context_;
};

}  // namespace

struct hexloom_decoder {
  explicit hexloom_decoder(hexloom::api::Text what) : decoder(what) {}
  hexloom::api::Decoder decoder;
  std::vector<std::uint8_t> bytes;
};

namespace {

// Runs a step of the decoder and hands its bytes out.
template <class Step>
int hand_out(hexloom_decoder* decoder, unsigned char** bytes, size_t* count, Step step) {
  *bytes = nullptr;
  *count = 0;
  try {
    decoder->bytes.clear();
    step(decoder->bytes);
    *bytes = hexloom::copy_out(decoder->bytes.data(), decoder->bytes.size());
    if (*bytes == nullptr) return -1;
    *count = decoder->bytes.size();
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Runs a step of the decoder with its bytes given to sink.
template <class Step>
int give_out(hexloom_sink sink, void* context, Step step) {
  try {
    CSink out(sink, context);
    step(out);
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

extern "C" {

hexloom_decoder* hexloom_decoder_new(int data_lines_only) {
  try {
    return new hexloom_decoder(data_lines_only != 0 ? hexloom::api::Text::data_lines
                                                    : hexloom::api::Text::whole_dump);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}


int hexloom_decode(const char* text, size_t size, int data_lines_only,
                   hexloom_decoded* out) {
  *out = hexloom_decoded{};
  try {
    const hexloom::api::Decoded decoded =
        hexloom::api::decode({text, size}, data_lines_only != 0
                                               ? hexloom::api::Text::data_lines
                                               : hexloom::api::Text::whole_dump);
    out->bytes = hexloom::copy_out(decoded.bytes.data(), decoded.bytes.size());
    out->name = hexloom::copy_out(decoded.name.data(), decoded.name.size());
    if (out->bytes == nullptr || out->name == nullptr) {
      hexloom_decoded_free(out);
      return -1;
    }
    out->size = decoded.bytes.size();
    out->name_size = decoded.name.size();
    out->has_name = decoded.has_name ? 1 : 0;
    out->name_cut = decoded.name_cut ? 1 : 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

void hexloom_decoded_free(hexloom_decoded* decoded) {
  std::free(decoded->bytes);
  std::free(decoded->name);
  *decoded = hexloom_decoded{};
}

int hexloom_encode(const unsigned char* bytes, size_t size, const char* name,
                   size_t name_size, int crlf, char** text, size_t* text_size) {
  *text = nullptr;
  *text_size = 0;
  try {
    const std::string dump =
        hexloom::api::encode({bytes, size}, {name, name_size},
                             crlf != 0 ? hexloom::api::LineEnd::crlf : hexloom::api::LineEnd::lf);
    *text = hexloom::copy_out(dump.data(), dump.size());
    if (*text == nullptr) return -1;
    *text_size = dump.size();
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

static_assert(std::size(hexloom_check_report{}.spans) ==
              hexloom::api::CheckReport::kMaxSpans);

int hexloom_check(const char* text, size_t size, hexloom_check_report* report) {
  *report = hexloom_check_report{};
  try {
    const hexloom::api::CheckReport got = hexloom::api::check({text, size});
    const auto cut_copy = [](std::string_view from, char* to, std::size_t room) {
      const std::size_t size = std::min(from.size(), room - 1);
      if (size > 0) std::memcpy(to, from.data(), size);
      to[size] = '\0';
    };
    report->header = static_cast<int>(got.header);
    cut_copy(got.name, report->name, sizeof report->name);
    report->name_cut = got.name_cut ? 1 : 0;
    // The phrases are static text, ended by a NUL.
    report->name_refusal = got.name_refusal.empty() ? nullptr : got.name_refusal.data();
    for (int i = 0; i < 2; ++i) {
      cut_copy(got.skipped[i], report->skipped[i], sizeof report->skipped[i]);
      report->skipped_line[i] = got.skipped_line[i];
    }
    report->bytes = got.bytes;
    report->crc32 = got.crc32;
    report->has_declared_bytes = got.has_declared_bytes ? 1 : 0;
    report->declared_bytes = got.declared_bytes;
    report->has_declared_crc32 = got.has_declared_crc32 ? 1 : 0;
    report->declared_crc32 = got.declared_crc32;
    report->malformed_declaration_line = got.malformed_declaration_line;
    report->span_count = std::min(got.spans.size(), std::size(report->spans));
    for (std::size_t i = 0; i < report->span_count; ++i) {
      const auto& span = got.spans[i];
      report->spans[i] = {span.first_line, span.last_line, span.column,
                          static_cast<int>(span.what), span.character};
    }
    report->lines_with_ignored_text = got.lines_with_ignored_text;
    report->data_lines = got.data_lines;
    for (const auto form : got.forms) report->forms |= 1u << static_cast<unsigned>(form);
    report->verdict = static_cast<int>(got.verdict);
    report->status = got.status();
    return 0;
  } catch (const std::bad_alloc&) {
    *report = hexloom_check_report{};
    return -1;
  }
}

void hexloom_free(void* memory) { std::free(memory); }

int hexloom_decoder_feed(hexloom_decoder* decoder, const char* piece, size_t size,
                         unsigned char** bytes, size_t* count) {
  return hand_out(decoder, bytes, count, [&](std::vector<std::uint8_t>& out) {
    decoder->decoder.feed({piece, size}, out);
  });
}

int hexloom_decoder_feed_to(hexloom_decoder* decoder, const char* piece, size_t size,
                            hexloom_sink sink, void* context) {
  return give_out(sink, context,
                  [&](hexloom::api::Sink& out) { decoder->decoder.feed({piece, size}, out); });
}

int hexloom_decoder_flush_to(hexloom_decoder* decoder, hexloom_sink sink, void* context) {
  return give_out(sink, context, [&](hexloom::api::Sink& out) { decoder->decoder.flush(out); });
}

int hexloom_decoder_finish_to(hexloom_decoder* decoder, hexloom_sink sink, void* context) {
  return give_out(sink, context, [&](hexloom::api::Sink& out) { decoder->decoder.finish(out); });
}

int hexloom_decoder_flush(hexloom_decoder* decoder, unsigned char** bytes, size_t* count) {
  return hand_out(decoder, bytes, count,
                  [&](std::vector<std::uint8_t>& out) { decoder->decoder.flush(out); });
}

int hexloom_decoder_finish(hexloom_decoder* decoder, unsigned char** bytes, size_t* count) {
  return hand_out(decoder, bytes, count,
                  [&](std::vector<std::uint8_t>& out) { decoder->decoder.finish(out); });
}

const char* hexloom_decoder_name(const hexloom_decoder* decoder, int* has_name,
                                 int* name_cut) {
  if (has_name != nullptr) *has_name = decoder->decoder.has_name() ? 1 : 0;
  if (name_cut != nullptr) *name_cut = decoder->decoder.name_cut() ? 1 : 0;
  return decoder->decoder.name().c_str();
}

void hexloom_decoder_free(hexloom_decoder* decoder) { delete decoder; }

const char* hexloom_name_refusal(const char* name, size_t size, int windows_rules) {
  const hexloom::api::Names rules = windows_rules < 0    ? hexloom::api::Names::this_system
                                    : windows_rules == 0 ? hexloom::api::Names::posix
                                                         : hexloom::api::Names::windows;
  const std::string_view refusal = hexloom::api::name_refusal({name, size}, rules);
  // Each phrase is a string literal, so it ends in a NUL.
  return refusal.empty() ? nullptr : refusal.data();
}

}  // extern "C"
