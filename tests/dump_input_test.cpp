/*
 * Checks how a dump's text is cut into a header name and lines. Most tests go through read_all,
 * which scans the header, then fetches lines until fetch_line returns false, and only then asks
 * whether reading failed. The same text is run with many buffer capacities and read sizes, because
 * the result must not depend on where a refill falls. A MemorySource can also fail at a chosen
 * offset, which shows what survives a broken read.
 */
#include "dump_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_source.h"

namespace hexloom {
namespace {

using testing::MemorySource;

// Everything a DumpInput yields after the header scan: each line, and
// whether fetching ended cleanly.
struct Read {
  // The result of scan_header: 1 for a name found, 0 for text that does not start with the header
  // word, -1 when the text ends before a name.
  int header;
  std::string name;
  std::vector<std::string> lines;
  bool failed;
};

// The small default sizes differ, so reads and buffer ends fall at different places in the text.
Read read_all(const std::string& text, std::size_t capacity = 7, std::size_t chunk = 5,
              std::size_t fail_at = MemorySource::kNever) {
  MemorySource source(text, chunk, fail_at);
  DumpInput input(source, capacity);
  NameBuffer name;
  // Braced initializers are evaluated left to right, so scan_header has filled name before its
  // text is copied.
  Read result{scan_header(input, name), std::string(name.text()), {}, false};
  std::string line;
  // A line may come in several pieces, so the callback appends. When fetch_line returns false,
  // pieces of a dropped line may remain in line, but they are never pushed.
  while (input.fetch_line(
      [&line](const char* data, std::size_t size) { line.append(data, size); })) {
    result.lines.push_back(line);
    line.clear();
  }
  result.failed = input.failed();
  return result;
}

using Lines = std::vector<std::string>;

TEST(HeaderScanTest, ResultsAndWhatStaysUnread) {
  struct Case {
    std::string text;
    int header;
    std::string name;
    Lines rest;
  };
  // The header word is matched case by case and what matched is consumed: "Filenamex:A" leaves
  // "x:A". White space after the name goes too, line ends included, so "A B C" leaves "B C".
  const std::vector<Case> cases = {
      {"Filename:DATA.BIN\nx\ny\n41\n", 1, "DATA.BIN", {"x", "y", "41"}},
      {"Filename:  \t DATA.BIN\n  x\ny\n", 1, "DATA.BIN", {"x", "y"}},
      // Blank lines after the header are crossed; the next text starts a line.
      {"Filename:A\n\n \n  x y\nz\n", 1, "A", {"x y", "z"}},
      {"Filename:A B C\nx\n", 1, "A", {"B C", "x"}},
      {"Filename:\n\n  NAME rest\nx\n", 1, "NAME", {"rest", "x"}},
      {"Filename:A", 1, "A", {}},
      {"Filename:A \n", 1, "A", {}},
      {"filename:A\nx\n", 0, "", {"filename:A", "x"}},
      {" Filename:A\nx\n", 0, "", {" Filename:A", "x"}},
      {"Filenamex:A\n", 0, "", {"x:A"}},
      {"Data\n", 0, "", {"Data"}},
      {"", -1, "", {}},
      {"Filena", -1, "", {}},
      {"Filename:", -1, "", {}},
      {"Filename: \n \n", -1, "", {}},
      {"Filename:\xff\x80 z\n", 1, "\xff\x80", {"z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    // Capacities 1 and 3 are shorter than the header word, so matching must carry on across
    // refills.
    for (std::size_t capacity : {1, 3, 64}) {
      const Read got = read_all(c.text, capacity, 2);
      EXPECT_EQ(got.header, c.header);
      EXPECT_EQ(got.name, c.name);
      EXPECT_EQ(got.lines, c.rest);
      EXPECT_FALSE(got.failed);
    }
  }
}

TEST(HeaderScanTest, LongNameIsMarkedAndConsumedWhole) {
  const std::string long_name(200, 'n');
  MemorySource source("Filename:" + long_name + "\nnext\n");
  DumpInput input(source, 16);
  NameBuffer name;
  EXPECT_EQ(scan_header(input, name), 1);
  EXPECT_TRUE(name.too_long());
  EXPECT_EQ(name.text(), long_name.substr(0, NameBuffer::kMaxLength));
  std::string line;
  // Getting "next" here shows that the part of the name beyond the kept prefix was consumed, not
  // left as a line.
  ASSERT_TRUE(input.fetch_line([&](const char* d, std::size_t n) { line.append(d, n); }));
  EXPECT_EQ(line, "next");
}

TEST(DumpInputTest, TextConventions) {
  struct Case {
    const char* what;
    std::string text;
    Lines lines;
  };
  // Each text starts with h, which fails the header match at once and so stays unread as the first
  // line. Literals are split after \x1a because a hex escape would otherwise take in the digits or
  // the b that follow.
  const std::vector<Case> cases = {
      {"CR LF reads as LF", "h\r\na\r\n\r\nb 4\r1\r\n", {"h", "a", "", "b 41"}},
      {"a lone CR is dropped too", "h\n\r\r\rx\r\r\n", {"h", "x"}},
      {"CRs alone after the last line are no line", "h\n\r\r", {"h"}},
      {"last line without LF", "h\na\nb", {"h", "a", "b"}},
      {"Ctrl-Z mid line ends the text",
       "h\na\nb 41\x1a"
       "42\nc\n",
       {"h", "a", "b 41"}},
      {"Ctrl-Z at a line start",
       "h\na\n\x1a"
       "b\n",
       {"h", "a"}},
      {"empty lines are lines", "h\n\n\n", {"h", "", ""}},
      {"NUL bytes are passed on",
       std::string("h\na\0b\n", 6),
       {"h", std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Capacity 1 separates every CR from its LF, while 1000 holds each whole text.
    for (std::size_t capacity : {1, 2, 3, 1000}) {
      for (std::size_t chunk : {1, 4, 1000}) {
        const Read got = read_all(c.text, capacity, chunk);
        EXPECT_EQ(got.header, 0);
        EXPECT_EQ(got.lines, c.lines) << "capacity " << capacity << " chunk " << chunk;
        EXPECT_FALSE(got.failed);
      }
    }
  }
}

TEST(DumpInputTest, NothingIsReadAfterCtrlZ) {
  // The first read of 3 ends exactly at the Ctrl-Z, so one more read would move the offset past 3.
  MemorySource source("ab\x1a" + std::string(100, 'c'), 3);
  DumpInput input(source, 3);
  while (input.fetch_line([](const char*, std::size_t) {})) {
  }
  // The end is lasting: asking again must neither yield a line nor touch the source.
  EXPECT_FALSE(input.fetch_line([](const char*, std::size_t) {}));
  EXPECT_EQ(source.offset(), 3u);
}

TEST(DumpInputTest, LineFarLongerThanTheBufferComesWhole) {
  std::string line;
  // This makes 300000 characters, over 73 times the buffer of 4096.
  for (int i = 0; i < 100000; ++i) {
    line += '4';
    line += static_cast<char>('0' + i % 10);
    line += ' ';
  }
  const Read got = read_all("h\n" + line + "\nend\n", 4096, 1000);
  EXPECT_EQ(got.lines, (Lines{"h", line, "end"}));
}

TEST(DumpInputTest, ReadFailureDropsTheLineItHitAndEndsTheText) {
  const std::string text = "h\nab\ncd\nef\n";
  // Failing at offset 6 lands inside "cd".
  const Read got = read_all(text, 64, 64, 6);
  EXPECT_EQ(got.lines, (Lines{"h", "ab"}));
  EXPECT_TRUE(got.failed);

  // A failure right after a complete line still ends the text.
  const Read at_boundary = read_all(text, 64, 64, 8);
  EXPECT_EQ(at_boundary.lines, (Lines{"h", "ab", "cd"}));
  EXPECT_TRUE(at_boundary.failed);
}

TEST(DumpInputTest, ReadFailureAtOnceIsAnEmptyText) {
  const Read got = read_all("Filename:A\n", 64, 64, 0);
  // The header result is the same as for an empty text; only failed() tells the two apart.
  EXPECT_EQ(got.header, -1);
  EXPECT_TRUE(got.lines.empty());
  EXPECT_TRUE(got.failed);
}

TEST(NameBufferTest, AssignKeepsAtMost79Characters) {
  NameBuffer name;
  name.assign(std::string(79, 'a'));
  EXPECT_FALSE(name.too_long());
  EXPECT_EQ(name.text().size(), 79u);
  name.assign(std::string(80, 'a'));
  EXPECT_TRUE(name.too_long());
  // The explicit length keeps the NUL, at which a plain literal would end.
  name.assign(std::string("a\0b", 3));
  EXPECT_TRUE(name.has_nul());
  // Each assign sets both flags afresh, so a short name clears what earlier ones left.
  name.assign("ok");
  EXPECT_FALSE(name.too_long());
  EXPECT_FALSE(name.has_nul());
  EXPECT_STREQ(name.c_str(), "ok");
}

}  // namespace
}  // namespace hexloom
