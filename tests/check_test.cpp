// The check of a dump: its report for the faults users meet, the same report
// whatever the pieces the text comes in and whichever kernels decode it, and
// its counts against each line checked on its own.
#include "check/check.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "convert/kernels.h"
#include "dump_gen.h"
#include "hexloom/hexloom.h"
#include "hexloom/hexloom.hpp"
#include "memory_source.h"

namespace hexloom {
namespace {

namespace lib = hexloom::api;
using Report = lib::CheckReport;

// The parts one after the other.  Not "literal" + string, which g++ 12
// warns about (-Wrestrict) when it inlines the insert.
std::string join(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) text.append(part);
  return text;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

// Every field of a report, in one line, so that two compare as text.
std::string describe(const Report& r) {
  std::string text =
      join({"header ", number(static_cast<int>(r.header)), " name '", r.name, "'",
            r.name_cut ? " cut" : "", " refusal '", std::string(r.name_refusal), "'"});
  for (int i = 0; i < 2; ++i)
    text += join({" skipped ", number(r.skipped_line[i]), " '", r.skipped[i], "'"});
  text += join({" bytes ", number(r.bytes), " crc ", number(r.crc32)});
  if (r.has_declared_bytes) text += join({" declares ", number(r.declared_bytes)});
  if (r.has_declared_crc32) text += join({" crc ", number(r.declared_crc32)});
  text += join({" malformed ", number(r.malformed_declaration_line)});
  for (const Report::Span& s : r.spans) {
    text += join({" span ", number(s.first_line), "-", number(s.last_line), ":",
                  number(s.column), ":", number(static_cast<int>(s.what)), ":",
                  number(s.character)});
  }
  text += join(
      {" ignored ", number(r.lines_with_ignored_text), " of ", number(r.data_lines)});
  for (const Report::Form f : r.forms)
    text += join({" form ", number(static_cast<int>(f))});
  for (const Report::Note& n : r.findings)
    text += join({" finding ", number(static_cast<int>(n.what)), "@", number(n.line)});
  for (const Report::Transit t : r.transits)
    text += join({" transit ", number(static_cast<int>(t))});
  text += join({" blocks ", number(r.blocks), " bad ", number(r.bad_block_count)});
  for (const Report::Block& b : r.bad_blocks) {
    text += join({" block ", number(static_cast<int>(b.fault)), ":", number(b.first_byte),
                  "-", number(b.last_byte), "@", number(b.first_line), "-",
                  number(b.last_line), " mend ", number(b.mend_line), ":",
                  number(b.mend_column)});
  }
  return text + join({" verdict ", number(static_cast<int>(r.verdict)), " status ",
                      number(static_cast<std::uint64_t>(r.status()))});
}

std::string spans_of(const Report& r) {
  std::string text;
  for (const Report::Span& s : r.spans) {
    if (!text.empty()) text += ' ';
    text += number(s.first_line);
    if (s.last_line != s.first_line) text += join({"-", number(s.last_line)});
    text += join({":", number(s.column), ":", number(static_cast<int>(s.what))});
    if (s.character != 0)
      text += join({":", std::string(1, static_cast<char>(s.character))});
  }
  return text;
}

std::string lines(const std::vector<std::string>& each) {
  std::string text;
  for (const std::string& line : each) text += line + "\n";
  return text;
}

// A dump as hexloom-dump writes it, of 100 bytes 0, 1, ... 99, 7 lines.
std::string sample_dump(lib::LineEnd end = lib::LineEnd::lf) {
  std::vector<std::uint8_t> bytes(100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return lib::encode(bytes, "s.bin", end);
}

TEST(CheckTest, WhatUsersMeet) {
  const std::string dump = sample_dump();
  const std::string trailer = dump.substr(dump.rfind('#'));
  std::string damaged = dump;
  damaged.replace(dump.find("10 11"), 2, "ZZ");  // line 5
  std::string quoted;
  for (std::size_t at = 0; at < dump.size();) {
    const std::size_t lf = dump.find('\n', at);
    quoted.append("> ").append(dump, at, lf + 1 - at);
    at = lf + 1;
  }
  std::string old_form = dump.substr(0, dump.rfind('#'));  // 1.4.0's: no last line
  std::string seventeen = "Filename:x\nx\ny\n";
  for (int i = 0; i <= 16; ++i)
    seventeen.append(i ? " " : "").append(std::to_string(10 + i));
  seventeen += "\n";
  struct Case {
    std::string what;
    std::string text;
    Report::Header header;
    std::string spans;
    Report::Verdict verdict;
    int status;
    std::vector<Report::Form> forms = {};
  };
  using H = Report::Header;
  using V = Report::Verdict;
  using F = Report::Form;
  const std::vector<Case> cases = {
      {"hexloom-dump's own", dump, H::named, "", V::whole, 0},
      {"with CR LF", sample_dump(lib::LineEnd::crlf), H::named, "", V::whole, 0},
      {"1.4.0's form, by its count", old_form, H::named, "", V::unconfirmed, 2},
      {"cut short", dump.substr(0, dump.find("20 21")), H::named, "", V::not_whole, 1},
      {"a line damaged", damaged, H::named, "5:1:0:Z", V::not_whole, 1},
      {"no header", "41 42\n43\n44 45\n", H::missing, "", V::not_whole, 1},
      {"quoted in a mail", quoted, H::missing, "3-11:1:0:>", V::not_whole, 1},
      {"no name", "Filename:  \n", H::no_name, "", V::not_whole, 1},
      {"a name hexloom refuses", "Filename:../x\nx\ny\n41\n", H::named, "", V::not_whole,
       1},
      {"declaring nothing, nothing ignored", "Filename:x\nmade by od\n--\n 41 42\n\n",
       H::named, "", V::unconfirmed, 2},
      {"past the sixteenth", seventeen, H::named, "4:49:2", V::not_whole, 1},
      {"junk after data", "Filename:x\nx\ny\n41 42|AB|\n", H::named, "4:6:1:|",
       V::not_whole, 1},
      {"a NUL", std::string("Filename:x\nx\ny\n41\0 42\n", 22), H::named, "4:3:3",
       V::not_whole, 1},
      // CRs are dropped: the digits either side make one number.
      {"digits that CRs join", "Filename:x\nx\ny\n41 4\r\r12 4\r1\r\n", H::named, "4:4:4",
       V::not_whole, 1},
      {"a wide number", "Filename:x\nx\ny\n41 0123 123\n", H::named, "4:4:4",
       V::not_whole, 1},
      {"a long run",
       "Filename:x\nx\ny\n123456789A\n",
       H::named,
       "4:1:5",
       V::not_whole,
       1,
       {F::xxd_plain}},
      {"a sign and junk", "Filename:x\nx\ny\n-Z\n", H::named, "4:1:0:Z", V::not_whole, 1},
      {"valid numbers of every kind",
       "Filename:x\nx\ny\n-1 +7F 0x41 41-42 0X 00000041\r\n", H::named, "",
       V::unconfirmed, 2},
      {"a Ctrl-Z with text after",
       "Filename:x\nx\ny\n41\n4\x1a"
       "2 43\n",
       H::named, "5:2:6:\x1a", V::not_whole, 1},
      {"od with offsets",
       "Filename:x\nx\ny\n" + lines({"0000000 41 42", "0000002"}),
       H::named,
       "",
       V::not_whole,
       1,
       {F::od_offsets}},
      {"od's offsets on fewer than half the lines",
       [] {
         std::string text = "Filename:x\nx\ny\n";
         for (int i = 0; i < 10; ++i) text += "000000" + std::to_string(i) + " 41 42\n";
         // Windows of plain lines, a line with a number on eleven of them: one
         // more than od's lines would need to be half.
         for (int i = 0; i < 11; ++i)
           text += "4" + std::string(29, ' ') + (i % 2 != 0 ? " \n" : "4\n");
         return text;
       }(),
       H::named, "", V::unconfirmed, 2},
      {"od's repeats",
       "Filename:x\nx\ny\n" + lines({" 41 42", "*", " 43"}),
       H::named,
       "5:1:0:*",
       V::not_whole,
       1,
       {F::od_repeats}},
      {"od -tx2",
       "Filename:x\nx\ny\n" + lines({" 4241 4443", " 4645"}),
       H::named,
       "4-5:2:4",
       V::not_whole,
       1,
       {F::words}},
      {"xxd",
       "Filename:x\nx\ny\n00000000: 4142 4344  ABCD\n",
       H::named,
       "4:9:1::",
       V::not_whole,
       1,
       {F::xxd}},
      {"hexdump -C",
       "Filename:x\nx\ny\n00000000  41 42  |AB|\n",
       H::named,
       "4:18:1:|",
       V::not_whole,
       1,
       {F::hexdump_text}},
      {"xxd -p",
       "Filename:x\nx\ny\n" + std::string(60, 'a') + "\n",
       H::named,
       "4:1:5",
       V::not_whole,
       1,
       {F::xxd_plain}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Report r = lib::check(c.text);
    EXPECT_EQ(r.header, c.header);
    EXPECT_EQ(spans_of(r), c.spans);
    EXPECT_EQ(r.verdict, c.verdict);
    EXPECT_EQ(r.status(), c.status) << describe(r);
    EXPECT_EQ(r.forms, c.forms);
    // The bytes are the decoder's, always.
    const lib::Decoded decoded = lib::decode(c.text);
    EXPECT_EQ(r.bytes, decoded.bytes.size());
  }

  // What the reports hold beside.
  const Report cut = lib::check(dump.substr(0, dump.find("20 21")));
  EXPECT_EQ(cut.name, "s.bin");
  EXPECT_TRUE(cut.has_declared_bytes);
  EXPECT_FALSE(cut.has_declared_crc32);
  EXPECT_EQ(cut.declared_bytes, 100u);
  EXPECT_EQ(cut.bytes, 32u);
  const Report whole = lib::check(dump);
  EXPECT_TRUE(whole.has_declared_crc32);
  EXPECT_EQ(whole.declared_crc32, whole.crc32);
  EXPECT_EQ(whole.data_lines, 8u);  // seven lines of numbers and the last one
  const Report none = lib::check("41 42\n43\n44 45\n");
  EXPECT_EQ(none.skipped[0], "41 42");
  EXPECT_EQ(none.skipped_line[1], 2u);
  EXPECT_EQ(none.skipped[1], "43");
  EXPECT_EQ(lib::check("Filename:../x\nx\ny\n").name_refusal,
            "a dump name cannot have a .. component");
}

// The checker fed pieces gives the report of the whole, pieces of one byte
// to the whole text; a call after its finish() is refused.
TEST(CheckTest, CheckerInPiecesGivesTheWholeReport) {
  std::vector<std::uint8_t> bytes(3 * 4096 + 100);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  std::string damaged = lib::encode(bytes, "c.bin");
  damaged[damaged.find("0E", 5000)] = '5';
  const std::vector<std::string> texts = {
      damaged, sample_dump(lib::LineEnd::crlf),
      "Filename:x\n\n" + gen::generate(gen::Shape::messy, 3, 20000),
      "> Filename:q.bin\n> x\n> 41\n"};
  for (const std::string& text : texts) {
    const std::string whole = describe(lib::check(text));
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{100}, std::size_t{70000}}) {
      SCOPED_TRACE(piece);
      lib::Checker checker;
      for (std::size_t at = 0; at < text.size(); at += piece)
        checker.feed(std::string_view(text).substr(at, piece));
      EXPECT_EQ(describe(checker.finish()), whole);
      try {
        checker.feed("41\n");
        ADD_FAILURE() << "a feed after finish() was taken";
      } catch (const lib::UsageError& error) {
        EXPECT_EQ(error.kind(), lib::UsageError::Kind::finished);
      }
    }
  }
}

// What the lines around the data show, each at its line, and its verdict.
TEST(CheckTest, LinesAroundTheData) {
  using Finding = Report::Finding;
  const std::string dump = sample_dump();
  const std::string data = dump.substr(dump.find("00 01"));
  struct Case {
    std::string what;
    std::string text;
    Finding finding;
    std::uint64_t line;
    Report::Verdict verdict;
  };
  using V = Report::Verdict;
  const std::vector<Case> cases = {
      {"names that differ", "Filename:t.bin\nDump of s.bin (100 bytes)\n\n" + data,
       Finding::names_differ, 1, V::not_whole},
      {"a wrapped header", "Filename:s.b\nin\nDump of s.bin (100 bytes)\n" + data,
       Finding::header_wrapped, 1, V::not_whole},
      {"a declaration thrown away",
       "Filename:s.bin\n# 100 bytes, CRC-32 00000000\n\n41\n",
       Finding::declaration_thrown_away, 2, V::not_whole},
      {"data thrown away", "Filename:s.bin\n\n00 01 02 03\n04\n06\n",
       Finding::data_thrown_away, 3, V::not_whole},
      {"line ends lost", "Filename:s.bin x" + std::string(2000, ' ') + "41\n\n41\n",
       Finding::line_ends_lost, 1, V::not_whole},
      {"cut short", dump.substr(0, dump.rfind('#')), Finding::cut_short, 0,
       V::unconfirmed},
      {"a name with a folder", "Filename:d/s.bin\nx\ny\n41\n# 1 byte, CRC-32 D3D99E8B\n",
       Finding::name_with_folder, 1, V::whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Report r = lib::check(c.text);
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].what, c.finding);
    EXPECT_EQ(r.findings[0].line, c.line);
    EXPECT_EQ(r.verdict, c.verdict);
  }
  // A Ctrl-Z in the header or a line thrown away, at its column.
  EXPECT_EQ(spans_of(lib::check("Filename:x \x1a"
                                "41\n")),
            "1:12:6:\x1a");
  EXPECT_EQ(spans_of(lib::check("Filename:x\nab\x1a"
                                "41\n")),
            "2:3:6:\x1a");
  EXPECT_EQ(spans_of(lib::check("Filename:x ab\x1a"
                                "41\n")),
            "1:14:6:\x1a");
}

// A declaration that is not in its form, or two that disagree, is told and
// not trusted, and the bytes are then unconfirmed at best.
TEST(CheckTest, MalformedDeclarations) {
  const std::string dump = sample_dump();
  const std::size_t trailer = dump.rfind('#');
  struct Case {
    std::string text;
    std::uint64_t line;
  };
  const std::vector<Case> cases = {
      {dump.substr(0, trailer) + "# 1O0 bytes, CRC-32 00000000\n", 11},
      {dump.substr(0, trailer) + "# 100 bytes, CRC-32 0000000\n", 11},
      {dump.substr(0, trailer) + "# bytes 9-3, CRC-32 00000000\n" + dump.substr(trailer),
       11},
      {"Filename:x\nDump of x (1O bytes)\n\n41\n", 2},
      {"Filename:x\nDump of x (2 bytes)\n\n41\n# 1 byte, CRC-32 D3D99E8B\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Report r = lib::check(c.text);
    EXPECT_EQ(r.malformed_declaration_line, c.line);
    EXPECT_FALSE(r.has_declared_bytes);
    // Trusted for nothing, and nothing else shows a loss.
    EXPECT_EQ(r.verdict, Report::Verdict::unconfirmed);
    EXPECT_EQ(r.status(), 2);
  }
  // A comment of the user's that is no declaration is text ignored.
  const Report comment = lib::check("Filename:x\nx\ny\n# made by hand\n41\n");
  EXPECT_EQ(comment.malformed_declaration_line, 0u);
  EXPECT_EQ(spans_of(comment), "4:1:0:#");
}

// The report is the same whatever the pieces the text comes in (one byte at
// a time, every line is looked at byte by byte) and whichever kernels
// decode it and answer for its canonical lines, and its count of lines with ignored text
// is the sum of each line's checked on its own, where every line is looked at in full.
TEST(CheckTest, SameReportEverywhere) {
  std::vector<std::string> texts;
  for (const gen::ShapeInfo& info : gen::shapes())
    texts.push_back("Filename:x\nx\ny\n" + gen::generate(info.shape, 7, 20000));
  // Lines longer than a piece, than the window decoder takes, and than the
  // reader holds (which it gives the scanner as they come): each way a
  // line's data ends, far into it.
  for (const std::size_t pad : {std::size_t{7000}, std::size_t{70000}}) {
    std::string wide;
    for (int i = 0; i < 17; ++i) wide += std::string(pad / 14, ' ') + "41";
    texts.push_back(lines({
        "Filename:x",
        "x",
        "y",
        gen::generate(gen::Shape::single_line, 3, 30000),
        "41 " + std::string(pad + 2000, ' ') + "zz",
        "41 " + std::string(pad + 2000, ' ') + "123 zz",
        std::string(pad - 2000, '7'),
        std::string(pad - 1000, '0') + "41",
        wide,
        wide + " zz",
        std::string(pad - 1000, ' ') + "> 41",
        "41" + std::string(pad, ' ') + std::string(1, '\0') + "42",
        "4\r1\r2" + std::string(pad, ' ') + "0x41 -1\r",
        std::string(pad, ' ') + "-",
        "00000041" + std::string(pad + 1000, '\t') + "42",
    }));
  }
  // Against a check that marks every line itself, as no canonical kernel
  // answers for any.
  const KernelSet* portable_window = kernel_sets().back();
  const KernelSet no_canonical{"no canonical kernel", 0, nullptr, portable_window->window,
                               portable_window->classify};
  for (const std::string& text : texts) {
    // Lent whole, so that every line reaches the check whole.
    testing::MemorySource whole_source(text, text.size(), testing::MemorySource::kNever,
                                       text.size());
    const std::string expected = describe(check_dump(whole_source, no_canonical).report);
    for (const KernelSet* set : runnable_kernel_sets()) {
      for (const std::size_t chunk :
           {std::size_t{1}, std::size_t{61}, std::size_t{5000}, text.size()}) {
        SCOPED_TRACE(std::string(set->name) + " in pieces of " + std::to_string(chunk));
        testing::MemorySource source(text, chunk);
        EXPECT_EQ(describe(check_dump(source, *set).report), expected);
      }
    }
  }
  for (const gen::Shape shape :
       {gen::Shape::messy, gen::Shape::ragged, gen::Shape::near_canonical}) {
    const std::string data = gen::generate(shape, 11, 30000);
    std::uint64_t each = 0;
    for (std::size_t at = 0; at < data.size();) {
      std::size_t lf = data.find('\n', at);
      if (lf == std::string::npos) lf = data.size();
      // Cut at a Ctrl-Z as the text is.
      const std::string line = data.substr(at, lf - at);
      each += lib::check("Filename:x\nx\ny\n" + line + "\n").lines_with_ignored_text;
      at = lf + 1;
      if (line.find('\x1a') != std::string::npos) break;
    }
    EXPECT_EQ(lib::check("Filename:x\nx\ny\n" + data).lines_with_ignored_text, each)
        << static_cast<int>(shape);
  }
}

TEST(CheckTest, TheCCall) {
  const std::string dump = sample_dump();
  hexloom_check_report report;
  ASSERT_EQ(hexloom_check(dump.data(), dump.size(), &report), 0);
  EXPECT_EQ(report.header, 0);
  EXPECT_STREQ(report.name, "s.bin");
  EXPECT_EQ(report.name_refusal, nullptr);
  EXPECT_EQ(report.bytes, 100u);
  EXPECT_EQ(report.has_declared_crc32, 1);
  EXPECT_EQ(report.declared_crc32, report.crc32);
  EXPECT_EQ(report.verdict, 0);
  EXPECT_EQ(report.status, 0);
  const std::string od = "Filename:../x\nx\ny\n0000000 41 42\n0000002 4\n";
  ASSERT_EQ(hexloom_check(od.data(), od.size(), &report), 0);
  EXPECT_STREQ(report.name_refusal, "a dump name cannot have a .. component");
  EXPECT_EQ(report.forms, 1u << static_cast<unsigned>(Report::Form::od_offsets));
  EXPECT_EQ(report.status, 1);
  std::string quoted;
  for (int i = 0; i < 30; ++i) quoted += (i % 2 ? "> 41\n" : "| 41\n");
  ASSERT_EQ(hexloom_check(quoted.data(), quoted.size(), &report), 0);
  EXPECT_EQ(report.span_count, 8u);
  EXPECT_EQ(report.lines_with_ignored_text, 28u);
  EXPECT_EQ(report.spans[0].first_line, 3u);
  EXPECT_EQ(report.spans[0].character, '|');

  // The blocks and what the lines around the data show, since 1.6; a
  // caller's struct of an earlier size is filled as far as it goes.
  std::vector<std::uint8_t> bytes(2 * 4096 + 7, 0x41);
  std::string damaged = lib::encode(bytes, "b.bin");
  damaged[damaged.find("41", 4000)] = '5';  // a digit in the first block
  hexloom_check_more more{};
  more.size = sizeof more;
  ASSERT_EQ(hexloom_check_ex(damaged.data(), damaged.size(), &report, &more), 0);
  EXPECT_EQ(report.verdict, HEXLOOM_VERDICT_NOT_WHOLE);
  EXPECT_EQ(more.blocks, 2u);
  EXPECT_EQ(more.bad_block_count, 1u);
  ASSERT_EQ(more.bad_blocks_kept, 1u);
  EXPECT_EQ(more.bad_blocks[0].fault, HEXLOOM_BLOCK_DAMAGED);
  EXPECT_EQ(more.bad_blocks[0].first_byte, 0u);
  EXPECT_EQ(more.bad_blocks[0].mend_from, '5');
  EXPECT_EQ(more.bad_blocks[0].mend_to, '4');
  const std::string cut = damaged.substr(0, damaged.find("# bytes 4096"));
  hexloom_check_more early{};
  early.size = offsetof(hexloom_check_more, bad_block_count);
  early.blocks = 99;
  early.bad_block_count = 99;
  ASSERT_EQ(hexloom_check_ex(cut.data(), cut.size(), &report, &early), 0);
  EXPECT_EQ(report.verdict, HEXLOOM_VERDICT_NOT_WHOLE);
  EXPECT_EQ(early.blocks, 1u);
  EXPECT_EQ(early.bad_block_count, 99u);  // past its size: untouched
  hexloom_check_more none{};
  EXPECT_EQ(hexloom_check_ex(cut.data(), cut.size(), &report, &none),
            HEXLOOM_BAD_ARGUMENT);
}

}  // namespace
}  // namespace hexloom
