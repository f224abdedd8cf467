/*
 * Checks the hex line scanner in two ways: against a hand-written table of lines with expected
 * counts and bytes, and against a simpler reference scanner on generated lines. Both drive the
 * one-call scan_hex_fields() and the incremental LineScanner, which is used in the order reset,
 * feed any number of times, finish. Results are compared by count and by low bytes, and one test
 * looks at the full 16-bit slots.
 */
#include "line_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump_gen.h"
#include "reference_scanner.h"
#include "sample_lines.h"

namespace hexloom {
namespace {

struct Row {
  std::string line;
  // -1 when the line ends before any value, 0 when a bad character comes first, otherwise the
  // number of values read, at most 16 in these rows.
  int count;
  std::vector<unsigned> bytes;
};

// A count of -1 or 0 gives an empty vector, so callers compare the count as well. The mask undoes
// sign extension: a slot of -1 becomes 0xFF.
std::vector<unsigned> bytes_of(const ByteGroup& group) {
  std::vector<unsigned> bytes;
  for (int i = 0; i < group.count; ++i) bytes.push_back(group.slots[i] & 0xFFu);
  return bytes;
}

// Both ends are included: numbers(0, 16) makes 17 fields, "00" to "10", one more than the row
// using it expects to be read.
std::string numbers(int from, int to) {
  std::string line;
  char text[8];
  for (int i = from; i <= to; ++i) {
    std::snprintf(text, sizeof text, "%s%02X", i == from ? "" : " ", i);
    line += text;
  }
  return line;
}

const std::vector<Row>& rows() {
  // The long rows pin down field width: a field takes at most nine digits after its leading zeros,
  // and a value too big for 32 bits saturates. The row of 15 ones and 18 As thus splits 9, 9, 9
  // and 6: three saturated fields ending in 0xFF, then 0xAAAAAA, ending in 0xAA.
  static const std::vector<Row> table = {
      {"", -1, {}},
      {" \t  ", -1, {}},
      {"41 42 43", 3, {0x41, 0x42, 0x43}},
      {"41\t42", 2, {0x41, 0x42}},
      {"\v\f41", 1, {0x41}},
      {"4A4B4C", 1, {0x4C}},
      {"123", 1, {0x23}},
      {"7f FF", 2, {0x7F, 0xFF}},
      {"0x41 0X42", 2, {0x41, 0x42}},
      {"-0x41", 1, {0xBF}},
      {"+7F", 1, {0x7F}},
      {"-1", 1, {0xFF}},
      {"41-42", 2, {0x41, 0xBE}},
      {"41+42", 2, {0x41, 0x42}},
      {"41,42", 1, {0x41}},
      {"41 42 ABC", 3, {0x41, 0x42, 0xBC}},
      {"41 42 .AB", 2, {0x41, 0x42}},
      {"zz 41", 0, {}},
      {"41 zz 42", 1, {0x41}},
      {"-Z", 0, {}},
      {"- 41", 0, {}},
      {"+-41", 0, {}},
      {"-", -1, {}},
      {"41 -", 1, {0x41}},
      {"0x", 1, {0x00}},
      {"0xZ1", 1, {0x00}},
      {"0xx1", 1, {0x00}},
      {"00x1", 1, {0x00}},
      {"0", 1, {0x00}},
      {"AAAAAAAA", 1, {0xAA}},
      {"FFFFFFFF", 1, {0xFF}},
      {"-FFFFFFFF", 1, {0x01}},
      {"AAAAAAAAA", 1, {0xFF}},
      {"-AAAAAAAAA", 1, {0x00}},
      {"AAAAAAAAAB", 2, {0xFF, 0x0B}},
      {"0x123456789", 1, {0xFF}},
      {"00000000000041", 1, {0x41}},
      {"\x80"
       "41",
       0,
       {}},
      {"41\xA0"
       "42",
       1,
       {0x41}},
      {numbers(0, 16), 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {numbers(0, 15) + " zz",
       16,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {std::string(15, '1') + std::string(18, 'A'), 4, {0xFF, 0xFF, 0xFF, 0xAA}},
      // A NUL ends the line, as the line buffer's terminator does.
      {std::string("41 42\0 43", 9), 2, {0x41, 0x42}},
      {std::string("\0 43", 4), -1, {}},
      {std::string("-\0 43", 5), -1, {}},
  };
  return table;
}

TEST(LineScannerTest, TableOfLines) {
  for (const Row& row : rows()) {
    SCOPED_TRACE("line: \"" + row.line + "\"");
    const ByteGroup group = scan_hex_fields(row.line);
    EXPECT_EQ(group.count, row.count);
    EXPECT_EQ(bytes_of(group), row.bytes);
  }
}

TEST(LineScannerTest, SlotsHoldLow16BitsOfTheValue) {
  const ByteGroup group = scan_hex_fields("1234 -1 ABCDE AAAAAAAAA -AAAAAAAAA");
  // Stops here on a wrong count, before slots that may not have been filled are read.
  ASSERT_EQ(group.count, 5);
  EXPECT_EQ(group.slots[0], 0x1234);
  EXPECT_EQ(group.slots[1], -1);
  // The cast makes the expected value negative like the signed slot; a plain 0xBCDE would never
  // equal it.
  EXPECT_EQ(group.slots[2], static_cast<std::int16_t>(0xBCDE));
  EXPECT_EQ(group.slots[3], -1);  // 0x7FFFFFFF
  EXPECT_EQ(group.slots[4], 0);   // 0x80000000
}

// A line fed in pieces, split anywhere, reads as the whole line does.
TEST(LineScannerTest, PiecesReadLikeTheWholeLine) {
  LineScanner scanner;
  for (const Row& row : rows()) {
    const std::string& line = row.line;
    for (std::size_t split = 0; split <= line.size(); ++split) {
      // Starting at split and running to the line's size makes empty first, middle and last pieces
      // part of the test. Pieces after a NUL are still fed: "41 42\0 43" cut at 6 must keep its
      // count of 2.
      for (std::size_t second = split; second <= line.size(); ++second) {
        scanner.reset();
        scanner.feed(line.data(), line.data() + split);
        scanner.feed(line.data() + split, line.data() + second);
        scanner.feed(line.data() + second, line.data() + line.size());
        const ByteGroup& group = scanner.finish();
        ASSERT_EQ(group.count, row.count)
            << "line \"" << line << "\" split at " << split << "," << second;
        ASSERT_EQ(bytes_of(group), row.bytes) << "line \"" << line << "\"";
      }
    }
  }
}

testing::ReferenceGroup as_reference(const ByteGroup& group) {
  // The count is carried over on its own, since -1 and 0 both come with no bytes.
  testing::ReferenceGroup result{group.count, {}};
  for (unsigned byte : bytes_of(group))
    result.bytes.push_back(static_cast<std::uint8_t>(byte));
  return result;
}

// Lines of every length and shape, whole and in random pieces, against the
// plain reference scanner.
TEST(LineScannerTest, AgreesWithTheReferenceOnGeneratedLines) {
  const std::vector<std::string> lines = testing::sample_lines(11, 20000, 90);
  gen::Random random(5);
  LineScanner scanner;
  for (const std::string& line : lines) {
    const testing::ReferenceGroup expected = testing::reference_scan(line);
    ASSERT_EQ(as_reference(scan_hex_fields(line)), expected) << "line \"" << line << "\"";
    scanner.reset();
    for (std::size_t at = 0; at < line.size();) {
      // The added 1 keeps each piece non-empty so the loop advances, and the minimum stops it at
      // the line's end: a draw of 25 with 10 bytes left feeds 10.
      const std::size_t size =
          std::min<std::size_t>(1 + random.below(40), line.size() - at);
      scanner.feed(line.data() + at, line.data() + at + size);
      at += size;
    }
    ASSERT_EQ(as_reference(scanner.finish()), expected)
        << "in pieces: \"" << line << "\"";
  }
}

TEST(LineScannerTest, ResetForgetsThePreviousLine) {
  LineScanner scanner;
  // Leaves a finished field and a half-read one behind. If reset() kept either, the "2" below
  // would give 41 42 or 42 instead of 02 alone.
  const std::string first = "41 4";
  scanner.feed(first.data(), first.data() + first.size());
  scanner.reset();
  const std::string second = "2";
  scanner.feed(second.data(), second.data() + second.size());
  EXPECT_EQ(bytes_of(scanner.finish()), std::vector<unsigned>{0x02});
}

}  // namespace
}  // namespace hexloom
