// The window decoder's rules that have two forms, each form against the
// other: the long runs' masks against their piece-at-a-time split, and the
// sixteen-field cap by pdep against the cap line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "base/char_class.h"
#include "base/compiler.h"
#include "convert/classes.h"
#include "convert/kernels.h"

namespace hexloom::window_rules {

#include "convert/generic/window.h"

namespace {

// pext and pdep in plain C++.
std::uint64_t extract(std::uint64_t v, std::uint64_t m) {
  std::uint64_t r = 0;
  for (int n = 0; m != 0; m &= m - 1, ++n) {
    if ((v >> std::countr_zero(m) & 1) != 0) r |= std::uint64_t{1} << n;
  }
  return r;
}
std::uint64_t deposit(std::uint64_t v, std::uint64_t m) {
  std::uint64_t r = 0;
  for (int n = 0; m != 0; m &= m - 1, ++n) {
    if ((v >> n & 1) != 0) r |= m & (0 - m);
  }
  return r;
}

// A window's masks from its text, byte i at bit i: the first 8 bytes are
// context.
struct Masks {
  std::uint64_t digit = 0, zero = 0, x = 0, minus = 0;
};
Masks masks_of(const std::string& window) {
  Masks m;
  for (std::size_t i = 0; i < window.size() && i < 64; ++i) {
    const auto c = static_cast<unsigned char>(window[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (hex_value(c) < 16) m.digit |= bit;
    if (c == '0') m.zero |= bit;
    if (c == 'x') m.x |= bit;
    if (c == '-') m.minus |= bit;
  }
  return m;
}

std::string splits_text(const RunSplits& r) {
  char text[128];
  std::snprintf(
      text, sizeof text, "ff %016llx zero %016llx low %016llx plain %016llx",
      static_cast<unsigned long long>(r.ff), static_cast<unsigned long long>(r.zero),
      static_cast<unsigned long long>(r.low), static_cast<unsigned long long>(r.plain));
  return text;
}

// Both forms of the long runs on one window of the text (context first),
// whose bytes up to take count; false where the masks do not apply.
bool both_forms_agree(const std::string& window, int take, bool& applied) {
  const Masks m = masks_of(window);
  const std::uint64_t digit = m.digit & below(take);
  const std::uint64_t nine = nine_digit_ends(digit) & kNew;
  // The bodies of the fields with a minus: each run of digits after one.
  const std::uint64_t first = digit & ~(digit << 1);
  std::uint64_t negative = 0;
  for (std::uint64_t s = first & m.minus << 1; s != 0; s &= s - 1) {
    const int at = std::countr_zero(s);
    negative |= below(at + std::countr_zero(~(digit >> at))) & ~below(at);
  }
  RunSplits by_masks;
  applied = LongRun::by_masks(nine, digit, m.zero, negative, take, by_masks);
  if (!applied) return true;
  RunSplits by_pieces = LongRun().split(nine, digit, m.zero, m.x, negative, take);
  // A last piece that is empty (a run of 18 digits) is marked plain by the
  // split too; plain only keeps a mark from a minus, which a mark that gives
  // FF or 00 has not.
  by_pieces.plain &= ~(by_pieces.ff | by_pieces.zero);
  EXPECT_EQ(splits_text(by_masks), splits_text(by_pieces)) << window << " take " << take;
  EXPECT_EQ(by_pieces.prefixes, 0u) << window;
  return splits_text(by_masks) == splits_text(by_pieces);
}

TEST(WindowRulesTest, LongRunMasksAgreeWithTheSplit) {
  struct Case {
    const char* window;
    bool masks;  // whether the masks apply
  };
  const Case cases[] = {
      {"\n\n\n\n\n\n\n\n123456789A", true},
      {"\n\n\n\n\n\n\n\n123456789AB 1", true},
      {"\n\n\n\n\n\n\n\n-123456789ABCDEF12 33", true},
      {"\n\n\n\n\n\n\n\n123456789ABCDEF123 -123456789A", true},
      {"\n\n\n\n\n\n\n\n 12345678 123456789 1234567891", true},
      {"\n\n\n\n\n\n\n\n0123456789", false},                    // a leading zero
      {"\n\n\n\n\n\n\n\n1234567890A", false},                   // a piece starting with 0
      {"\n\n\n\n\n\n\n\n123456789ABCDEF1234567890ABC", false},  // 27 digits
      {"\n\n\n\n\n\n\n\n 11 22 123456789ABCDEF123456789ABCDEF123456789ABCDEF12345",
       false},
  };
  for (const Case& c : cases) {
    bool applied = false;
    // A window takes at most its 64 bytes.
    const int take = std::min(static_cast<int>(std::strlen(c.window)) + 1, 64);
    both_forms_agree(c.window, take, applied);
    EXPECT_EQ(applied, c.masks) << c.window;
  }
  // Random windows rich in long runs, zeros, minus signs and x's.
  std::mt19937_64 random(7);
  int applied_count = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string window(kContext, '\n');
    while (window.size() < 64) {
      const unsigned pick = random() % 20;
      if (pick < 14) {
        window += "123456789abcdef"[random() % 15];
      } else if (pick == 14) {
        window += '0';
      } else if (pick == 15) {
        window += '-';
      } else if (pick == 16) {
        window += 'x';
      } else {
        window += ' ';
      }
    }
    const int take = kContext + 1 + static_cast<int>(random() % kFresh);
    bool applied = false;
    if (!both_forms_agree(window, take, applied)) break;
    applied_count += applied;
  }
  // The random windows reach the masks often enough to mean something.
  EXPECT_GT(applied_count, 5000);
}

TEST(WindowRulesTest, CapByPdepAgreesWithTheCapLineByLine) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 50000; ++round) {
    // Field ends and line starts on distinct new bytes, dense or sparse.
    const std::uint64_t density = random() % 4;
    std::uint64_t fields = random() & kNew;
    for (std::uint64_t d = 0; d < density; ++d) fields |= random() & kNew;
    std::uint64_t starts = random() & random() & random() & kNew & ~fields;
    if (round % 3 == 0) starts &= random();
    const int open = static_cast<int>(random() % (kMaxFields + 1));
    OpenLine line;
    line.next(0, below(open));
    ASSERT_EQ(line.fields(), open);
    const std::uint64_t by_events = line.cap_by_events(fields, starts, extract, deposit);
    const std::uint64_t by_lines = line.cap_by_lines(fields, starts);
    ASSERT_EQ(by_events, by_lines) << std::hex << "fields " << fields << " starts "
                                   << starts << std::dec << " open " << open;
    // And each line keeps at most what it may.
    int budget = kMaxFields - open;
    for (int i = 0; i < 64; ++i) {
      if ((starts >> i & 1) != 0) budget = kMaxFields;
      if ((by_lines >> i & 1) != 0) {
        ASSERT_GE(--budget, 0);
      }
    }
  }
}

}  // namespace
}  // namespace hexloom::window_rules
