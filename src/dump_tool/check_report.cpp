#include "dump_tool/check_report.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "dump_tool/cat.h"
#include "names/names.h"

namespace hexloom {

using api::CheckReport;

namespace {

std::string hex32(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string count(std::uint64_t value, std::string_view one, std::string_view many) {
  std::string text = std::to_string(value);
  text += ' ';
  text += value == 1 ? one : many;
  return text;
}

// A character of the dump as the report shows it: itself where it is
// printable ASCII, else its code.
std::string shown_character(unsigned char c) {
  if (c > 0x20 && c < 0x7F)
    return cat({"'", std::string_view(reinterpret_cast<const char*>(&c), 1), "'"});
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

std::string quoted(std::string_view text) {
  return cat({"\"", echoed_name(text, true), "\""});
}

std::string_view what_was_ignored(const CheckReport::Span& span, std::string& scratch) {
  using Ignored = CheckReport::Ignored;
  switch (span.what) {
    case Ignored::line:
      scratch = cat(
          {"line ignored: ", shown_character(span.character), " cannot start a number"});
      return scratch;
    case Ignored::rest:
      scratch = cat({"text ignored from ", shown_character(span.character),
                     ", which cannot start a number"});
      return scratch;
    case Ignored::past_sixteen:
      return "text ignored after the sixteenth number";
    case Ignored::after_nul:
      return "a NUL ends the line's data";
    case Ignored::wide_number:
      return "a number of more than two digits: only its last two give a byte";
    case Ignored::long_run:
      return "digits run together past 32 bits, split into numbers that give FF";
    case Ignored::after_ctrl_z:
      return "a Ctrl-Z ends the dump: the text after it is not read";
  }
  return {};
}

std::string_view form_text(CheckReport::Form form) {
  using Form = CheckReport::Form;
  switch (form) {
    case Form::od_offsets:
      return "od with its offsets, which become bytes: use od -An -tx1 -v FILE";
    case Form::od_repeats:
      return "od without -v, whose '*' line stands for repeated lines, which are lost: "
             "use od -An -tx1 -v FILE";
    case Form::words:
      return "numbers of two or four bytes (od -tx2, -tx4), each giving one byte: "
             "use od -An -tx1 -v FILE";
    case Form::xxd:
      return "xxd with its offsets and text column: use xxd -p -c1 FILE";
    case Form::hexdump_text:
      return "hexdump -C with its offsets and text column: use hexdump -v -e "
             "'16/1 \"%02X \" \"\\n\"' FILE";
    case Form::xxd_plain:
      return "xxd -p, whose digits run together into one number: use xxd -p -c1 FILE";
  }
  return {};
}

}  // namespace

std::string check_report_text(const CheckReport& report, std::string_view what) {
  std::string text;
  const std::string prefix(what);
  const auto line = [&](std::string_view body) {
    text.append(prefix).append(": ").append(body).append("\n");
  };
  using Header = CheckReport::Header;
  switch (report.header) {
    case Header::named: {
      std::string body = cat({"name ", quoted(report.name)});
      if (report.name_cut) body += " (cut: the header's name is longer)";
      if (!report.name_refusal.empty())
        body.append(", which hexloom refuses: ").append(report.name_refusal);
      line(body);
      break;
    }
    case Header::no_name:
      line("no name: the header ends before one, and hexloom needs one as its argument");
      break;
    case Header::missing: {
      std::string body =
          "no header: the dump does not start with \"Filename:\", so it gives no name, "
          "and "
          "its first two lines are thrown away";
      for (int i = 0; i < 2; ++i) {
        if (report.skipped_line[i] == 0) continue;
        body.append(i == 0 ? ": " : " and ")
            .append(std::to_string(report.skipped_line[i]))
            .append(" ")
            .append(quoted(report.skipped[i]));
      }
      line(body);
      break;
    }
  }
  std::uint64_t shown_lines = 0;
  for (const CheckReport::Span& span : report.spans) {
    std::string scratch;
    std::string place = cat({prefix, ":", std::to_string(span.first_line)});
    if (span.last_line != span.first_line)
      place.append("-").append(std::to_string(span.last_line));
    place.append(":").append(std::to_string(span.column)).append(": ");
    text.append(place).append(what_was_ignored(span, scratch));
    if (span.last_line != span.first_line)
      text.append(" (")
          .append(count(span.last_line - span.first_line + 1, "line", "lines"))
          .append(")");
    text.append("\n");
    shown_lines += span.last_line - span.first_line + 1;
  }
  if (report.lines_with_ignored_text > shown_lines) {
    line(cat({"and text ignored on ", count(report.lines_with_ignored_text - shown_lines,
                                            "more line", "more lines")}));
  }
  for (const CheckReport::Form form : report.forms)
    line(std::string("looks like ").append(form_text(form)));
  if (report.malformed_declaration_line != 0) {
    text.append(prefix)
        .append(":")
        .append(std::to_string(report.malformed_declaration_line))
        .append(
            ": the dump's count or CRC-32 is malformed or disagrees, and is not "
            "trusted\n");
  }
  const std::string got =
      cat({count(report.bytes, "byte", "bytes"), ", CRC-32 ", hex32(report.crc32)});
  switch (report.verdict) {
    case CheckReport::Verdict::whole:
      line(cat({"whole: ", got, ", as the dump declares"}));
      break;
    case CheckReport::Verdict::not_whole: {
      std::string body = cat({"not whole: ", got, ", where the dump declares "});
      if (report.has_declared_bytes)
        body += count(report.declared_bytes, "byte", "bytes");
      if (report.has_declared_bytes && report.has_declared_crc32) body += ", ";
      if (report.has_declared_crc32)
        body.append("CRC-32 ").append(hex32(report.declared_crc32));
      // Without the last line, which declares the CRC-32, the end is missing.
      if (report.has_declared_bytes && !report.has_declared_crc32 &&
          report.bytes < report.declared_bytes) {
        body += " (its last line is missing: cut short?)";
      }
      line(body);
      break;
    }
    case CheckReport::Verdict::unknown:
      line(cat({got, ", and the dump declares no count or CRC-32 to compare them with",
                report.status() == 0 ? ": nothing ignored" : ""}));
      break;
  }
  return text;
}

}  // namespace hexloom
