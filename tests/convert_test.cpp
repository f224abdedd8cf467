/*
 * Checks how data lines become bytes when no header comes before them. Each test hands a text in
 * memory to read_data_lines, which carries it to a sink that keeps the bytes and counts the
 * writes. The failure flags tell a source that broke off from a sink that refused.
 */
#include "read/dump_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/byte_writer.h"
#include "memory_source.h"

namespace hexloom {
namespace {

using testing::MemorySource;
using testing::StringSink;

TEST(ConvertDataLinesTest, WritesTheBytesOfEveryLine) {
  // Chunks of 3 and a capacity of 4 cut lines and numbers apart. zz gives no byte, 4A4B gives only
  // its low byte 4B, and the last line counts without an LF.
  MemorySource source("41 42\r\n\nzz\n-1 0x7f\n 4A4B\n  \n10 11 12", 3);
  StringSink sink;
  const ReadResult result = read_data_lines(source, sink, best_kernel_set(), 4);
  EXPECT_EQ(sink.bytes, "\x41\x42\xff\x7f\x4b\x10\x11\x12");
  EXPECT_FALSE(result.write_failed);
  EXPECT_FALSE(result.read_failed);
}

TEST(ConvertDataLinesTest, OutputIsWrittenInLargeBlocks) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n";
  MemorySource source(text);
  StringSink sink;
  read_data_lines(source, sink);
  ASSERT_EQ(sink.bytes.size(), 20000u * 16);
  // The one write more is for a last block that is not full.
  EXPECT_LE(sink.writes, static_cast<int>(sink.bytes.size() / ByteWriter::kCapacity) + 1);
}

TEST(ConvertDataLinesTest, FailedWriteIsReportedAndInputStillReadToTheEnd) {
  std::string text;
  for (int i = 0; i < 10000; ++i)
    text += "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\n";
  MemorySource source(text);
  StringSink sink(0);
  const ReadResult result = read_data_lines(source, sink);
  EXPECT_TRUE(result.write_failed);
  EXPECT_FALSE(result.read_failed);
  EXPECT_EQ(source.offset(), text.size());
  EXPECT_EQ(sink.writes, 1);  // nothing more is tried after a failure
}

TEST(ConvertDataLinesTest, ReadFailureKeepsTheCompletedLines) {
  const std::string text = "41 42\n43 44\n45 46\n";
  // Offset 14 lies just after "45", a complete number, yet its line never ended, so it gives no
  // byte.
  MemorySource source(text, 64, 14);  // fails inside "45 46"
  StringSink sink;
  const ReadResult result = read_data_lines(source, sink);
  EXPECT_EQ(sink.bytes, "\x41\x42\x43\x44");
  EXPECT_TRUE(result.read_failed);
}

}  // namespace
}  // namespace hexloom
