/*
 * Checks the two name helpers, first_word and is_unsafe_dump_name, with tables of plain strings,
 * and then the conversion of data lines with in-memory sources and sinks. The conversion tests
 * start at the first line of their text, since none of them scans a header. They cover number
 * syntax, the number of writes, and what remains after a failed write or read.
 */
#include "driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_source.h"

namespace hexloom {
namespace {

using testing::MemorySource;
using testing::StringSink;

TEST(FirstWordTest, Cases) {
  // Text with no word gives an empty string. The E9 bytes must not count as white space, even
  // where char is signed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"out.bin", "out.bin"}, {"a b", "a"},
      {"  \tname  ", "name"}, {"", ""},
      {" \t\n ", ""},         {"\xe9t\xe9", "\xe9t\xe9"},
  };
  for (const auto& [arg, word] : cases) EXPECT_EQ(first_word(arg), word) << arg;
}

TEST(UnsafeDumpNameTest, Cases) {
  // Both separators count on every platform, as does a drive letter in either case.
  for (const char* name : {"/etc/passwd", "\\x", "C:x", "c:\\x", "..", "../x", "a/../b",
                           "a\\..\\b", "a/..", "..\\x"}) {
    EXPECT_TRUE(is_unsafe_dump_name(name)) << name;
  }
  // Dots are harmless unless .. is a whole component, and a colon matters only after a single
  // leading letter: 1:x and ab:c both pass.
  for (const char* name : {"DATA.BIN", "dir/file", "./x", "..x", "x..", "a/...", "1:x",
                           "ab:c", ".hidden", "a//b"}) {
    EXPECT_FALSE(is_unsafe_dump_name(name)) << name;
  }
}

TEST(ConvertDataLinesTest, WritesTheBytesOfEveryLine) {
  // Reads of 3 and a buffer of 4 make "41 42" span several refills.
  MemorySource source("41 42\r\n\nzz\n-1 0x7f\n 4A4B\n  \n10 11 12", 3);
  DumpInput input(source, 4);
  StringSink sink;
  const ConvertResult result = convert_data_lines(input, sink);
  EXPECT_EQ(sink.bytes, "\x41\x42\xff\x7f\x4b\x10\x11\x12");
  EXPECT_FALSE(result.write_failed);
  EXPECT_FALSE(result.read_failed);
}

TEST(ConvertDataLinesTest, OutputIsWrittenInLargeBlocks) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n";
  MemorySource source(text);
  DumpInput input(source);
  StringSink sink;
  convert_data_lines(input, sink);
  ASSERT_EQ(sink.bytes.size(), 20000u * 16);
  // Integer division counts the full blocks of the 320000 bytes.
  EXPECT_LE(sink.writes, static_cast<int>(sink.bytes.size() / ByteWriter::kCapacity) + 1);
}

TEST(ConvertDataLinesTest, FailedWriteIsReportedAndInputStillReadToTheEnd) {
  std::string text;
  for (int i = 0; i < 10000; ++i)
    text += "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\n";
  MemorySource source(text);
  DumpInput input(source);
  StringSink sink(0);
  const ConvertResult result = convert_data_lines(input, sink);
  EXPECT_TRUE(result.write_failed);
  EXPECT_FALSE(result.read_failed);
  // The offset shows that the source was drained although its bytes had nowhere to go.
  EXPECT_EQ(source.offset(), text.size());
  EXPECT_EQ(sink.writes, 1);  // nothing more is tried after a failure
}

TEST(ConvertDataLinesTest, ReadFailureKeepsTheCompletedLines) {
  const std::string text = "41 42\n43 44\n45 46\n";
  MemorySource source(text, 64, 14);  // fails inside "45 46"
  DumpInput input(source);
  StringSink sink;
  const ConvertResult result = convert_data_lines(input, sink);
  EXPECT_EQ(sink.bytes, "\x41\x42\x43\x44");
  EXPECT_TRUE(result.read_failed);
}

}  // namespace
}  // namespace hexloom
