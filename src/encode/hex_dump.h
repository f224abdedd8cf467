// The other direction: a file's bytes as the dump that hexloom reads, in its
// canonical form (sixteen two-digit numbers a line, one blank apart).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/byte_io.h"
#include "checksum/crc32.h"

namespace hexloom {

enum class LineEnd { lf, crlf };

// The three lines before the data: the name, a line that tells what was
// dumped (with the size where it is known, size >= 0), and a blank line.
std::string dump_header(std::string_view name, long long size, LineEnd end);

// The last line: the count and CRC-32 of the bytes of the data lines, which
// hexloom ignores (no number starts with '#') and a check compares with
// what the lines give: "# 84 bytes, CRC-32 3610A686".  It ends every dump,
// so that a dump of a pipe declares its size too, and one cut short lacks
// it.
std::string dump_trailer(std::uint64_t bytes, std::uint32_t crc, LineEnd end);

// After every kCheckBlock bytes, a line that declares their place and
// CRC-32, which hexloom ignores too ("# bytes 4096-8191, CRC-32 3610A686"),
// so that a check can tell which block of a damaged dump is damaged.
inline constexpr std::uint64_t kCheckBlock = 4096;
std::string block_line(std::uint64_t first, std::uint32_t crc, LineEnd end);

struct EncodeResult {
  std::uint64_t bytes = 0;  // dumped
  std::uint32_t crc = 0;    // their CRC-32
  // The source held more than the limit: it was not read past it.
  bool past_limit = false;
  bool read_failed = false;
  bool write_failed = false;
};

inline constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

// The data lines of bytes that come in pieces of any size, and a block line
// after every kCheckBlock of them, to sink, in blocks of kDumpBlock bytes:
// one writer for hexloom-dump and the library.
class DataLineEncoder {
 public:
  DataLineEncoder(ByteSink& sink, LineEnd end);
  DataLineEncoder(const DataLineEncoder&) = delete;
  DataLineEncoder& operator=(const DataLineEncoder&) = delete;
  ~DataLineEncoder();

  void take(const std::uint8_t* data, std::size_t size);
  // Writes the last, shorter line and what is still in the block.
  void finish();
  bool failed() const;
  std::uint64_t bytes() const { return bytes_; }
  std::uint32_t crc() const {
    return crc32_combine(crc_, block_crc_, bytes_ % kCheckBlock);
  }

 private:
  void take_lines(const std::uint8_t* data, std::size_t size);

  class Writer;
  std::unique_ptr<Writer> writer_;
  LineEnd end_;
  // A line's bytes that came at the end of one piece and go on in the next.
  std::uint8_t carry_[16] = {};
  std::size_t carried_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint32_t crc_ = 0;        // of the blocks before the one under way
  std::uint32_t block_crc_ = 0;  // of the one under way
};

// The size of the data lines of count bytes, with their block lines,
// exactly.
std::uint64_t data_lines_size(std::uint64_t count, LineEnd end);

// Writes the data lines of what source holds, limit bytes at most, to sink,
// in blocks of kDumpBlock bytes, read, never lent; the last line is the
// shorter one.  At the
// limit, one more read tells whether the source goes on, so that a file
// that grows, by its own dump appended to it too, is caught in bounded time.
EncodeResult write_data_lines(ByteSource& source, ByteSink& sink, LineEnd end,
                              std::uint64_t limit = kNoLimit);

inline constexpr std::size_t kDumpBlock = 256 * 1024;

}  // namespace hexloom
