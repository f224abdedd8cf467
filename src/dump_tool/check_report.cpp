/*
 * Turns the findings of a check into lines of text for a person, and decides nothing about the
 * dump itself. check_report_text calls one function for each part in a fixed order: the header,
 * what happened to the text on its way, findings, ignored text, likely forms, blocks, and the
 * verdict last. The small functions before it choose the words for each enumerator, and ReportText
 * puts the dump's name and the position in front of them. The dump's path is quoted for the shell
 * once and handed to the functions that suggest commands.
 */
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
  // Room for eight digits and the closing NUL; leading zeros are kept, so 26 gives 0000001A.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// The number with its noun: 1 takes one and everything else takes many, 0 included, as in "0
// bytes".
std::string count(std::uint64_t value, std::string_view one, std::string_view many) {
  std::string text = std::to_string(value);
  text += ' ';
  text += value == 1 ? one : many;
  return text;
}

// A character of the dump as the report shows it: itself where it is
// printable ASCII, else its code.
std::string shown_character(unsigned char c) {
  // The blank, 0x20, is shown by its code too, since it would be hard to see between quotes: 'g'
  // stays 'g', a blank becomes 0x20 and a tab 0x09.
  if (c > 0x20 && c < 0x7F)
    return cat({"'", std::string_view(reinterpret_cast<const char*>(&c), 1), "'"});
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

// For text taken from the dump: echoed_name keeps its control characters from reaching the
// terminal.
std::string quoted(std::string_view text) {
  return cat({"\"", echoed_name(text, true), "\""});
}

// The view returned may point into scratch, so it holds only while scratch lives and is not
// written again. The fixed texts leave scratch untouched.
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

// Each text is a phrase that the caller sets between "looks like " and the advice after it, so it
// has no capital and no full stop.
std::string_view form_text(CheckReport::Form form) {
  using Form = CheckReport::Form;
  switch (form) {
    case Form::od_offsets:
      return "od with its offsets, which become bytes";
    case Form::od_repeats:
      return "od without -v, whose '*' line stands for repeated lines, which are lost";
    case Form::words:
      return "numbers of two or four bytes (od -tx2, -tx4), each giving one byte";
    case Form::xxd:
      return "xxd with its offsets and text column";
    case Form::hexdump_text:
      return "hexdump -C with its offsets and text column";
    case Form::xxd_plain:
      return "xxd -p, whose digits run together into one number";
  }
  return {};
}

// A text for the shell: itself where it needs no quotes, else in single
// quotes.
std::string for_shell(std::string_view text) {
  // An empty text counts as not plain: without quotes it would vanish from the command instead of
  // being an empty argument.
  const bool plain =
      !text.empty() && text.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                           "0123456789._/-+:,=@%") == std::string_view::npos;
  if (plain && text[0] != '-') return std::string(text);
  std::string shell = "'";
  for (const char c : text) {
    // Nothing can be escaped within single quotes, so the quoting is closed, an escaped quote is
    // written, and the quoting is opened again: it's becomes 'it'\''s'.
    if (c == '\'') {
      shell += "'\\''";
    } else {
      shell += c;
    }
  }
  return shell + "'";
}

// What undoes what the text met on its way, as a command for the one who
// has the dump; dump: its path for the shell.
std::string transit_text(const CheckReport& report, CheckReport::Transit transit,
                         const std::string& dump) {
  using Transit = CheckReport::Transit;
  // The commands write to a second file because a shell empties the target of a redirection before
  // the command reads its input.
  const std::string out = " >fixed.dump";
  switch (transit) {
    // tr takes no file operand, hence the redirected input. The doubled backslashes leave \r and
    // \n in the printed command for tr itself to interpret.
    case Transit::crs_alone:
      return cat(
          {"its line ends are CRs alone (as unix2mac makes them); try: tr '\\r' "
           "'\\n' <",
           dump, out});
    case Transit::line_separators:
      return cat(
          {"its line ends are U+2028 line separators; try: sed "
           "'s/\\xe2\\x80\\xa8/\\n/g' ",
           dump, out});
    // The group repeats to take off nested quoting, with at most one blank after each mark: "> >
    // 41" becomes "41", while further blanks stay.
    case Transit::mail_quotes:
      return cat(
          {"its lines are quoted, as a mail reply quotes them; try: sed "
           "'s/^\\(> \\{0,1\\}\\)*//' ",
           dump, out});
    // cat -n puts a tab between the number and the line, so the fields from the second on are the
    // whole line, later tabs included.
    case Transit::line_numbers:
      return cat(
          {"its lines are numbered, as cat -n numbers them; try: cut -f 2- ", dump, out});
    // The mark is three bytes long in UTF-8 and tail counts bytes from 1, so +4 starts at the
    // first byte after it.
    case Transit::byte_order_mark:
      return cat({"it starts with a byte-order mark, before the header; try: tail -c +4 ",
                  dump, out});
    case Transit::utf16: {
      // With a mark, plain UTF-16 lets iconv take the byte order from it; without one, the order
      // found by the check has to be named.
      const char* from = report.utf16_marked       ? "UTF-16"
                         : report.utf16_big_endian ? "UTF-16BE"
                                                   : "UTF-16LE";
      return cat({"it is UTF-16 text; try: iconv -f ", from, " -t UTF-8 ", dump, out});
    }
    case Transit::no_break_spaces:
      return cat(
          {"it has no-break spaces (U+00A0) for blanks; try: sed 's/\\xc2\\xa0/ /g' ",
           dump, out});
    // Given by redirection, the data is unpacked to standard output; as an operand, gunzip would
    // replace the file.
    case Transit::gzip:
      return cat({"it is gzip data; try: gunzip <", dump, out});
    case Transit::base64:
      return cat({"it is a dump in base64; try: base64 -d ", dump, out});
  }
  return {};
}

// What a line around the data shows.
std::string finding_text(const CheckReport& report, const CheckReport::Note& note,
                         const std::string& dump) {
  using Finding = CheckReport::Finding;
  switch (note.what) {
    case Finding::data_thrown_away:
      return cat(
          {"this line gives bytes, but is thrown away as one of the two after the "
           "header: a line is missing there (a blank line after the header is "
           "taken in by it); try: sed '1{p;s/.*/--/;p;}' ",
           dump, " >fixed.dump"});
    case Finding::declaration_thrown_away:
      return "this line is a declaration, thrown away as one of the two after the "
             "header: "
             "most of the dump is missing";
    case Finding::line_ends_lost: {
      // "See above" relies on check_report_text writing the transits before the findings. Without
      // a transit there is no command to point to, so the advice is to ask for the dump again.
      const bool undone = !report.transits.empty();
      return cat(
          {"this line, thrown away, runs on with the dump's lines: their line ends "
           "were lost",
           undone ? " (see above)"
                  : " (blanks for line ends, as a chat or a web form makes them): "
                    "it cannot be read as it is; ask for it as an attached file"});
    }
    case Finding::names_differ:
      return "the header's name is not the second line's: the header is damaged";
    // N joins the second line to the first and the substitution removes the line feed between
    // them: "Filename:lo" and "ng.bin" become "Filename:long.bin".
    case Finding::header_wrapped:
      return cat(
          {"the header's line is wrapped, its name going on in the next line; try: "
           "sed '1{N;s/\\n//;}' ",
           dump, " >fixed.dump"});
    case Finding::cut_short:
      return "it has no last line \"# N bytes, CRC-32 ...\", which hexloom-dump's dumps "
             "end with: it may be cut short (or be of version 1.4 or earlier)";
    case Finding::name_with_folder:
      return "hexloom makes the file in the name's folder, which must be there where it "
             "runs (a folder, not a link to one)";
  }
  return {};
}

}  // namespace

namespace {

// What a run of lines ignores, and how many lines it is.
std::string span_body(const CheckReport::Span& span) {
  std::string scratch;
  // Copied into a string of its own, since the view may point into scratch, which ends with this
  // function.
  std::string body(what_was_ignored(span, scratch));
  if (span.last_line != span.first_line)
    body +=
        cat({" (", count(span.last_line - span.first_line + 1, "line", "lines"), ")"});
  return body;
}

// The lines of a report, each starting with the dump's name.
class ReportText {
 public:
  explicit ReportText(std::string_view what) : prefix_(what) {}
  void line(std::string_view body) {
    text_.append(prefix_).append(": ").append(body) += '\n';
  }
  // At lines first to last (one where they are the same), and a column.
  void at(std::uint64_t first, std::uint64_t last, std::uint64_t column,
          std::string_view body) {
    text_.append(prefix_).append(":").append(std::to_string(first));
    if (last != first) text_.append("-").append(std::to_string(last));
    if (column != 0) text_.append(":").append(std::to_string(column));
    text_.append(": ").append(body) += '\n';
  }
  // Moves the text out, so it is called last, when no more lines will be added.
  std::string take() { return std::move(text_); }

 private:
  std::string prefix_;
  std::string text_;
};

void header_lines(const CheckReport& report, ReportText& out, const std::string& dump) {
  using Header = CheckReport::Header;
  switch (report.header) {
    case Header::named: {
      std::string body = cat({"name ", quoted(report.name)});
      if (report.name_cut) body += " (cut: the header's name is longer)";
      // An empty refusal means that the name is accepted; otherwise it holds the reason, which
      // ends the sentence.
      if (!report.name_refusal.empty())
        body.append(", which hexloom refuses: ").append(report.name_refusal);
      out.line(body);
      break;
    }
    case Header::no_name:
      out.line(
          "no name: the header ends before one, and hexloom needs one as its argument");
      break;
    case Header::missing: {
      std::string body =
          "no header: the dump does not start with \"Filename:\", so it gives no name, "
          "and its first two lines are thrown away";
      for (int i = 0; i < 2; ++i) {
        // A line number of 0 marks a place where no line was thrown away. With both present the
        // text runs on as: 1 "abc" and 2 "def".
        if (report.skipped_line[i] == 0) continue;
        body.append(i == 0 ? ": " : " and ")
            .append(std::to_string(report.skipped_line[i]))
            .append(" ")
            .append(quoted(report.skipped[i]));
      }
      out.line(body);
      // Where a transit was found, undoing it may bring the header to light, so adding another one
      // is not suggested.
      if (report.transits.empty()) {
        // printf supplies the header and the two lines that will be thrown away, so the dump's own
        // first lines count as data. The parentheses send the output of both commands into the one
        // file.
        out.line(
            cat({"if its lines are the data, put a header and two lines before them "
                 "(a name of your choosing); try: (printf 'Filename:file.bin\\nmade "
                 "by hand\\n--\\n'; cat ",
                 dump, ") >fixed.dump"}));
      }
      break;
    }
  }
}

// With spans_shown the runs were already written while the dump was read, so nothing is written
// here.
void ignored_lines(const CheckReport& report, ReportText& out, bool spans_shown) {
  std::uint64_t shown_lines = 0;
  for (const CheckReport::Span& span : report.spans) {
    if (!spans_shown)
      out.at(span.first_line, span.last_line, span.column, span_body(span));
    shown_lines += span.last_line - span.first_line + 1;
  }
  if (!spans_shown && report.lines_with_ignored_text > shown_lines) {
    out.line(cat(
        {"and text ignored on ",
         count(report.lines_with_ignored_text - shown_lines, "more line", "more lines"),
         " (--all shows them)"}));
  }
}

void block_lines(const CheckReport& report, ReportText& out) {
  using Fault = CheckReport::Block::Fault;
  for (const CheckReport::Block& block : report.bad_blocks) {
    const std::string bytes = cat({"bytes ", std::to_string(block.first_byte), "-",
                                   std::to_string(block.last_byte)});
    switch (block.fault) {
      case Fault::damaged:
        out.at(block.first_line, block.last_line, 0,
               cat({bytes, " damaged: these lines give ",
                    count(block.bytes, "byte", "bytes"), ", CRC-32 ", hex32(block.crc32),
                    ", not what the block line declares"}));
        break;
      case Fault::missing:
        // No lines gave these bytes, so the position is that of the block line alone.
        out.at(block.first_line, block.first_line, 0,
               cat({bytes, " missing: no lines give them before this block line"}));
        break;
      case Fault::out_of_order:
        out.at(
            block.first_line, block.last_line, 0,
            cat({bytes, " stand after later bytes: the dump's parts are out of order"}));
        break;
    }
    // A mend_line of 0 means that no mend is offered. Otherwise replacing the one character at
    // this position makes the block's CRC-32 agree, and it gets a line of its own after the fault.
    if (block.mend_line != 0) {
      out.at(block.mend_line, block.mend_line, block.mend_column,
             cat({"'", std::string_view(&block.mend_from, 1),
                  "' gives the block's CRC-32 as '", std::string_view(&block.mend_to, 1),
                  "'"}));
    }
  }
  // The count covers all bad blocks, the list only those kept: a count of 20 with 8 in the list
  // gives "and 12 more blocks".
  if (report.bad_block_count > report.bad_blocks.size()) {
    out.line(cat({"and ",
                  count(report.bad_block_count - report.bad_blocks.size(), "more block",
                        "more blocks"),
                  " damaged, missing or out of order"}));
  }
}

void verdict_line(const CheckReport& report, ReportText& out) {
  const std::string got =
      cat({count(report.bytes, "byte", "bytes"), ", CRC-32 ", hex32(report.crc32)});
  // Holds the count, the CRC-32, or both with a comma between them, and stays empty when the dump
  // declares neither.
  std::string declared;
  if (report.has_declared_bytes)
    declared += count(report.declared_bytes, "byte", "bytes");
  if (report.has_declared_bytes && report.has_declared_crc32) declared += ", ";
  if (report.has_declared_crc32)
    declared.append("CRC-32 ").append(hex32(report.declared_crc32));
  switch (report.verdict) {
    case CheckReport::Verdict::whole:
      out.line(cat({"whole: ", got, ", as the dump declares"}));
      break;
    case CheckReport::Verdict::not_whole:
      // A dump can be found not whole without declaring anything; the comparison is then left out.
      out.line(
          cat({"not whole: ", got,
               declared.empty() ? "" : cat({", where the dump declares ", declared})}));
      break;
    case CheckReport::Verdict::unconfirmed:
      // A CRC-32 that is declared, or a malformed declaration, gets the words about trust. A dump
      // that declares only a count gets the others, since a count alone cannot prove the bytes.
      out.line(
          cat({"unconfirmed: ", got,
               report.has_declared_crc32 || report.malformed_declaration_line != 0
                   ? "; nothing shows a loss, but the dump's CRC-32 is not trusted"
                   : "; nothing shows a loss, but the dump declares no CRC-32 to prove "
                     "them"}));
      break;
  }
}

}  // namespace

std::string check_report_text(const CheckReport& report, std::string_view what,
                              std::string_view path, bool spans_shown) {
  ReportText out(what);
  // Standard input has no path, so the commands show DUMP for the reader to replace.
  const std::string dump = path.empty() ? "DUMP" : for_shell(path);
  header_lines(report, out, dump);
  // What the text met first: undone, it may mend the rest.
  for (const CheckReport::Transit transit : report.transits)
    out.line(transit_text(report, transit, dump));
  for (const CheckReport::Note& note : report.findings) {
    if (note.line == 0) {
      out.line(finding_text(report, note, dump));
    } else {
      out.at(note.line, note.line, 0, finding_text(report, note, dump));
    }
  }
  ignored_lines(report, out, spans_shown);
  for (const CheckReport::Form form : report.forms) {
    out.line(cat({"looks like ", form_text(form),
                  ": ask for hexloom-dump FILE, which writes the dump hexloom reads"}));
  }
  block_lines(report, out);
  if (report.malformed_declaration_line != 0) {
    out.at(report.malformed_declaration_line, report.malformed_declaration_line, 0,
           "the dump's count or CRC-32 is malformed or disagrees, and is not trusted");
  }
  // Written whatever came before it, so even a report with nothing to complain of ends with the
  // count and CRC-32 of the bytes.
  verdict_line(report, out);
  return out.take();
}

// A run of lines with ignored text, as --all shows them while the dump is read.
std::string span_text(const CheckReport::Span& span, std::string_view what) {
  // Built from the same pieces as ignored_lines uses, so a run reads the same whether it is shown
  // during the reading or in the final report. Each call makes a complete text that ends in a line
  // feed.
  ReportText out(what);
  out.at(span.first_line, span.last_line, span.column, span_body(span));
  return out.take();
}

}  // namespace hexloom
