#include "encode/hex_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "checksum/crc32.h"
#include "memory_source.h"
#include "platform/platform.h"
#include "read/dump_reader.h"
#include "test_env.h"

namespace hexloom {
namespace {

using testing::MemorySource;
using testing::StringSink;

std::string encode(const std::string& bytes, LineEnd end, std::size_t chunk = 1 << 20,
                   std::size_t lend_until = 0) {
  MemorySource source(bytes, chunk, MemorySource::kNever, lend_until);
  StringSink sink;
  const EncodeResult result = write_data_lines(source, sink, end);
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_EQ(result.bytes, bytes.size());
  EXPECT_FALSE(result.read_failed || result.write_failed);
  return sink.bytes;
}

TEST(HexDumpTest, HeaderNamesTheFileAndItsSize) {
  EXPECT_EQ(dump_header("a.bin", 84, LineEnd::lf),
            "Filename:a.bin\nDump of a.bin (84 bytes)\n\n");
  // A size of -1 leaves out the part in brackets; the line itself stays.
  EXPECT_EQ(dump_header("a.bin", -1, LineEnd::crlf),
            "Filename:a.bin\r\nDump of a.bin\r\n\r\n");
}

TEST(HexDumpTest, SixteenNumbersALineTheLastShorter) {
  const std::string line16 = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n";
  std::string bytes17;
  for (int i = 0; i < 17; ++i) bytes17 += static_cast<char>(i);
  // Empty input gives no text, not even a line end. Fifteen bytes take 44 characters before the
  // line end, with no space after the last number.
  const struct {
    std::string bytes;
    std::string lf;
  } cases[] = {
      {"", ""},
      {"\xff", "FF\n"},
      {bytes17.substr(0, 15), line16.substr(0, 44) + "\n"},
      {bytes17.substr(0, 16), line16},
      {bytes17, line16 + "10\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(encode(c.bytes, LineEnd::lf), c.lf);
    std::string crlf;
    for (const char ch : c.lf)
      crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(encode(c.bytes, LineEnd::crlf), crlf);
  }
}

// Pieces of any size, lent or read, give the same text, and hexloom's own
// decoder gives the bytes back from it.
TEST(HexDumpTest, AnyPiecesGiveTheSameTextAndHexloomReadsItBack) {
  std::mt19937 random(7);
  std::string bytes(3 * kDumpBlock / 2 + 5, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const std::string whole = encode(bytes, LineEnd::lf);
  ASSERT_EQ(whole.size(), data_lines_size(bytes.size(), LineEnd::lf));
  for (const std::size_t chunk : {1u, 7u, 16u, 17u, 4096u}) {
    SCOPED_TRACE(chunk);
    EXPECT_TRUE(same_bytes(encode(bytes, LineEnd::lf, chunk), whole));
    EXPECT_TRUE(same_bytes(encode(bytes, LineEnd::lf, chunk, bytes.size() / 2), whole));
  }
  for (const LineEnd end : {LineEnd::lf, LineEnd::crlf}) {
    MemorySource dump(dump_header("x", static_cast<long long>(bytes.size()), end) +
                      encode(bytes, end));
    DumpReader reader(DumpText::whole, best_kernel_set());
    StringSink decoded;
    read_dump(reader, dump, decoded);
    ASSERT_EQ(reader.header_result(), 1);
    EXPECT_EQ(reader.name().text(), "x");
    EXPECT_TRUE(same_bytes(decoded.bytes, bytes));
  }
}

// Around the end of an output block, where the last short line may not fit.
// The text written byte by byte: the data lines, and after every 4096
// bytes the block's line, with its CRC-32 by the tables.
std::string reference_lines(const std::string& bytes, LineEnd end) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string eol = end == LineEnd::crlf ? "\r\n" : "\n";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
    const bool last = i % 16 == 15 || i + 1 == bytes.size();
    text += last ? eol : " ";
    if (i % 4096 == 4095) {
      char crc[9];
      std::snprintf(
          crc, sizeof crc, "%08X",
          static_cast<unsigned>(crc32_portable(0, bytes.data() + i - 4095, 4096)));
      text += "# bytes " + std::to_string(i - 4095) + "-" + std::to_string(i) +
              ", CRC-32 " + crc + eol;
    }
  }
  return text;
}

// Block lines after every 4096 bytes and only there, and the size said
// ahead, at every count about a block's end and across many digits.
TEST(HexDumpTest, BlockLinesAfterEvery4096Bytes) {
  for (const LineEnd end : {LineEnd::lf, LineEnd::crlf}) {
    for (const std::size_t size :
         {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{8192},
          std::size_t{10 * 4096 + 3}, std::size_t{250 * 4096}}) {
      SCOPED_TRACE(size);
      std::string bytes(size, '\0');
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + i / 7);
      const std::string text = encode(bytes, end, 1000);
      EXPECT_TRUE(same_bytes(text, reference_lines(bytes, end)));
      EXPECT_EQ(data_lines_size(size, end), text.size());
    }
  }
  // Sizes far past what a test writes, by the digits of their block lines.
  const std::uint64_t lines_of =
      data_lines_size(10'000'000'000, LineEnd::lf) - 10'000'000'000 / 16 * 48;
  std::uint64_t expected = 0;
  for (std::uint64_t first = 0; first + 4096 <= 10'000'000'000; first += 4096)
    expected += std::to_string(first).size() + std::to_string(first + 4095).size() + 27;
  EXPECT_EQ(lines_of, expected);
}

TEST(HexDumpTest, LinesAcrossOutputBlocks) {
  const auto reference = reference_lines;
  for (const LineEnd end : {LineEnd::lf, LineEnd::crlf}) {
    const std::size_t line = end == LineEnd::crlf ? 49 : 48;
    const std::size_t lines_a_block = kDumpBlock / line;
    for (const std::size_t lines :
         {lines_a_block - 1, lines_a_block, lines_a_block + 1}) {
      for (const std::size_t extra : {0u, 1u, 15u}) {
        SCOPED_TRACE(16 * lines + extra);
        std::string bytes(16 * lines + extra, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
          bytes[i] = static_cast<char>(i * 7);
        EXPECT_TRUE(same_bytes(encode(bytes, end), reference(bytes, end)));
      }
    }
  }
}

TEST(HexDumpTest, FailuresAreReported) {
  MemorySource failing(std::string(100, 'x'), 10, 50);
  StringSink sink;
  EncodeResult result = write_data_lines(failing, sink, LineEnd::lf);
  EXPECT_TRUE(result.read_failed);
  // 50 bytes are three full lines and two numbers, which gives the 3 * 48 + 6 characters expected
  // below.
  EXPECT_EQ(result.bytes, 50u);
  // Every byte read before the failure is in the text.
  EXPECT_EQ(sink.bytes.size(), 3u * 48 + 6);

  MemorySource source(std::string(100000, 'x'));
  // 100000 bytes would need about 300000 characters, far more than this sink's 1000.
  StringSink full(1000);
  result = write_data_lines(source, full, LineEnd::lf);
  EXPECT_TRUE(result.write_failed);
}

// Never past the limit, lent or read, in any pieces; a source that holds
// more says so, one that holds exactly the limit does not.
TEST(HexDumpTest, StopsAtTheLimit) {
  const std::string bytes(1000, 'x');
  for (const std::size_t chunk : {1000, 7, 500, 1 << 20}) {
    // With 600 the source changes from lending to reading on the way, and the limits 999 and 1000
    // lie beyond that change.
    for (const std::size_t lend_until : {0, 600}) {
      for (const std::uint64_t limit : {0, 1, 500, 999, 1000}) {
        SCOPED_TRACE(std::to_string(chunk) + " " + std::to_string(lend_until) + " " +
                     std::to_string(limit));
        MemorySource source(bytes, chunk, MemorySource::kNever, lend_until);
        StringSink sink;
        const EncodeResult result = write_data_lines(source, sink, LineEnd::lf, limit);
        EXPECT_EQ(result.bytes, limit);
        // At 999 a single byte remains and must be reported; at 1000 nothing does.
        EXPECT_EQ(result.past_limit, limit < bytes.size());
        EXPECT_EQ(sink.bytes, encode(bytes.substr(0, limit), LineEnd::lf));
        // The source may be read ahead of the limit, but by no more than one chunk or one block,
        // whichever is larger.
        EXPECT_LE(source.offset(), limit + std::max<std::size_t>(chunk, kDumpBlock));
      }
    }
  }
}

}  // namespace
}  // namespace hexloom
