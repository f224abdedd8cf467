/*
 * Checks how a whole dump text is taken apart: the header with its name, the two lines thrown
 * away, then the data lines that become bytes. Many cases go through read_all, which runs a text
 * in memory through a DumpReader and gathers the outcome in one Read to compare. Small blocks and
 * chunks break the text at many places, and the outcome must not depend on where. The last test
 * takes NameBuffer, which holds the name, by itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_source.h"
#include "read/dump_reader.h"

namespace hexloom {
namespace {

using testing::MemorySource;

// What the reader makes of a text read in chunks through blocks of
// capacity bytes: the header, the lines thrown away that the text holds,
// the data lines' bytes, and whether reading failed.
struct Read {
  // 1 when a name was found, 0 when the text departs from "Filename:", and -1 when it ends before
  // that can be told or before a name comes: "Filena" gives -1, "Data" gives 0.
  int header;
  std::string name;
  std::vector<std::string> skipped;
  std::string bytes;
  bool failed;
};

// The small defaults split even short texts over several blocks and reads. fail_at is the offset
// at which the source starts to fail.
Read read_all(const std::string& text, std::size_t capacity = 7, std::size_t chunk = 5,
              std::size_t fail_at = MemorySource::kNever) {
  MemorySource source(text, chunk, fail_at);
  DumpReader reader(DumpText::whole, best_kernel_set());
  testing::StringSink sink;
  const ReadResult result = read_dump(reader, source, sink, capacity);
  Read read{reader.header_result(),
            std::string(reader.name().text()),
            {},
            sink.bytes,
            result.read_failed};
  // Without a header the name means nothing, so it is emptied and the cases can expect "".
  if (read.header != 1) read.name.clear();
  for (int i = 0; i < 2; ++i) {
    // A line number of 0 means that no such line came. The text alone could not tell this, since
    // an empty line may be thrown away too.
    if (reader.skipped_line(i) != 0) read.skipped.emplace_back(reader.skipped_text(i));
  }
  return read;
}

using Lines = std::vector<std::string>;

TEST(HeaderScanTest, ResultsAndWhatStaysUnread) {
  struct Case {
    std::string text;
    int header;
    std::string name;
    Lines skipped;
    std::string bytes;
  };
  // What follows the name on its own line counts as the first line thrown away: "A B C" leaves "B
  // C", and then only x goes before the data. When the word does not match, the line thrown away
  // starts after the part that did match at full length, so "Filenamex:A" leaves "x:A", but
  // "filename:A" stays whole.
  const std::vector<Case> cases = {
      {"Filename:DATA.BIN\nx\ny\n41\n", 1, "DATA.BIN", {"x", "y"}, "A"},
      {"Filename:  \t DATA.BIN\n  x\ny\n", 1, "DATA.BIN", {"x", "y"}, ""},
      // Blank lines after the header are crossed; the next text starts a line.
      {"Filename:A\n\n \n  x y\nz\n42\n", 1, "A", {"x y", "z"}, "B"},
      {"Filename:A B C\nx\n43\n", 1, "A", {"B C", "x"}, "C"},
      {"Filename:\n\n  NAME rest\nx\n", 1, "NAME", {"rest", "x"}, ""},
      {"Filename:A", 1, "A", {}, ""},
      {"Filename:A \n", 1, "A", {}, ""},
      {"filename:A\nx\n41", 0, "", {"filename:A", "x"}, "A"},
      {" Filename:A\nx\n", 0, "", {" Filename:A", "x"}, ""},
      {"Filenamex:A\n", 0, "", {"x:A"}, ""},
      {"Data\n", 0, "", {"Data"}, ""},
      {"", -1, "", {}, ""},
      {"Filena", -1, "", {}, ""},
      {"Filename:", -1, "", {}, ""},
      {"Filename: \n \n", -1, "", {}, ""},
      {"Filename:\xff\x80 z\n", 1, "\xff\x80", {"z"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    for (std::size_t capacity : {1, 3, 64}) {
      const Read got = read_all(c.text, capacity, 2);
      EXPECT_EQ(got.header, c.header);
      EXPECT_EQ(got.name, c.name);
      EXPECT_EQ(got.skipped, c.skipped);
      EXPECT_EQ(got.bytes, c.bytes);
      EXPECT_FALSE(got.failed);
    }
  }
}

TEST(HeaderScanTest, LongNameIsMarkedAndConsumedWhole) {
  const std::string long_name(200, 'n');
  DumpReader reader(DumpText::whole, best_kernel_set());
  // No sink is needed, since "next" is only the first line thrown away and no data line is
  // reached.
  reader.feed("Filename:" + long_name + "\nnext\n", Slack::none, nullptr);
  EXPECT_EQ(reader.header_result(), 1);
  EXPECT_TRUE(reader.name().too_long());
  EXPECT_EQ(reader.name().text(), long_name.substr(0, NameBuffer::kMaxLength));
  const Read got = read_all("Filename:" + long_name + "\nnext\n");
  // The characters past the limit are dropped with the name; left unread, they would show up here
  // as a line thrown away.
  EXPECT_EQ(got.skipped, Lines{"next"});
}

// The text conventions hold for the header, the lines thrown away and the
// data lines alike, whatever the blocks and chunks the text comes in.
TEST(DumpInputTest, TextConventions) {
  struct Case {
    const char* what;
    std::string text;
    Lines skipped;
    std::string bytes;
  };
  // The literals are split after \x1a because a hex escape takes in every hex digit that follows,
  // so "\x1a42" would be one character. The texts with a NUL give their length, as a plain literal
  // would end at the NUL. A CR inside a number vanishes without parting it: "4\r1" is 41.
  const std::vector<Case> cases = {
      {"CR LF reads as LF", "h\r\na\r\n\r\nb 4\r1\r\n", {"h", "a"}, "\x0b\x41"},
      {"a lone CR is dropped too", "h\n\r\r\rx\r\r\n4\r1\n", {"h", "x"}, "A"},
      {"CRs in the header", "Fil\rename:\rA\r\n\rx\ny\n41\n", {"x", "y"}, "A"},
      {"last line without LF", "h\na\nb", {"h", "a"}, "\x0b"},
      {"Ctrl-Z mid line ends the text",
       "h\na\nb 41\x1a"
       "42\nc\n",
       {"h", "a"},
       "\x0b\x41"},
      {"Ctrl-Z at a line start",
       "h\na\n\x1a"
       "b\n",
       {"h", "a"},
       ""},
      {"Ctrl-Z in a line thrown away", "h\na\x1a\n41\n", {"h", "a"}, ""},
      {"empty lines are lines", "h\n\n\n41\n", {"h", ""}, "A"},
      {"NUL bytes are passed on",
       std::string("h\na\0b\n", 6),
       {"h", std::string("a\0b", 3)},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t capacity : {1, 2, 3, 1000}) {
      for (std::size_t chunk : {1, 4, 1000}) {
        const Read got = read_all(c.text, capacity, chunk);
        EXPECT_EQ(got.skipped, c.skipped)
            << "capacity " << capacity << " chunk " << chunk;
        EXPECT_EQ(got.bytes, c.bytes) << "capacity " << capacity << " chunk " << chunk;
        EXPECT_FALSE(got.failed);
      }
    }
  }
  // The text ends while it still matches "Filename:", so the result is -1 and not 0.
  EXPECT_EQ(read_all("Filen\x1a"
                     "ame:A\nx\ny\n41\n")
                .header,
            -1);
}

TEST(DumpInputTest, NothingIsReadAfterCtrlZ) {
  MemorySource source("ab\x1a" + std::string(100, 'c'), 3);
  testing::StringSink sink;
  read_data_lines(source, sink, best_kernel_set(), 3);
  EXPECT_EQ(sink.bytes, "\xab");
  // The first chunk of 3 ends exactly with the Ctrl-Z, so an offset of 3 shows that no second read
  // took place.
  EXPECT_EQ(source.offset(), 3u);
}

TEST(DumpInputTest, LineFarLongerThanTheBufferComesWhole) {
  std::string line;
  std::string first;
  for (int i = 0; i < 100000; ++i) {
    line += '4';
    line += static_cast<char>('0' + i % 10);
    line += ' ';
    // Only the first 16 numbers of a line give bytes, so the other 99,984 are read over and the
    // next data line gives the B.
    if (i < 16) first += static_cast<char>(0x40 + i % 10);
  }
  for (std::size_t capacity : {4096, 100000}) {
    const Read got = read_all("h\nx\n" + line + "\n42\n", capacity, 1000);
    EXPECT_EQ(got.bytes, first + "B");
  }
}

TEST(DumpInputTest, ReadFailureDropsTheLineItHitAndEndsTheText) {
  const std::string text = "h\nx\nab\ncd\nef\n";
  // Failing at offset 8 lands inside "cd".
  const Read got = read_all(text, 64, 64, 8);
  // The "c" read before the failure would be a valid number, 0C, but its line is incomplete and
  // gives nothing.
  EXPECT_EQ(got.bytes, "\xab");
  EXPECT_TRUE(got.failed);

  // A failure right after a complete line still ends the text.
  const Read at_boundary = read_all(text, 64, 64, 10);
  // Offset 10 is just past the LF of "cd", so that line is complete and kept, while "ef" is never
  // read.
  EXPECT_EQ(at_boundary.bytes, "\xab\xcd");
  EXPECT_TRUE(at_boundary.failed);
}

TEST(DumpInputTest, ReadFailureAtOnceIsAnEmptyText) {
  const Read got = read_all("Filename:A\n", 64, 64, 0);
  EXPECT_EQ(got.header, -1);
  EXPECT_TRUE(got.skipped.empty());
  EXPECT_TRUE(got.failed);
}

TEST(NameBufferTest, AssignKeepsAtMost79Characters) {
  NameBuffer name;
  name.assign(std::string(79, 'a'));
  EXPECT_FALSE(name.too_long());
  EXPECT_EQ(name.text().size(), 79u);
  name.assign(std::string(80, 'a'));
  EXPECT_TRUE(name.too_long());
  name.assign(std::string("a\0b", 3));
  EXPECT_TRUE(name.has_nul());
  // Each assign sets both marks anew, so nothing of the earlier long name or the NUL stays behind.
  name.assign("ok");
  EXPECT_FALSE(name.too_long());
  EXPECT_FALSE(name.has_nul());
  EXPECT_STREQ(name.c_str(), "ok");
}

}  // namespace
}  // namespace hexloom
