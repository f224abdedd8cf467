// The block kernel: many lines at once, each 64-byte block classified once
// across line ends, written once over each instruction set's
// classify_block(), compact8() and emit_fields().  Included inside the set's
// namespace (see generic/canonical.h), after generic/block.h and the set's
// functions.
//
// Every mask looks only backwards, at the byte before or a few before, so
// that a block needs nothing of the block after it: a field's end is marked
// on the byte after its last digit, and so is the stop it meets.  What a
// block leaves to the next (the bits of its last bytes, a carry) is in
// BlockCarry.
//
// It takes every line of up to kBlockLineMax bytes but one:
// - a run of digits longer than a number holds is split where the scanner
//   splits it (split_long_runs);
// - a carriage return that joins what stands on either side of it is
//   dropped: the block is built anew without its CRs (compact_block).
//   Elsewhere a CR, or a run of them, reads as the white space beside it;
// - in "0x0x" only the first x is a prefix.
// The one it declines: a run split so that its last piece is a lone 0 with
// an x after it, which the scanner takes for a new prefix.
#pragma once

// Included before the namespace is opened, so these only say what is used.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "char_class.h"
#include "convert/kernels.h"

// A digit run that split_long_runs follows into the next block.
struct LongRun {
  bool active = false;
  bool split = false;     // the piece going on is not its field's first
  bool negative = false;  // its field has a minus
  int significant = 0;    // digits of the piece going on, past its leading zeros
  int piece_from = 0;     // where that piece began, from the block's start
};

struct BlockCarry {
  // The masks of the block before, for the bits that look back into it.
  std::uint64_t digit = 0;
  std::uint64_t nonzero = 0;  // digits but 0
  std::uint64_t zero_first = 0;
  std::uint64_t prefix_candidate = 0;
  std::uint64_t prefix_x = 0;
  std::uint64_t body = 0;
  std::uint64_t junk = 0;
  std::uint64_t sign = 0;
  std::uint64_t minus = 0;
  std::uint64_t cr = 0;
  std::uint64_t solid = 0;  // neither white space nor CR
  std::uint64_t two = 0;    // digit runs of two, ending at each byte
  std::uint64_t four = 0;   // and of four
  // Carries of the two additions into the next block.
  std::uint64_t dead = 0;
  std::uint64_t negated = 0;
  // The low nibble of the block's last byte, and the byte that a field
  // ending there gives (not the same where a long run was split there).
  unsigned last_nibble = 0;
  unsigned last_pair = 0;
};

// What splitting long runs carries from one block to the next.
struct SplitCarry {
  LongRun run;
  // A piece ended at the block's last digit: its mark is the next block's
  // first bit.
  std::uint64_t split_at_start = 0;
};

// Bit i of the result is bit i - k of the 128-bit number before:now, so the
// byte k before each; k is 1 to 8.  back(0b0110, 1 << 63, 1) == 0b1101.
inline std::uint64_t back(std::uint64_t now, std::uint64_t before, int k) {
  return now << k | before >> (64 - k);
}

// a + b + carry, with the carry out left in carry: additions over the whole
// text, one block of 64 bits at a time.
inline std::uint64_t add_carry(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) {
  std::uint64_t sum;
  const bool first = __builtin_add_overflow(a, b, &sum);
  const bool second = __builtin_add_overflow(sum, carry, &sum);
  carry = static_cast<std::uint64_t>(first || second);
  return sum;
}

// Bits 0 to n - 1, n from 0 to 64.
inline std::uint64_t below(int n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// What the masks of one block give.
struct BlockFields {
  std::uint64_t ends;      // the byte after each field that counts
  std::uint64_t negated;   // those of them whose field has a minus
  std::uint64_t negative;  // the bodies of fields with a minus
  std::uint64_t nine;      // where nine digits in a row end
  std::uint64_t dead;      // from each line's stop to its line feed
};

// A block with no x and no sign, after a block that ends in neither, as
// most blocks of most dumps: no prefix and no minus, so fewer masks.  A CR
// here reads as white space: where it would join, the block was rebuilt
// without it.
inline bool plain_block(const BlockClasses& k, const BlockCarry& c) {
  // The last three bits are all that any look-back reaches.
  const std::uint64_t carried = (c.prefix_candidate | c.sign) >> 61;
  return (k.x | k.sign | carried | c.negated) == 0;
}

template <bool kPlain>
inline BlockFields block_fields(const BlockClasses& k, BlockCarry& c) {
  const std::uint64_t digit = k.digit;
  // The first digit of each run: digit 0b01110 gives 0b00010.
  const std::uint64_t first = digit & ~back(digit, c.digit, 1);
  const std::uint64_t zero_first = k.zero & first;
  const std::uint64_t not_lf = ~k.lf;
  std::uint64_t prefix_candidate = 0;
  std::uint64_t prefix_x = 0;
  std::uint64_t body = digit;
  std::uint64_t junk = k.other;
  std::uint64_t stops = back(k.other, c.junk, 1);
  std::uint64_t negated = 0;
  std::uint64_t negative = 0;
  if constexpr (!kPlain) {
    // An x right after a field's lone first digit 0 belongs to the field,
    // but not one two after such an x: in "0x0x" the second 0 goes on with
    // the field, and its x is junk.
    prefix_candidate = k.x & back(zero_first, c.zero_first, 1);
    prefix_x = prefix_candidate & ~back(prefix_candidate, c.prefix_candidate, 2);
    body = digit | prefix_x;
    // Junk, an x that is no prefix, and a sign with no digit after it stop
    // the line's data; each is marked on the byte after it.
    junk = k.other | (k.x & ~prefix_x);
    stops = back(junk, c.junk, 1) | (~digit & back(k.sign, c.sign, 1));
    // A minus before a field's start: the added bit carries through the
    // body and stops just past it.  Body 0b0111 with its start at bit 0 gives
    // 0b1000: the mark, and the bits that changed are the field.
    const std::uint64_t starts = first & ~back(prefix_x, c.prefix_x, 1);
    const std::uint64_t negative_starts = starts & back(k.minus, c.minus, 1);
    const std::uint64_t sum = add_carry(body, negative_starts, c.negated);
    negated = sum & ~body;
    negative = (sum ^ body) & body;
  }
  // From each line's first stop to its line feed, which is included: the
  // stop's bit added to the bits that are no line feeds carries up to the
  // line feed.  not_lf 0b0111_1110, stops 0b0000_0100: the sum 0b1000_0010
  // differs from not_lf in bits 2 to 7, the rest of the line.
  stops &= not_lf;
  const std::uint64_t dead = (add_carry(not_lf, stops, c.dead) ^ not_lf) | stops;
  // A field ends where its body does: on the byte after.
  const std::uint64_t ends = ~body & back(body, c.body, 1);
  // Runs of nine digits, built from runs of two and four.
  const std::uint64_t two = digit & back(digit, c.digit, 1);
  const std::uint64_t four = two & back(two, c.two, 2);
  const std::uint64_t nine = four & back(four, c.four, 4) & back(digit, c.digit, 8);

  c.digit = digit;
  c.nonzero = digit & ~k.zero;
  c.zero_first = zero_first;
  c.prefix_candidate = prefix_candidate;
  c.prefix_x = prefix_x;
  c.body = body;
  c.junk = junk;
  c.sign = k.sign;
  c.minus = k.minus;
  c.cr = k.cr;
  c.solid = digit | k.x | k.sign | k.other;
  c.two = two;
  c.four = four;
  const std::uint64_t counted = ends & ~dead;
  return {counted, negated & counted, negative, nine, dead};
}

// Whether a CR of the block joins what stands on either side of it, where
// neither is white space ("4\r1" is 41), or may: a run of three or more.
// A run at the block's end is looked at with the byte after it, which the
// text has if the block is not its last.
inline bool may_join(const BlockClasses& k, const BlockCarry& c, const char* p,
                     const char* end) {
  const std::uint64_t solid = k.digit | k.x | k.sign | k.other;
  const std::uint64_t joining =
      solid & back(k.cr, c.cr, 1) &
      (back(solid, c.solid, 2) |
       (back(k.cr, c.cr, 2) & (back(solid, c.solid, 3) | back(k.cr, c.cr, 3))));
  if (joining != 0) return true;
  if ((k.cr >> 63) == 0 || end - p <= 64) return false;
  const int run = k.cr == ~std::uint64_t{0} ? 64 : __builtin_clzll(~k.cr);
  const bool solid_before =
      run < 64 ? ((solid >> (63 - run)) & 1) != 0 : (c.solid >> 63) != 0;
  const auto next = static_cast<unsigned char>(p[64]);
  return next == '\r' || (solid_before && !is_space(next));
}

// Clears the bits of mask past its first keep.
inline std::uint64_t first_bits(std::uint64_t mask, int keep) {
  std::uint64_t rest = mask;
  for (int i = 0; i < keep && rest != 0; ++i) rest &= rest - 1;
  return mask & ~rest;
}

// The bytes of word that are no CR, byte j (the one at 8j) to bit j.  The
// sum sets each byte's top bit unless the byte was zero after the xor, and
// the product gathers the top bits into the top byte without carries.
inline unsigned not_cr_bytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t t = word ^ 0x0D0D0D0D0D0D0D0D;
  const std::uint64_t nonzero = (((t & kLow7) + kLow7) | t) & ~kLow7;
  return static_cast<unsigned>((nonzero >> 7) * 0x0102040810204080 >> 56);
}

// Copies the text from p, CRs left out, into block (which has 8 bytes more
// than 64 for what compact8 writes): up to 64 bytes, eight at a time, and
// passes over the CRs after them too, so that none starts the next block.
// Reads up to 7 bytes past end.  Returns the bytes kept; taken is what was
// passed over.  Out of line: inlined, it costs the common blocks registers.
[[gnu::noinline]] inline int compact_block(const char* p, const char* end, char* block,
                                           std::size_t& taken) {
  int n = 0;
  const char* q = p;
  while (q < end) {
    std::uint64_t word;
    std::memcpy(&word, q, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const auto in_text = static_cast<int>(std::min<std::ptrdiff_t>(end - q, 8));
    unsigned keep = not_cr_bytes(word) & ((1u << in_text) - 1);
    const int kept = __builtin_popcount(keep);
    if (n + kept >= 64) {
      // The 64th byte is in this group: the group ends after it.
      keep = static_cast<unsigned>(first_bits(keep, 64 - n));
      compact8(reinterpret_cast<const std::uint8_t*>(q), kCompactIndex.at[keep],
               reinterpret_cast<std::uint8_t*>(block + n));
      n = 64;
      q += 32 - __builtin_clz(keep);
      break;
    }
    compact8(reinterpret_cast<const std::uint8_t*>(q), kCompactIndex.at[keep],
             reinterpret_cast<std::uint8_t*>(block + n));
    n += kept;
    q += in_text;
  }
  while (q < end && *q == '\r') ++q;
  std::memset(block + n, '\n', static_cast<std::size_t>(64 - n));
  taken = static_cast<std::size_t>(q - p);
  return n;
}

// Where the count-th line feed from p stands in [p, end); there is one.
inline const char* nth_lf(const char* p, const char* end, int count) {
  for (;;) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (--count == 0) return p;
    ++p;
  }
}

// What splitting the long runs adds to a block.
struct Splits {
  std::uint64_t marks = 0;    // ends of the pieces that overflowed
  std::uint64_t plain = 0;    // marks whose field has no minus: all but a run's first
  std::uint64_t refused = 0;  // where a line must go to the scanner
};

// Splits runs of digits as the scanner does: the ninth digit past a
// piece's leading zeros does not fit in 32 bits, so it ends the piece,
// which gives FF (00 with a minus), and the digits after it start the next.
// The pair at each such digit is made that byte.
class RunSplitter {
 public:
  // The block's digit, zero and x masks and its pairs, which it changes;
  // digit_before and nonzero_before are the masks of the block before, and
  // first_pair is the byte that a field ending at its last byte gives.
  // Only values go in and out, so that the kernel's masks stay in
  // registers.
  RunSplitter(std::uint64_t digit, std::uint64_t zero, std::uint64_t x,
              std::uint8_t* pair, SplitCarry& c, std::uint64_t digit_before,
              std::uint64_t nonzero_before, unsigned& first_pair)
      : digit_(digit),
        zero_(zero),
        x_(x),
        pair_(pair),
        c_(c),
        digit_before_(digit_before),
        nonzero_before_(nonzero_before),
        first_pair_(first_pair) {}

  void split(std::uint64_t nine, std::uint64_t negative) {
    const std::uint64_t digit = digit_;
    // The run at bit 0: digit 0b1011 gives 0b0011.
    const std::uint64_t lead = digit & ~(digit + 1);
    std::uint64_t todo = nine;
    if (c_.run.active) {
      LongRun run = c_.run;
      c_.run.active = false;
      if (lead == 0) {
        finish(0, run);
      } else {
        follow(0, run_end(0), run);
        todo &= ~lead;
      }
    }
    while (todo != 0) {
      const int n = __builtin_ctzll(todo);
      const std::uint64_t gaps = ~digit & below(n);
      const int a = gaps != 0 ? 64 - __builtin_clzll(gaps) : 0;
      LongRun run;
      run.negative = ((negative >> a) & 1) != 0;
      run.piece_from = a;
      if (a == 0 && (digit_before_ >> 63) != 0) {
        // The run began in the block before, with fewer than nine digits
        // there, none of them split yet.
        const int t =
            digit_before_ == ~std::uint64_t{0} ? 64 : __builtin_clzll(~digit_before_);
        const std::uint64_t there = nonzero_before_ & ~below(64 - t);
        run.significant = there != 0 ? 64 - __builtin_ctzll(there) : 0;
        run.piece_from = -t;
      }
      const int b = run_end(n);
      follow(a, b, run);
      todo &= ~below(b + 1);
    }
  }

 private:
  // The last digit of the run at n in this block.
  int run_end(int n) const {
    const std::uint64_t after = ~digit_ >> n;
    return after != 0 ? n + __builtin_ctzll(after) - 1 : 63;
  }

  void follow(int a, int b, LongRun& run) {
    const std::uint64_t nonzero = digit_ & ~zero_;
    int pos = a;
    for (;;) {
      if (run.significant == 0) {
        const std::uint64_t lead = nonzero & ~below(pos) & below(b + 1);
        if (lead == 0) break;  // zeros to the block's end
        pos = __builtin_ctzll(lead);
      }
      const int over = pos + 8 - run.significant;
      if (over > b) {
        run.significant += b - pos + 1;
        break;
      }
      pair_[over] = run.negative && !run.split ? 0x00 : 0xFF;
      mark(over + 1);
      run.split = true;
      run.significant = 0;
      run.piece_from = over + 1;
      pos = over + 1;
      if (pos > b) break;
    }
    if (b < 63) {
      finish(b + 1, run);
      return;
    }
    run.active = true;
    run.piece_from -= 64;
    c_.run = run;
  }

  void mark(int at) {
    if (at == 64) {
      c_.split_at_start = 1;
      return;
    }
    s.marks |= std::uint64_t{1} << at;
    s.plain |= std::uint64_t{1} << at;
  }

  // The run ended on the byte before e: the piece that ends there is not a
  // field's first, so has no minus, and a lone digit gives only itself.  A
  // lone 0 with an x after it is where the scanner sees a new prefix.
  void finish(int e, const LongRun& run) {
    if (!run.split) return;
    s.plain |= std::uint64_t{1} << e;
    if (run.piece_from != e - 1) return;
    bool zero;
    if (e > 0) {
      pair_[e - 1] &= 0x0F;
      zero = ((zero_ >> (e - 1)) & 1) != 0;
    } else {
      first_pair_ &= 0x0F;
      zero = ((digit_before_ & ~nonzero_before_) >> 63) != 0;
    }
    if (zero && ((x_ >> e) & 1) != 0) s.refused |= std::uint64_t{1} << e;
  }

  const std::uint64_t digit_;
  const std::uint64_t zero_;
  const std::uint64_t x_;
  std::uint8_t* pair_;
  SplitCarry& c_;
  const std::uint64_t digit_before_;
  const std::uint64_t nonzero_before_;
  unsigned& first_pair_;

 public:
  Splits s;
};

// Clears the fields of the line in mask past its sixteenth, the line having
// had fields_before in the blocks before.
inline std::uint64_t cap_line(std::uint64_t ends, std::uint64_t line, int fields_before) {
  const std::uint64_t mine = ends & line;
  if (fields_before + __builtin_popcountll(mine) <= kMaxFields) return ends;
  return ends & ~(mine & ~first_bits(mine, kMaxFields - fields_before));
}

// What one block writes past the bytes before it: at most 33 fields (no two
// marks next to each other but a split's, after nine digits, and the one at
// bit 0), and what emit_fields() may write past the last.
inline constexpr std::size_t kBlockWrite = 48;
// A line not yet whole holds at most kMaxFields of the bytes written, so that
// with kBlockRoom the room check stops no call before its first line.
static_assert(kBlockRoom >= kMaxFields + kBlockWrite);

inline BlockResult block_lines(const char*& text, const char* end, std::uint8_t* out,
                               std::size_t room, std::size_t max_lines) {
  BlockCarry carry;
  SplitCarry splits;
  BlockClasses k;
  alignas(64) char compacted[64 + 8];
  std::size_t written = 0;
  // The line that is not yet whole: where it starts, in the text and in out,
  // and its fields.
  const char* line = text;
  std::size_t line_out = 0;
  int line_fields = 0;
  std::size_t lines = 0;
  BlockStop stop = BlockStop::limit;
  for (const char* p = text;;) {
    if (p >= end) {
      stop = BlockStop::not_whole;
      break;
    }
    if (room - written < kBlockWrite) break;
    classify_block(p, k);
    std::size_t taken = 64;
    int kept = 64;
    bool is_compacted = false;
    if ((k.cr & ~(k.lf >> 1)) != 0 && may_join(k, carry, p, end)) {
      kept = compact_block(p, end, compacted, taken);
      classify_block(compacted, k);
      is_compacted = true;
    }
    // The bytes of the block in the text.
    const bool last = is_compacted ? p + taken >= end : end - p <= 64;
    const std::uint64_t in_text =
        is_compacted ? below(kept)
                     : below(static_cast<int>(std::min<std::ptrdiff_t>(end - p, 64)));
    const unsigned nibble_before = carry.last_nibble;
    unsigned first_pair = carry.last_pair;
    carry.last_nibble = k.pair[63] & 15u;
    k.pair[0] = static_cast<std::uint8_t>(k.pair[0] | nibble_before << 4);
    const std::uint64_t digit_before = carry.digit;
    const std::uint64_t nonzero_before = carry.nonzero;
    BlockFields f = plain_block(k, carry) ? block_fields<true>(k, carry)
                                          : block_fields<false>(k, carry);
    std::uint64_t refused = 0;
    if ((f.nine | static_cast<std::uint64_t>(splits.run.active)) != 0) {
      // A piece that overflowed at the last byte before ends here.
      const std::uint64_t at_start = splits.split_at_start;
      splits.split_at_start = 0;
      RunSplitter splitter(k.digit, k.zero, k.x, k.pair, splits, digit_before,
                           nonzero_before, first_pair);
      splitter.split(f.nine, f.negative);
      f.ends |= (splitter.s.marks | at_start) & ~f.dead;
      f.negated &= ~(splitter.s.plain | at_start);
      refused = splitter.s.refused & ~f.dead;
    }
    carry.last_pair = k.pair[63];

    // Where this block's lines end: the line feeds in the text, and before
    // the first line that must go back.
    std::uint64_t lf = k.lf & in_text;
    bool ends_here = last;
    BlockStop why = BlockStop::not_whole;
    refused &= in_text;
    if (refused != 0) {
      lf &= (refused & -refused) - 1;
      ends_here = true;
      why = BlockStop::declined;
    }
    // Each line's fields past its sixteenth are not counted.  The line
    // carried in comes first; a line of 32 bytes or less cannot have more
    // than sixteen, and most lines after it are checked at once: every byte
    // within 32 of a line feed before it.  The smear: lf << 1 marks each
    // line's first byte, and each step doubles the bytes marked after it,
    // 0b0001 -> 0b0011 -> 0b1111 and so on to 32.
    const std::uint64_t first_line = lf != 0 ? lf ^ (lf - 1) : ~std::uint64_t{0};
    f.ends = cap_line(f.ends, first_line, line_fields);
    std::uint64_t near_lf = lf << 1;
    near_lf |= near_lf << 1;
    near_lf |= near_lf << 2;
    near_lf |= near_lf << 4;
    near_lf |= near_lf << 8;
    near_lf |= near_lf << 16;
    // And none of them can have more than sixteen if they have that many
    // together.
    if ((~near_lf & ~first_line) != 0 &&
        __builtin_popcountll(f.ends & ~first_line) > kMaxFields) {
      for (std::uint64_t l = lf & (lf - 1), from = first_line; l != 0; l &= l - 1) {
        const std::uint64_t upto = (l ^ (l - 1)) & ~from;
        f.ends = cap_line(f.ends, upto, 0);
        from |= upto;
      }
    }
    lines += static_cast<std::size_t>(__builtin_popcountll(lf));
    // The bits past the last line feed: the line that goes on.
    const std::uint64_t rest =
        lf != 0 ? ~(~std::uint64_t{0} >> __builtin_clzll(lf)) : ~std::uint64_t{0};
    if (ends_here) {
      f.ends &= ~rest;
    } else {
      f.ends = cap_line(f.ends, rest, lf != 0 ? 0 : line_fields);
      // At most sixteen, now that the line is capped.
      line_fields = (lf != 0 ? 0 : line_fields) + __builtin_popcountll(f.ends & rest);
    }
    written += emit_fields(k, first_pair, f.ends, f.negated & f.ends, out + written);
    if (lf != 0) {
      const int last_lf = 63 - __builtin_clzll(lf);
      // A compacted block keeps every line feed.
      line = (is_compacted ? nth_lf(p, end, __builtin_popcountll(lf)) : p + last_lf) + 1;
      line_out = written - static_cast<std::size_t>(__builtin_popcountll(f.ends & rest));
    }
    p += taken;
    if (static_cast<std::size_t>(p - line) > kBlockLineMax) {
      stop = BlockStop::too_long;
      break;
    }
    if (ends_here) {
      stop = why;
      break;
    }
    if (lines >= max_lines) break;
  }
  text = line;
  return {line_out, stop};
}

// A set with a faster loop of its own for some blocks defines block()
// itself, over block_lines() for the rest.
#ifndef HEXLOOM_SET_DEFINES_BLOCK
BlockResult block(const char*& text, const char* end, std::uint8_t* out, std::size_t room,
                  std::size_t max_lines) {
  return block_lines(text, end, out, room, max_lines);
}
#endif

void classify(const char* block, BlockMasks& masks) {
  BlockClasses k;
  classify_block(block, k);
  masks = {k.digit, k.zero, k.x, k.sign, k.minus, k.other, k.lf, k.cr, {}};
  std::memcpy(masks.pair, k.pair, sizeof masks.pair);
}
