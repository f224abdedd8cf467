// hexloom-dump's block lines, checked: each declares the place and CRC-32 of
// the 4096 bytes before it, which the lines since the block line before
// must give.  A block that does not is placed by its lines and bytes, and
// where one character changed would mend it, that character is found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_io.h"
#include "hexloom/check_report.hpp"

namespace hexloom {

// The bytes the check decodes: their count and CRC-32, and those of the
// block under way; the whole's CRC-32 is that of the blocks before it and
// this one's, combined, so that each byte goes through the CRC once.
class CheckSink : public ByteSink {
 public:
  bool write(const char* data, std::size_t size) override;
  void start_block();
  std::uint32_t crc() const;
  std::uint64_t bytes = 0;
  std::uint64_t block_bytes = 0;
  std::uint32_t block_crc = 0;

 private:
  std::uint32_t before_ = 0;  // the CRC-32 of the blocks before
};

class BlockChecks {
 public:
  // The text of a block is kept up to this, for a mending; a longer one is
  // placed, not mended.
  static constexpr std::size_t kKept = 64 * 1024;

  BlockChecks(api::CheckReport& report, CheckSink& sink) : report_(report), sink_(sink) {}

  // The data lines begin at that line.
  void begin(std::uint64_t line) { first_line_ = line; }
  // Data lines of the block under way, raw, whole lines each with its line
  // feed, or a block line's own, right after block(), which is passed over;
  // a line too long to keep is said with long_line().
  void text(std::string_view lines);
  void long_line() { kept_whole_ = false; }
  // A block line at line, declaring bytes first to last and their CRC-32;
  // the sink has had exactly the bytes before it.
  void block(std::uint64_t line, std::uint64_t first, std::uint64_t last,
             std::uint32_t crc);
  // The last line at line, declaring the count and CRC-32 of all the bytes:
  // where every block so far is whole, what differs is after the last.
  void last(std::uint64_t line, std::uint64_t bytes, std::uint32_t crc);

 private:
  using Block = api::CheckReport::Block;
  void add(const Block& block);
  void damaged(Block block, std::uint32_t wanted);
  bool mend_digit(Block& block, std::uint32_t wanted) const;
  bool mend_letter(Block& block, std::uint64_t wanted_bytes, std::uint32_t wanted) const;
  void next_block(std::uint64_t line);

  api::CheckReport& report_;
  CheckSink& sink_;
  std::uint64_t first_line_ = 1;  // of the block under way
  std::uint64_t next_ = 0;        // the first byte the next block line should declare
  bool all_whole_ = true;         // every block so far
  std::uint32_t prefix_crc_ = 0;  // of the bytes before the block under way
  std::string kept_;              // the block's text
  bool kept_whole_ = true;
  bool after_block_line_ = false;  // the next text is the block line's
};

}  // namespace hexloom
