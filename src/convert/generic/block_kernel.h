// The block kernel: many lines at once, each 64-byte block classified once
// across line ends, written once over each instruction set's
// classify_block().  Included inside the set's namespace (see
// generic/canonical.h), after generic/block.h and the set's classify_block().
//
// Every mask looks only backwards, at the byte before or a few before, so
// that a block needs nothing of the block after it: a field's end is marked
// on the byte after its last digit, and so is the stop it meets.  What a
// block leaves to the next (the bits of its last bytes, a carry) is in
// BlockCarry.
//
// A line goes back, whole, to the caller's other paths where the masks could
// be wrong: a run of nine digits or more (which may overflow), "0x0x", and a
// carriage return between two bytes that are not white space (which joins
// them, where the masks would see white space).  Elsewhere a CR, or a run of
// them, reads as the white space it stands beside.
#pragma once

struct BlockCarry {
  // The masks of the block before, for the bits that look back into it.
  std::uint64_t digit = 0;
  std::uint64_t two = 0;   // digit runs of two, ending at each byte
  std::uint64_t four = 0;  // and of four
  std::uint64_t zero_first = 0;
  std::uint64_t prefix_x = 0;
  std::uint64_t body = 0;
  std::uint64_t junk = 0;
  std::uint64_t sign = 0;
  std::uint64_t minus = 0;
  std::uint64_t cr = 0;
  std::uint64_t solid = 0;  // neither white space nor CR
  // Carries of the two additions into the next block.
  std::uint64_t dead = 0;
  std::uint64_t negated = 0;
  // The value a field that ends at the block's last byte gives.
  std::uint8_t last_pair = 0;
};

// Bit i of the result is bit i - k of the 128-bit number before:now.
inline std::uint64_t back(std::uint64_t now, std::uint64_t before, int k) {
  return now << k | before >> (64 - k);
}

// a + b + carry, with the carry out left in carry.
inline std::uint64_t add_carry(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) {
  std::uint64_t sum;
  const bool first = __builtin_add_overflow(a, b, &sum);
  const bool second = __builtin_add_overflow(sum, carry, &sum);
  carry = static_cast<std::uint64_t>(first || second);
  return sum;
}

// What the masks of one block give.
struct BlockFields {
  std::uint64_t ends;     // the byte after each field that counts
  std::uint64_t negated;  // those of them whose field has a minus
  std::uint64_t refused;  // where a line must go back
};

// A block with no x, no sign and no CR but right before a line feed, after
// a block that ends in none of them either, as most blocks of most dumps:
// no prefix, no minus, no CR that joins, and fewer masks to carry.
inline bool plain_block(const BlockClasses& k, const BlockCarry& c) {
  const std::uint64_t odd_cr = k.cr & ~(k.lf >> 1);
  const std::uint64_t carried = (c.prefix_x | c.sign | c.cr) >> 61;
  return (k.x | k.sign | odd_cr | carried | c.negated) == 0;
}

inline BlockFields plain_block_fields(const BlockClasses& k, BlockCarry& c) {
  const std::uint64_t digit = k.digit;
  const std::uint64_t first = digit & ~back(digit, c.digit, 1);
  const std::uint64_t ends = ~digit & back(digit, c.body, 1);
  const std::uint64_t not_lf = ~k.lf;
  const std::uint64_t stops = back(k.other, c.junk, 1) & not_lf;
  const std::uint64_t dead = (add_carry(not_lf, stops, c.dead) ^ not_lf) | stops;
  const std::uint64_t two = digit & back(digit, c.digit, 1);
  const std::uint64_t four = two & back(two, c.two, 2);
  const std::uint64_t nine = four & back(four, c.four, 4) & back(digit, c.digit, 8);
  c.digit = digit;
  c.two = two;
  c.four = four;
  c.zero_first = k.zero & first;
  c.prefix_x = 0;
  c.body = digit;
  c.junk = k.other;
  c.sign = 0;
  c.minus = 0;
  c.cr = k.cr;
  c.solid = digit | k.other;
  return {ends & ~dead, 0, nine};
}

inline BlockFields block_fields(const BlockClasses& k, BlockCarry& c) {
  if (plain_block(k, c)) return plain_block_fields(k, c);
  const std::uint64_t digit = k.digit;
  const std::uint64_t first = digit & ~back(digit, c.digit, 1);
  const std::uint64_t zero_first = k.zero & first;
  // An x right after a field's lone first digit 0 belongs to the field.
  const std::uint64_t prefix_x = k.x & back(zero_first, c.zero_first, 1);
  const std::uint64_t chain = prefix_x & back(prefix_x, c.prefix_x, 2);
  const std::uint64_t starts = first & ~back(prefix_x, c.prefix_x, 1);
  const std::uint64_t body = digit | prefix_x;
  const std::uint64_t ends = ~body & back(body, c.body, 1);
  // Junk, an x that is no prefix, and a sign with no digit after it stop
  // the line's data; each is marked on the byte after it.
  const std::uint64_t junk = k.other | (k.x & ~prefix_x);
  const std::uint64_t not_lf = ~k.lf;
  const std::uint64_t stops =
      (back(junk, c.junk, 1) | (~digit & back(k.sign, c.sign, 1))) & not_lf;
  // From each line's first stop to its line feed, which is included: the
  // stop's carry runs through the bits that are not line feeds.
  const std::uint64_t dead = (add_carry(not_lf, stops, c.dead) ^ not_lf) | stops;
  // A minus before a field's start: its carry runs through the field's body
  // to the byte after it.
  const std::uint64_t negative_starts = starts & back(k.minus, c.minus, 1);
  const std::uint64_t negated = add_carry(body, negative_starts, c.negated) & ~body;

  const std::uint64_t two = digit & back(digit, c.digit, 1);
  const std::uint64_t four = two & back(two, c.two, 2);
  const std::uint64_t nine = four & back(four, c.four, 4) & back(digit, c.digit, 8);
  // A run of CRs joins what stands on either side of it where neither is
  // white space; a run of three or more is taken to.
  const std::uint64_t solid = k.digit | k.x | k.sign | k.other;
  const std::uint64_t joining_cr =
      solid & back(k.cr, c.cr, 1) &
      (back(solid, c.solid, 2) |
       (back(k.cr, c.cr, 2) & (back(solid, c.solid, 3) | back(k.cr, c.cr, 3))));

  c.digit = digit;
  c.two = two;
  c.four = four;
  c.zero_first = zero_first;
  c.prefix_x = prefix_x;
  c.body = body;
  c.junk = junk;
  c.sign = k.sign;
  c.minus = k.minus;
  c.cr = k.cr;
  c.solid = solid;
  const std::uint64_t counted = ends & ~dead;
  return {counted, negated & counted, chain | nine | joining_cr};
}

// Clears the bits of mask past its first keep.
inline std::uint64_t first_bits(std::uint64_t mask, int keep) {
  std::uint64_t rest = mask;
  for (int i = 0; i < keep && rest != 0; ++i) rest &= rest - 1;
  return mask & ~rest;
}

// Writes the byte of each field in ends, from the classes of its block;
// writes up to 40 bytes in all.  last_pair is what a field that ends at the
// block before's last byte gives.
inline std::size_t emit_fields(const BlockClasses& k, unsigned last_pair,
                               std::uint64_t ends, std::uint64_t negated,
                               std::uint8_t* out) {
  std::size_t n = 0;
  if ((ends & 1) != 0) out[n++] = negate_if(last_pair, negated & 1);
  // A field ends at the byte before its mark.
  const std::uint64_t at = ends >> 1;
  const std::uint64_t minus = negated >> 1;
  if (minus == 0) {
    // Eight bytes at a time, each eight moved together.
    for (int g = 0; g < 8; ++g) {
      const unsigned m = static_cast<unsigned>(at >> 8 * g) & 0xFF;
      compact8(k.pair + 8 * g, kCompactIndex.at[m], out + n);
      n += static_cast<std::size_t>(__builtin_popcount(m));
    }
  } else {
    for (std::uint64_t a = at; a != 0; a &= a - 1) {
      const unsigned e = static_cast<unsigned>(__builtin_ctzll(a));
      out[n++] = negate_if(k.pair[e], (minus >> e) & 1);
    }
  }
  return n;
}

// Clears the fields of the line in mask past its sixteenth, the line having
// had fields_before in the blocks before.
inline std::uint64_t cap_line(std::uint64_t ends, std::uint64_t line, int fields_before) {
  const std::uint64_t mine = ends & line;
  if (fields_before + __builtin_popcountll(mine) <= kMaxFields) return ends;
  return ends & ~(mine & ~first_bits(mine, kMaxFields - fields_before));
}

// What one block writes past the bytes before it: at most 32 fields, no two
// of their marks being next to each other, and compact8's 8 bytes at the
// last of them.
inline constexpr std::size_t kBlockWrite = 40;
// A line not yet whole holds at most kMaxFields of the bytes written, so that
// with kBlockRoom the room check stops no call before its first line.
static_assert(kBlockRoom >= kMaxFields + kBlockWrite);

MaskResult block(const char*& text, const char* end, std::uint8_t* out, std::size_t room,
                 std::size_t max_lines) {
  BlockCarry carry;
  BlockClasses k;
  std::size_t written = 0;
  // The line that is not yet whole: where it starts, in the text and in out,
  // its length so far and its fields.
  const char* line = text;
  std::size_t line_out = 0;
  std::size_t line_length = 0;
  int line_fields = 0;
  std::size_t lines = 0;
  MaskStop stop = MaskStop::limit;
  for (const char* p = text;; p += 64) {
    if (p >= end) {
      stop = MaskStop::not_whole;
      break;
    }
    if (room - written < kBlockWrite) break;
    classify_block(p, k);
    const unsigned last_pair = carry.last_pair;
    k.pair[0] = static_cast<std::uint8_t>(k.pair[0] | (last_pair & 15u) << 4);
    BlockFields f = block_fields(k, carry);
    carry.last_pair = k.pair[63];

    // Where this block's lines end: the line feeds in the text, and before
    // the first line that must go back.
    const auto available = static_cast<std::size_t>(end - p);
    const std::uint64_t in_text =
        available >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << available) - 1;
    std::uint64_t lf = k.lf & in_text;
    bool ends_here = available <= 64;
    MaskStop why = MaskStop::not_whole;
    const std::uint64_t refused = f.refused & in_text;
    if (refused != 0) {
      lf &= (refused & -refused) - 1;
      ends_here = true;
      why = MaskStop::declined;
    }
    // Each line's fields past its sixteenth are not counted.  The line
    // carried in comes first; a line of 32 bytes or less cannot have more
    // than sixteen, and most lines after it are checked at once: every byte
    // within 32 of a line feed before it.
    const std::uint64_t first_line = lf != 0 ? lf ^ (lf - 1) : ~std::uint64_t{0};
    f.ends = cap_line(f.ends, first_line, line_fields);
    std::uint64_t near_lf = lf << 1;
    near_lf |= near_lf << 1;
    near_lf |= near_lf << 2;
    near_lf |= near_lf << 4;
    near_lf |= near_lf << 8;
    near_lf |= near_lf << 16;
    if ((~near_lf & ~first_line) != 0) {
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
    written += emit_fields(k, last_pair, f.ends, f.negated & f.ends, out + written);
    if (lf != 0) {
      const unsigned last = 63 - static_cast<unsigned>(__builtin_clzll(lf));
      line = p + last + 1;
      line_out = written - static_cast<std::size_t>(__builtin_popcountll(f.ends & rest));
      line_length = 63 - last;
    } else {
      line_length += 64;
    }
    if (line_length > kBlockLineMax) {
      stop = MaskStop::too_long;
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
