/*
 * Checks the bytes decoded from a dump against the counts and CRC-32s that its block lines and
 * last line declare, and for a damaged stretch looks for one character whose change would make it
 * right. CheckSink takes the decoded bytes and holds just their counts and CRCs, while text()
 * keeps the lines they came from. block() compares the two sides, records a fault and starts the
 * next block; last() judges the bytes after the final block line. A block's bytes and text must
 * therefore arrive before its block() call. A mend is only noted in the report.
 */
#include "check/blocks.h"

#include <algorithm>
#include <array>

#include "checksum/crc32.h"
#include "dump_input.h"
#include "line_scanner.h"

namespace hexloom {

namespace {

using Block = api::CheckReport::Block;

// What a data line gives, as hexloom reads it: its CRs dropped.
struct LineBytes {
  // Zeroed because mend_digit() compares whole arrays, so the slots past count must match too.
  std::array<std::uint8_t, kMaxFields> bytes{};
  std::size_t count = 0;
};
LineBytes line_bytes(std::string_view line) {
  LineScanner scanner;
  for_each_run_without_crs(
      line.data(), line.data() + line.size(),
      [&](const char* from, const char* to) { scanner.feed(from, to); });
  const ByteGroup& group = scanner.finish();
  LineBytes result;
  // A count below zero is taken as no bytes.
  result.count = group.count > 0 ? static_cast<std::size_t>(group.count) : 0;
  for (std::size_t i = 0; i < result.count; ++i)
    result.bytes[i] = static_cast<std::uint8_t>(group.slots[i]);
  return result;
}

// The count and CRC-32 of what the lines of text give.
struct Decoded {
  std::uint64_t bytes = 0;
  std::uint32_t crc = 0;
};
Decoded decode(std::string_view text) {
  Decoded decoded;
  while (!text.empty()) {
    const LineBytes line = line_bytes(take_line(text));
    decoded.bytes += line.count;
    decoded.crc = crc32(decoded.crc, line.bytes.data(), line.count);
  }
  return decoded;
}

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

bool CheckSink::write(const char* data, std::size_t size) {
  bytes += size;
  block_bytes += size;
  block_crc = crc32(block_crc, data, size);
  return true;
}

void CheckSink::start_block() {
  // Must come before the resets, as crc() reads block_bytes and block_crc.
  before_ = crc();
  block_bytes = 0;
  block_crc = 0;
}

// Joins the CRC of all before the block to the block's own, so write() has one CRC to update, not
// two.
std::uint32_t CheckSink::crc() const {
  return crc32_combine(before_, block_crc, block_bytes);
}

void BlockChecks::text(std::string_view lines) {
  // next_block() sets this flag and numbers the kept lines from the one after the block line, so
  // the call dropped here must hold the block line and nothing else.
  if (after_block_line_) {
    after_block_line_ = false;
    return;
  }
  if (!kept_whole_) return;
  // Too long a block loses its text until next_block(): a trial decode of part of it would be held
  // against the CRC of the whole.
  if (kept_.size() + lines.size() > kKept) {
    kept_whole_ = false;
    kept_.clear();
    return;
  }
  kept_.append(lines);
}

void BlockChecks::block(std::uint64_t line, std::uint64_t first, std::uint64_t last,
                        std::uint32_t crc) {
  ++report_.blocks;
  Block found;
  found.first_byte = first;
  found.last_byte = last;
  found.first_line = first_line_;
  found.last_line = line - 1;
  found.bytes = sink_.block_bytes;
  found.crc32 = sink_.block_crc;
  // With next_ at 256, a block line for 512-767 puts 256-511 down as missing, placed at the block
  // line itself.
  if (first > next_) {
    Block gap;
    gap.fault = Block::Fault::missing;
    gap.first_byte = next_;
    gap.last_byte = first - 1;
    gap.first_line = gap.last_line = line;
    add(gap);
  }
  // Damage is tested first, so a block both damaged and out of order is recorded once, as damaged.
  if (found.bytes != last - first + 1 || found.crc32 != crc) {
    damaged(found, crc);
  } else if (first < next_) {
    found.fault = Block::Fault::out_of_order;
    add(found);
  }
  // The maximum keeps an out-of-order block from pulling next_ back, which would make a later
  // block seem to follow a gap.
  next_ = std::max(next_, last + 1);
  next_block(line);
}

void BlockChecks::last(std::uint64_t line, std::uint64_t bytes, std::uint32_t crc) {
  // Once add() has recorded a fault, a wrong total may stem from that, so the tail is not judged.
  if (report_.blocks == 0 || !all_whole_ || bytes < next_) return;
  const std::uint64_t before = sink_.bytes - sink_.block_bytes;
  if (before != next_ || (sink_.bytes == bytes && sink_.crc() == crc)) return;
  // What the bytes after the last block must be for the whole to be right.
  Block tail;
  tail.first_byte = next_;
  tail.last_byte = bytes - 1;
  tail.first_line = first_line_;
  tail.last_line = line - 1;
  tail.bytes = sink_.block_bytes;
  tail.crc32 = sink_.block_crc;
  // The whole's CRC is the prefix's, carried over the tail's length, XORed with the tail's own;
  // XORing the first part out leaves the tail's. The length is the declared one, not what was
  // decoded.
  damaged(tail, crc ^ crc32_combine(prefix_crc_, 0, bytes - next_));
}

void BlockChecks::add(const Block& block) {
  all_whole_ = false;
  ++report_.bad_block_count;
  if (report_.bad_blocks.size() < api::CheckReport::kMaxBlocks)
    report_.bad_blocks.push_back(block);
}

void BlockChecks::damaged(Block block, std::uint32_t wanted) {
  block.fault = Block::Fault::damaged;
  const std::uint64_t size = block.last_byte + 1 - block.first_byte;
  // Of 256 bytes declared, 256 decoded suggest a changed digit; 245 suggest a line cut short after
  // 5 of its 16.
  if (kept_whole_ && report_.bad_blocks.size() < api::CheckReport::kMaxBlocks) {
    if (block.bytes == size) {
      mend_digit(block, wanted);
    } else {
      mend_letter(block, size, wanted);
    }
  }
  add(block);
}

// A digit changed: the CRCs say which byte and how (one of a few), and the
// line that gives that byte says which of its digits, changed, gives it.
bool BlockChecks::mend_digit(Block& block, std::uint32_t wanted) const {
  Crc32ByteChange changes[8];
  const std::size_t n = crc32_byte_changes(block.crc32, wanted, block.bytes, changes, 8);
  for (std::size_t c = 0; c < n; ++c) {
    std::string_view rest = kept_;
    std::uint64_t at = 0;  // of the line's first byte in the block
    for (std::uint64_t number = block.first_line; !rest.empty(); ++number) {
      const std::string_view line = take_line(rest);
      LineBytes wanted_line = line_bytes(line);
      // The offset never falls below at, so the subtraction further down cannot wrap.
      if (changes[c].offset >= at + wanted_line.count) {
        at += wanted_line.count;
        continue;
      }
      wanted_line.bytes[changes[c].offset - at] ^= changes[c].mask;
      std::string changed(line);
      for (std::size_t i = 0; i < changed.size(); ++i) {
        const char from = line[i];
        if (hex_value(static_cast<unsigned char>(from)) == 16) continue;
        for (const char to : std::string_view(kDigits, 16)) {
          if (hex_value(static_cast<unsigned char>(to)) ==
              hex_value(static_cast<unsigned char>(from)))
            continue;
          changed[i] = to;
          const LineBytes got = line_bytes(changed);
          // The line is scanned anew for each trial, so the scanner decides whether the digit at i
          // counts as data.
          if (got.count == wanted_line.count && got.bytes == wanted_line.bytes) {
            block.mend_line = number;
            block.mend_column = i + 1;
            block.mend_from = from;
            block.mend_to = to;
            return true;
          }
        }
        // Put back so that each trial differs from the line in one character.
        changed[i] = from;
      }
      break;
    }
  }
  return false;
}

// A letter that looks like a digit, which ended its line's data, read as
// that digit: the whole block decoded again for each, a few dozen at most.
bool BlockChecks::mend_letter(Block& block, std::uint64_t wanted_bytes,
                              std::uint32_t wanted) const {
  static constexpr struct {
    char from;
    char to;
  } kLooks[] = {{'O', '0'}, {'o', '0'}, {'l', '1'}, {'I', '1'}, {'S', '5'}};
  // Bounds the cost, since each try decodes all the kept text.
  constexpr int kTries = 64;
  int tries = 0;
  std::string changed = kept_;
  std::string_view rest = kept_;
  for (std::uint64_t number = block.first_line; !rest.empty() && tries < kTries;
       ++number) {
    const std::string_view line = take_line(rest);
    // changed keeps the length of kept_, so a position in one holds in the other.
    const auto start = static_cast<std::size_t>(line.data() - kept_.data());
    for (std::size_t i = 0; i < line.size() && tries < kTries; ++i) {
      for (const auto& look : kLooks) {
        if (line[i] != look.from) continue;
        ++tries;
        changed[start + i] = look.to;
        const Decoded got = decode(changed);
        changed[start + i] = look.from;
        if (got.bytes == wanted_bytes && got.crc == wanted) {
          block.mend_line = number;
          block.mend_column = i + 1;
          block.mend_from = look.from;
          block.mend_to = look.to;
          return true;
        }
      }
    }
  }
  return false;
}

// Runs last in block(), as it clears the count, CRC and text that the comparison and the mend
// read.
void BlockChecks::next_block(std::uint64_t line) {
  after_block_line_ = true;
  first_line_ = line + 1;
  prefix_crc_ = sink_.crc();
  sink_.start_block();
  kept_.clear();
  kept_whole_ = true;
}

}  // namespace hexloom
