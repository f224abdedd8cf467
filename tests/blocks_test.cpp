// hexloom-dump's block lines as the check reads them: each damage that text
// meets placed to its block, and the one changed character that mends a
// block found where there is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hexloom/hexloom.hpp"

namespace hexloom {
namespace {

namespace lib = hexloom::api;
using Report = lib::CheckReport;
using Block = Report::Block;

// A dump of five blocks and 100 bytes more: line 1 the header, 2 and 3 the
// lines thrown away, then each block's 256 lines and its block line.
constexpr std::size_t kSize = 5 * 4096 + 100;
constexpr std::size_t kFirst = 4;  // the first data line

// Counts blocks from 0 and lines from 1. A block takes 257 lines, its 256 lines of data and its
// block line, so block 1 starts at 4 + 257 = 261.
std::size_t first_line(std::size_t block) { return kFirst + block * 257; }
std::size_t block_line(std::size_t block) { return first_line(block) + 256; }

std::vector<std::string> dump_lines() {
  std::vector<std::uint8_t> bytes(kSize);
  // 7 times i alone repeats every 256 bytes, which would make all five blocks alike. The i / 300
  // term shifts the pattern, so a block that is moved or missing can be told from its neighbours.
  for (std::size_t i = 0; i < kSize; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 300);
  const std::string dump = lib::encode(bytes, "five.bin");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < dump.size();) {
    // Relies on the dump ending in a line feed: without one, find gives npos, lf + 1 wraps to 0
    // and the loop starts over.
    const std::size_t lf = dump.find('\n', at);
    lines.push_back(dump.substr(at, lf - at));
    at = lf + 1;
  }
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Takes a line number from 1 up, as reports give them, and returns a reference so that a case can
// change the line in place.
std::string& line_at(std::vector<std::string>& lines, std::size_t number) {
  return lines[number - 1];
}

struct Want {
  Block::Fault fault;
  std::uint64_t first_byte;
  std::uint64_t first_line;
  std::uint64_t last_line;
  // 0 here means that no single-character mend is expected.
  std::uint64_t mend_line = 0;  // and its column, from, to
  std::uint64_t mend_column = 0;
  char mend_from = 0;
  char mend_to = 0;
};

std::string describe(const Block& b) {
  return std::to_string(static_cast<int>(b.fault)) + " bytes " +
         std::to_string(b.first_byte) + "-" + std::to_string(b.last_byte) + " lines " +
         std::to_string(b.first_line) + "-" + std::to_string(b.last_line) + " mend " +
         std::to_string(b.mend_line) + ":" + std::to_string(b.mend_column) + " " +
         std::string(1, b.mend_from ? b.mend_from : '-') +
         std::string(1, b.mend_to ? b.mend_to : '-');
}

TEST(BlocksTest, EachDamagePlacedToItsBlock) {
  const std::vector<std::string> whole = dump_lines();
  ASSERT_EQ(whole.size(), 3 + 5 * 257 + 7 + 1);
  ASSERT_TRUE(whole[block_line(1) - 1].starts_with("# bytes 4096-8191, CRC-32 "));
  const Report good = lib::check(text_of(whole));
  EXPECT_EQ(good.blocks, 5u);
  EXPECT_TRUE(good.bad_blocks.empty());
  EXPECT_EQ(good.verdict, Report::Verdict::whole);

  struct Case {
    std::string what;
    std::vector<std::string> lines;
    std::vector<Want> want;
  };
  std::vector<Case> cases;
  // Each change works on a fresh copy of the whole dump, so damages never add up from case to
  // case.
  const auto damaged = [&](std::string what, auto change, std::vector<Want> want) {
    std::vector<std::string> lines = whole;
    change(lines);
    cases.push_back({std::move(what), std::move(lines), std::move(want)});
  };
  using F = Block::Fault;
  // Line 10 of block 1: "XX XX ..." with its third number's first digit at
  // column 7.
  const std::size_t l = first_line(1) + 9;
  // The replacement always differs from the digit there. Here byte 4242 is 0C, so its 0 becomes 8,
  // and the mend expected is the way back, from 8 to 0.
  damaged("a digit changed",
          [&](auto& lines) {
            line_at(lines, l)[6] = line_at(lines, l)[6] == '8' ? 'B' : '8';
          },
          {{F::damaged, 4096, first_line(1), block_line(1) - 1, l, 7,
            whole[l - 1][6] == '8' ? 'B' : '8', whole[l - 1][6]}});
  damaged("a zero read as the letter O",
          [&](auto& lines) {
            std::string& line = line_at(lines, first_line(3) + 2);
            line[line.find('0')] = 'O';
          },
          {{F::damaged, 3 * 4096, first_line(3), block_line(3) - 1, first_line(3) + 2,
            whole[first_line(3) + 1].find('0') + 1, 'O', '0'}});
  // Index first_line(2) + 5 is the block's seventh line. With 255 lines left, the block line moves
  // up by one and the data ends at block_line(2) - 2.
  damaged("a line deleted",
          [&](auto& lines) {
            lines.erase(lines.begin() + static_cast<long>(first_line(2) + 5));
          },
          {{F::damaged, 2 * 4096, first_line(2), block_line(2) - 2}});
  damaged("a line doubled",
          [&](auto& lines) {
            lines.insert(lines.begin() + static_cast<long>(first_line(0)),
                         lines[first_line(0)]);
          },
          {{F::damaged, 0, first_line(0), block_line(0)}});
  damaged("two lines swapped",
          [&](auto& lines) {
            std::swap(line_at(lines, first_line(4)), line_at(lines, first_line(4) + 1));
          },
          {{F::damaged, 4 * 4096, first_line(4), block_line(4) - 1}});
  // The block goes together with its block line, so block 3 moves up into its place. The gap is
  // expected at the line where block 3's block line now stands.
  damaged("one part missing",
          [&](auto& lines) {
            lines.erase(lines.begin() + static_cast<long>(first_line(2) - 1),
                        lines.begin() + static_cast<long>(block_line(2)));
          },
          {{F::missing, 2 * 4096, block_line(2), block_line(2)}});
  damaged("parts in the wrong order",
          [&](auto& lines) {
            std::rotate(lines.begin() + static_cast<long>(first_line(1) - 1),
                        lines.begin() + static_cast<long>(first_line(2) - 1),
                        lines.begin() + static_cast<long>(block_line(2)));
          },
          // Block 2 stands where block 1 was: 1's bytes are missing before it,
          // and 1 comes after 2.
          {{F::missing, 4096, block_line(1), block_line(1)},
           {F::out_of_order, 4096, first_line(2), block_line(2) - 1}});
  // The third of the seven lines after the last block. The lines expected stop at block_line(4) +
  // 7, before the dump's last line.
  const std::size_t tail = block_line(4) + 3;
  damaged("a digit changed after the last block",
          [&](auto& lines) {
            line_at(lines, tail)[1] = line_at(lines, tail)[1] == 'A' ? 'C' : 'A';
          },
          {{F::damaged, 5 * 4096, block_line(4) + 1, block_line(4) + 7, tail, 2,
            whole[tail - 1][1] == 'A' ? 'C' : 'A', whole[tail - 1][1]}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Report r = lib::check(text_of(c.lines));
    EXPECT_EQ(r.verdict, Report::Verdict::not_whole);
    std::vector<std::string> got, want;
    for (const Block& b : r.bad_blocks) got.push_back(describe(b));
    for (const Want& w : c.want) {
      Block b;
      b.fault = w.fault;
      b.first_byte = w.first_byte;
      // The 100 bytes after the blocks start at 20480 and end at 20579; every other case concerns
      // a full block of 4096 bytes.
      b.last_byte = w.first_byte + (w.first_byte == 5 * 4096 ? 99 : 4095);
      b.first_line = w.first_line;
      b.last_line = w.last_line;
      b.mend_line = w.mend_line;
      b.mend_column = w.mend_column;
      b.mend_from = w.mend_from;
      b.mend_to = w.mend_to;
      want.push_back(describe(b));
    }
    // Compares the full lists in order, so a fault reported for an undamaged block fails the case
    // too.
    EXPECT_EQ(got, want);
    EXPECT_EQ(r.bad_block_count, c.want.size());
  }
}

}  // namespace
}  // namespace hexloom
