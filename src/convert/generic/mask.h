// The mask kernel: the scanner's rules as operations on bit masks over whole
// lines, written once over each instruction set's classify_block().
// Included inside the set's namespace (see generic/canonical.h), after
// generic/block.h, generic/nibbles.h and the set's classify_block().
//
// The kernels take the raw block, so they own the dropping of carriage
// returns in it: here, a CR before the line feed shortens the line, one next
// to white space reads as white space, and only the others are dropped.
#pragma once

// A line's bytes as bit masks, bit i of word i / 64 standing for byte i;
// W words in all.  Short lines take one word, which the compiler keeps in
// registers, longer ones up to kMaskReadable / 64.
template <int W>
struct Mask {
  std::uint64_t w[W] = {};

  friend Mask operator&(const Mask& a, const Mask& b) {
    Mask r;
    for (int i = 0; i < W; ++i) r.w[i] = a.w[i] & b.w[i];
    return r;
  }
  friend Mask operator|(const Mask& a, const Mask& b) {
    Mask r;
    for (int i = 0; i < W; ++i) r.w[i] = a.w[i] | b.w[i];
    return r;
  }
  friend Mask operator~(const Mask& a) {
    Mask r;
    for (int i = 0; i < W; ++i) r.w[i] = ~a.w[i];
    return r;
  }
  // Bit i of the result is bit i - k: the byte before.
  Mask later(int k) const {
    Mask r;
    for (int i = 0; i < W; ++i) r.w[i] = (w[i] << k) | (i > 0 ? w[i - 1] >> (64 - k) : 0);
    return r;
  }
  // Bit i of the result is bit i + k: the byte after.
  Mask earlier(int k) const {
    Mask r;
    for (int i = 0; i < W; ++i)
      r.w[i] = (w[i] >> k) | (i + 1 < W ? w[i + 1] << (64 - k) : 0);
    return r;
  }
  bool any() const {
    std::uint64_t r = 0;
    for (int i = 0; i < W; ++i) r |= w[i];
    return r != 0;
  }
  unsigned bit(unsigned i) const { return i < 64u * W ? test(i) : 0; }
  // Bit i, which must be below 64 * W.
  unsigned test(unsigned i) const { return (w[i / 64] >> (i % 64)) & 1; }
  // The highest set bit; there must be one.
  unsigned highest() const {
    for (int i = W - 1; i > 0; --i) {
      if (w[i] != 0) return 64 * i + 63 - static_cast<unsigned>(__builtin_clzll(w[i]));
    }
    return 63 - static_cast<unsigned>(__builtin_clzll(w[0]));
  }
  // The lowest set bit; there must be one.
  unsigned lowest() const {
    for (int i = 0; i + 1 < W; ++i) {
      if (w[i] != 0) return 64 * i + static_cast<unsigned>(__builtin_ctzll(w[i]));
    }
    return 64 * (W - 1) + static_cast<unsigned>(__builtin_ctzll(w[W - 1]));
  }
};

// The set bits of a mask, lowest first.
template <int W>
class Bits {
 public:
  explicit Bits(const Mask<W>& m) : m_(m), cur_(m.w[0]) {}
  // The next set bit, or 64 * W.
  unsigned next() {
    while (cur_ == 0) {
      if (++word_ == W) return 64 * W;
      cur_ = m_.w[word_];
    }
    const unsigned at = 64 * word_ + static_cast<unsigned>(__builtin_ctzll(cur_));
    cur_ &= cur_ - 1;
    return at;
  }

 private:
  const Mask<W>& m_;
  int word_ = 0;
  std::uint64_t cur_;
};

// Bit i set where bytes i - 8 to i are all in m: nine in a row.
template <int W>
inline Mask<W> runs_of_nine(const Mask<W>& m) {
  const Mask<W> two = m & m.later(1);
  const Mask<W> four = two & two.later(2);
  return four & four.later(4) & m.later(8);
}

// The bits of word i that stand for bytes below byte n.
inline std::uint64_t word_below(std::size_t n, int i) {
  const std::size_t start = 64 * static_cast<std::size_t>(i);
  if (n <= start) return 0;
  return n - start >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - start)) - 1;
}

// The bits below bit n.
template <int W>
Mask<W> below(unsigned n) {
  Mask<W> r;
  for (int i = 0; i < W; ++i) r.w[i] = word_below(n, i);
  return r;
}

// a + b as one number of 64 * W bits.
template <int W>
Mask<W> plus(const Mask<W>& a, const Mask<W>& b) {
  Mask<W> r;
  std::uint64_t carry = 0;
  for (int i = 0; i < W; ++i) {
    const std::uint64_t sum = a.w[i] + b.w[i];
    r.w[i] = sum + carry;
    carry = static_cast<std::uint64_t>(sum < a.w[i]) |
            static_cast<std::uint64_t>(r.w[i] < sum);
  }
  return r;
}

// Emits the field whose digits run from first to last, nine or more of
// them, splitting it where its value passes 32 bits as the scanner does.
// Returns false if the split leaves a case the masks cannot follow.
inline bool emit_long_field(const unsigned char* text, unsigned first, unsigned last,
                            unsigned minus, std::uint8_t* out, unsigned& fields) {
  unsigned from = first;
  for (;;) {
    unsigned significant = from;
    while (significant <= last && text[significant] == '0') ++significant;
    if (last + 1 < significant + 9) {
      // At most eight digits after the leading zeros: no overflow.
      if (from == last && from != first && (text[from + 1] | 0x20) == 'x') {
        return false;  // a new field "0" whose x the masks took for junk
      }
      unsigned value = kNibble.value[text[last]];
      if (from < last) value += 16 * kNibble.value[text[last - 1]];
      out[fields++] = static_cast<std::uint8_t>((value ^ (0u - minus)) + minus);
      return true;
    }
    // The ninth significant digit overflows: the field ends with it.
    out[fields++] = minus != 0 ? 0x00 : 0xFF;
    from = significant + 9;
    minus = 0;
    if (fields == kMaxFields || from > last) return true;
  }
}

inline constexpr int kDeclined = -2;

// The end of the line, or a NUL, which ends it as well.
inline bool line_ends_at(const char* line, std::size_t size, unsigned i) {
  return i >= size || line[i] == '\0';
}

// Decodes one line of size bytes (no line feed, no carriage return in it)
// from the classes of its first W blocks.  Returns the count of its byte
// group (-1..16), with the bytes in out, or kDeclined for lines with 0x0x
// chains, and the odd split that would need the scanner's own reading.
template <int W>
int decode_line(const BlockClasses* blocks, const char* line, std::size_t size,
                std::uint8_t* out) {
  Mask<W> digit, x, zero, sign, minus, other;
  for (int i = 0; i < W; ++i) {
    digit.w[i] = blocks[i].digit;
    x.w[i] = blocks[i].x;
    zero.w[i] = blocks[i].zero;
    sign.w[i] = blocks[i].sign;
    minus.w[i] = blocks[i].minus;
    other.w[i] = blocks[i].other;
  }
  // What lies past the line is not looked at.
  const Mask<W> in_line = below<W>(static_cast<unsigned>(size));
  digit = digit & in_line;
  x = x & in_line;
  zero = zero & in_line;
  sign = sign & in_line;

  const Mask<W> first = digit & ~digit.later(1);
  const Mask<W> last = digit & ~digit.earlier(1);
  // An x right after a field's lone first digit 0 belongs to the field.
  const Mask<W> prefix_x = x & (zero & first & last).later(1);
  if ((prefix_x & prefix_x.later(2)).any()) return kDeclined;

  const Mask<W> starts = first & ~prefix_x.later(1);
  const Mask<W> ends = (last & ~prefix_x.earlier(1)) | (prefix_x & ~digit.earlier(1));
  const Mask<W> lone_sign = sign & ~digit.earlier(1);
  const unsigned stop = (other | (x & ~prefix_x) | lone_sign | ~in_line).lowest();
  const Mask<W> negative = (minus & in_line).later(1);

  // Each field gives the two digits that end it, negated where a minus leads
  // it; a field's start bit added to its run carries out just past its end.
  const Mask<W> body = digit | prefix_x;
  const Mask<W> negated = (plus(body, starts & negative) & ~body).earlier(1);
  const Mask<W> picked = ends & below<W>(stop);
  // Fields of nine digits or more, which may overflow.
  const Mask<W> long_ends = picked & runs_of_nine(digit);
  unsigned fields = 0;
  Bits<W> at(picked);
  if (!long_ends.any()) {
    // As in most lines: every field gives the two digits that end it.
    for (unsigned e = at.next(); fields < kMaxFields && e < 64u * W; e = at.next())
      out[fields++] = negate_if(blocks[e / 64].pair[e % 64], negated.test(e));
  } else {
    const auto* text = reinterpret_cast<const unsigned char*>(line);
    for (unsigned e = at.next(); fields < kMaxFields && e < 64u * W; e = at.next()) {
      if (long_ends.test(e) == 0) {
        out[fields++] = negate_if(blocks[e / 64].pair[e % 64], negated.test(e));
        continue;
      }
      const unsigned s = (starts & below<W>(e + 1)).highest();
      // The digits that give the value: after "0x", or the whole run.
      const unsigned from = s + 2 * prefix_x.bit(s + 1);
      if (!emit_long_field(text, from, e, negative.test(s), out, fields))
        return kDeclined;
    }
  }
  if (fields > 0) return static_cast<int>(fields);
  // No field: the end of the line or a NUL (or a sign right before either)
  // gives -1.
  return line_ends_at(line, size, stop) ||
                 (lone_sign.bit(stop) != 0 && line_ends_at(line, size, stop + 1))
             ? -1
             : 0;
}

inline constexpr int kLineBlocks = static_cast<int>(kMaskReadable / 64);

// Classifies block b of the line at line, carrying the last digit of the
// block before into its first pair.
inline void classify_line_block(const char* line, int b, BlockClasses* blocks) {
  classify_block(line + 64 * b, blocks[b]);
  if (b > 0) {
    const unsigned before = blocks[b - 1].pair[63] & 15;
    blocks[b].pair[0] = static_cast<std::uint8_t>(blocks[b].pair[0] | before << 4);
  }
}

inline int decode_classified(const BlockClasses* blocks, const char* line,
                             std::size_t size, std::uint8_t* out) {
  switch (size / 64) {
    case 0:
      return decode_line<1>(blocks, line, size, out);
    case 1:
      return decode_line<2>(blocks, line, size, out);
    case 2:
      return decode_line<3>(blocks, line, size, out);
    default:
      return decode_line<4>(blocks, line, size, out);
  }
}

// Copies [from, from + size) to to, eight bytes at a time: up to seven more
// are read and written.
inline void copy_run(char* to, const char* from, std::size_t size) {
  for (std::size_t i = 0; i < size; i += 8) std::memcpy(to + i, from + i, 8);
}

// Copies the line without its carriage returns to packed; returns its size.
inline std::size_t drop_crs(const char* line, std::size_t size,
                            const BlockClasses* blocks, char* packed) {
  std::size_t kept = 0;
  std::size_t from = 0;
  for (int b = 0; 64 * static_cast<std::size_t>(b) < size; ++b) {
    for (std::uint64_t crs = blocks[b].cr; crs != 0; crs &= crs - 1) {
      const std::size_t cr =
          64 * static_cast<std::size_t>(b) + static_cast<unsigned>(__builtin_ctzll(crs));
      if (cr >= size) break;
      copy_run(packed + kept, line + from, cr - from);
      kept += cr - from;
      from = cr + 1;
    }
  }
  copy_run(packed + kept, line + from, size - from);
  return kept + size - from;
}

// Whether the line has a CR that joins what stands on either side of it.
// The classes take a CR for white space, and so may the masks: one next to
// other white space, or at the line's start, reads the same either way.
inline bool has_joining_cr(const BlockClasses* blocks, int used, std::size_t size) {
  std::uint64_t inner = 0;
  for (int b = 0; b < used; ++b) inner |= blocks[b].cr & word_below(size, b);
  if (inner == 0) return false;
  std::uint64_t joining = 0;
  std::uint64_t space_before = 1;  // the line's start
  for (int b = 0; b < used; ++b) {
    const BlockClasses& k = blocks[b];
    const std::uint64_t space = ~(k.digit | k.x | k.sign | k.other | k.cr);
    const std::uint64_t next_space =
        b + 1 < used ? ~(blocks[b + 1].digit | blocks[b + 1].x | blocks[b + 1].sign |
                         blocks[b + 1].other | blocks[b + 1].cr)
                     : 0;
    const std::uint64_t beside =
        (space << 1 | space_before) | (space >> 1 | next_space << 63);
    joining |= k.cr & ~beside & word_below(size, b);
    space_before = space >> 63;
  }
  return joining != 0;
}

MaskResult mask(const char*& text, const char* end, std::uint8_t* out, std::size_t room,
                std::size_t max_lines) {
  BlockClasses blocks[kLineBlocks];
  // A line without its CRs, and room for what copy_run writes past it.
  alignas(32) char packed[kMaskReadable + 8];
  std::size_t written = 0;
  const char* p = text;
  MaskStop stop = MaskStop::limit;
  for (std::size_t lines = 0; lines < max_lines && room - written >= kMaxFields;
       ++lines) {
    // The line's blocks, up to the one with its line feed.
    int used = 0;
    std::uint64_t lf = 0;
    while (lf == 0 && used < kLineBlocks) {
      classify_line_block(p, used, blocks);
      lf = blocks[used++].lf;
    }
    const auto available = static_cast<std::size_t>(end - p);
    if (lf == 0) {
      stop = available > kMaskLineMax ? MaskStop::too_long : MaskStop::not_whole;
      break;
    }
    const std::size_t newline = 64 * static_cast<std::size_t>(used - 1) +
                                static_cast<unsigned>(__builtin_ctzll(lf));
    if (newline >= available) {
      stop = MaskStop::not_whole;
      break;
    }
    // A CR right before the line feed only shortens the line.
    std::size_t size = newline;
    if (size > 0 && p[size - 1] == '\r') --size;
    const char* line = p;
    if (has_joining_cr(blocks, used, size)) {
      // Dropped from a copy, which is classified anew.
      size = drop_crs(p, size, blocks, packed);
      line = packed;
      for (int b = 0; 64 * static_cast<std::size_t>(b) <= size; ++b)
        classify_line_block(packed, b, blocks);
    }
    const int count = decode_classified(blocks, line, size, out + written);
    if (count == kDeclined) {
      stop = MaskStop::declined;
      break;
    }
    if (count > 0) written += static_cast<std::size_t>(count);
    p += newline + 1;
  }
  text = p;
  return {written, stop};
}
