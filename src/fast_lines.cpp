#include "fast_lines.h"

#include <array>
#include <cstring>

#include "line_scanner.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define HEXLOOM_X86 1
#endif

namespace hexloom {

namespace {

// A canonical line: 16 fields of 2 digits and 15 blanks, then LF or CR LF.
constexpr std::size_t kFieldsBytes = 47;

// The body of a complete line at p that may be canonical, after its leading
// blanks, or nullptr; next is where the line after it starts.
inline const char* find_body(const char* p, const char* end, const char*& next) {
  while (p != end && *p == ' ') ++p;
  if (end - p <= static_cast<std::ptrdiff_t>(kFieldsBytes)) return nullptr;
  const char e = p[kFieldsBytes];
  if (e == '\n') {
    next = p + kFieldsBytes + 1;
    return p;
  }
  if (e == '\r' && end - p > static_cast<std::ptrdiff_t>(kFieldsBytes + 1) &&
      p[kFieldsBytes + 1] == '\n') {
    next = p + kFieldsBytes + 2;
    return p;
  }
  return nullptr;
}

constexpr std::array<std::uint8_t, 256> make_nibbles() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c)
    table[c] = static_cast<std::uint8_t>(hex_value(static_cast<unsigned char>(c)));
  return table;
}
constexpr std::array<std::uint8_t, 256> kNibble = make_nibbles();

std::size_t decode_portable(const char*& text, const char* end, std::uint8_t* out,
                            std::size_t max_lines) {
  std::size_t lines = 0;
  const char* p = text;
  while (lines < max_lines) {
    const char* next = nullptr;
    const char* q = find_body(p, end, next);
    if (q == nullptr) break;
    std::array<std::uint8_t, kFastLineBytes> bytes;
    unsigned bad = 0;
    for (std::size_t i = 0; i < kFastLineBytes; ++i) {
      const unsigned hi = kNibble[static_cast<unsigned char>(q[3 * i])];
      const unsigned lo = kNibble[static_cast<unsigned char>(q[3 * i + 1])];
      bad |= (hi | lo) & 0x10;
      if (i + 1 < kFastLineBytes) bad |= q[3 * i + 2] != ' ';
      bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    if (bad != 0) break;
    for (std::size_t i = 0; i < kFastLineBytes; ++i) out[i] = bytes[i];
    out += kFastLineBytes;
    ++lines;
    p = next;
  }
  text = p;
  return lines;
}

#ifdef HEXLOOM_X86

// Two bodies are decoded at once, one in each 128-bit lane.  In a lane, the
// first (hi) and second (lo) digit of field i stand at 3i and 3i+1 and the
// blank after it at 3i+2; the picks gather them from the three 16-byte
// thirds a, b and c of the body (-1 gives zero).
#define HEXLOOM_PICKS(X)                                                        \
  X(hi_a, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)           \
  X(hi_b, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1)          \
  X(hi_c, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13)          \
  X(lo_a, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)          \
  X(lo_b, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1)           \
  X(lo_c, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14)          \
  X(blank_a, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)       \
  X(blank_b, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1)       \
  X(blank_c, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, -1)        \
  /* the 15 gathered blanks, and a zero in the last lane */                     \
  X(blanks, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0)      \
  X(low_nibble, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15) \
  /* by high nibble: 1 for 0x3_, 2 for 0x4_ and 0x6_ */                         \
  X(class_hi, 0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0)                   \
  /* by low nibble: 1 for a digit 0-9, 2 for a letter A-F */                    \
  X(class_lo, 1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0)                   \
  /* letters count from 10 */                                                   \
  X(add_hi, 0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0)

struct Constants {
#define HEXLOOM_MEMBER(name, ...) __m256i name;
  HEXLOOM_PICKS(HEXLOOM_MEMBER)
#undef HEXLOOM_MEMBER
};

__attribute__((target("avx2"))) inline Constants make_constants() {
  Constants k;
  // The empty asm hides each value, so that the compiler keeps it in a
  // register or on the stack instead of making it anew for every line.
#define HEXLOOM_MAKE(name, ...)                                     \
  k.name = _mm256_broadcastsi128_si256(_mm_setr_epi8(__VA_ARGS__)); \
  __asm__("" : "+x"(k.name));
  HEXLOOM_PICKS(HEXLOOM_MAKE)
#undef HEXLOOM_MAKE
  return k;
}

// Nibble values of x; class is zero where a byte is not a hex digit.
__attribute__((target("avx2"))) inline __m256i nibbles(__m256i x, const Constants& k,
                                                       __m256i& digit_class) {
  const __m256i lo = _mm256_and_si256(x, k.low_nibble);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), k.low_nibble);
  digit_class = _mm256_and_si256(_mm256_shuffle_epi8(k.class_hi, hi),
                                 _mm256_shuffle_epi8(k.class_lo, lo));
  return _mm256_add_epi8(lo, _mm256_shuffle_epi8(k.add_hi, hi));
}

__attribute__((target("avx2"))) inline __m256i load_pair(const char* first,
                                                         const char* second) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
}

__attribute__((target("avx2"))) inline __m256i gather(__m256i a, __m256i b, __m256i c,
                                                      __m256i pick_a, __m256i pick_b,
                                                      __m256i pick_c) {
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_shuffle_epi8(a, pick_a), _mm256_shuffle_epi8(b, pick_b)),
      _mm256_shuffle_epi8(c, pick_c));
}

// Decodes the bodies at q1 and q2 into bytes (16 from each); returns a mask
// whose low 16 bits are zero if the first is canonical, the high 16 bits if
// the second is.
__attribute__((target("avx2"))) inline unsigned decode_bodies(const char* q1,
                                                              const char* q2,
                                                              const Constants& k,
                                                              __m256i& bytes) {
  const __m256i a = load_pair(q1, q2);
  const __m256i b = load_pair(q1 + 16, q2 + 16);
  const __m256i c = load_pair(q1 + 32, q2 + 32);
  const __m256i hi = gather(a, b, c, k.hi_a, k.hi_b, k.hi_c);
  const __m256i lo = gather(a, b, c, k.lo_a, k.lo_b, k.lo_c);
  const __m256i blank_ok =
      _mm256_cmpeq_epi8(gather(a, b, c, k.blank_a, k.blank_b, k.blank_c), k.blanks);
  __m256i hi_class;
  __m256i lo_class;
  const __m256i hi_n = nibbles(hi, k, hi_class);
  const __m256i lo_n = nibbles(lo, k, lo_class);
  const __m256i ok = _mm256_min_epu8(_mm256_min_epu8(hi_class, lo_class), blank_ok);
  bytes = _mm256_or_si256(_mm256_slli_epi16(hi_n, 4), lo_n);
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(ok, _mm256_setzero_si256())));
}

__attribute__((target("avx2"))) std::size_t decode_avx2(const char*& text,
                                                        const char* end,
                                                        std::uint8_t* out,
                                                        std::size_t max_lines) {
  const Constants k = make_constants();
  std::size_t lines = 0;
  const char* p = text;
  while (lines < max_lines) {
    const char* next = nullptr;
    const char* q = find_body(p, end, next);
    if (q == nullptr) break;
    const char* after = nullptr;
    const char* q2 = lines + 2 <= max_lines ? find_body(next, end, after) : nullptr;
    __m256i bytes;
    const unsigned bad = decode_bodies(q, q2 != nullptr ? q2 : q, k, bytes);
    if (q2 != nullptr && bad == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
      out += 2 * kFastLineBytes;
      lines += 2;
      p = after;
      continue;
    }
    if ((bad & 0xFFFF) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    out += kFastLineBytes;
    ++lines;
    p = next;
  }
  text = p;
  return lines;
}

// A line's bytes as bit masks, bit i of word i / 64 standing for byte i;
// W words in all.  Short lines take one word, which the compiler keeps in
// registers, longer ones up to kGeneralReadable / 64.
template <int W>
struct Mask {
  std::array<std::uint64_t, W> w{};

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
  unsigned bit(unsigned i) const { return i < 64u * W ? (w[i / 64] >> (i % 64)) & 1 : 0; }
  // The highest set bit; there must be one.
  unsigned highest() const {
    for (int i = W - 1; i > 0; --i) {
      if (w[i] != 0) return 64 * i + 63 - static_cast<unsigned>(__builtin_clzll(w[i]));
    }
    return 63 - static_cast<unsigned>(__builtin_clzll(w[0]));
  }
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

// Byte classes of a line, 32 bytes at a time, and at each byte the value
// of the two hex digits that end there (a non-digit counts 0).  Other is
// every byte that is no digit, white space, sign or x: junk, and NUL.
template <int W>
struct Classes {
  Mask<W> digit, other, sign, minus, zero, x;
  __m256i pair[2 * W] = {};
};

// Class bits of a byte, found as the bits its high nibble allows and its low
// nibble allows: a digit 0-9 (1), a-f (2), 0 (4), x (8), minus (16), plus
// (32), blank (64), tab to CR (128).
// By high nibble, then by low nibble.
alignas(16) constexpr std::uint8_t kClassHi[16] = {
    0x80, 0, 0x70, 0x05, 0x02, 0x08, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};
alignas(16) constexpr std::uint8_t kClassLo[16] = {0x45, 0x03, 0x03, 0x03, 0x03, 0x03,
                                                   0x03, 0x01, 0x09, 0x81, 0x80, 0xA0,
                                                   0x80, 0x90, 0,    0};

template <int W>
__attribute__((target("avx2"))) inline Classes<W> classify(const char* line,
                                                           std::size_t size) {
  const __m256i low_nibble = _mm256_set1_epi8(15);
  const __m256i class_hi = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(kClassHi)));
  const __m256i class_lo = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(kClassLo)));
  const __m256i add_hi = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  const __m256i zero = _mm256_setzero_si256();
  Classes<W> k;
  __m256i previous = zero;
  // Up to the vector that holds the line's end.
  const std::size_t vectors = W == 1 ? 2 : size / 32 + 1;
  for (std::size_t v = 0; v < vectors; ++v) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 32 * v));
    const std::size_t word = v / 2;
    const unsigned shift = 32 * static_cast<unsigned>(v % 2);
#define HEXLOOM_BITS(is)                                                            \
  (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(is))) \
   << shift)
    const __m256i lo = _mm256_and_si256(c, low_nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(c, 4), low_nibble);
    const __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(class_hi, hi),
                                         _mm256_shuffle_epi8(class_lo, lo));
    const __m256i not_digit =
        _mm256_cmpeq_epi8(_mm256_and_si256(cls, _mm256_set1_epi8(0x03)), zero);
    k.digit.w[word] |= ~HEXLOOM_BITS(not_digit) & (std::uint64_t{0xFFFFFFFFu} << shift);
    k.other.w[word] |= HEXLOOM_BITS(_mm256_cmpeq_epi8(cls, zero));
    k.sign.w[word] |= ~HEXLOOM_BITS(_mm256_cmpeq_epi8(
                          _mm256_and_si256(cls, _mm256_set1_epi8(0x30)), zero)) &
                      (std::uint64_t{0xFFFFFFFFu} << shift);
    // A class bit moved to the top of each byte, where movemask takes it.
    k.minus.w[word] |= HEXLOOM_BITS(_mm256_slli_epi16(cls, 3));
    k.x.w[word] |= HEXLOOM_BITS(_mm256_slli_epi16(cls, 4));
    k.zero.w[word] |= HEXLOOM_BITS(_mm256_slli_epi16(cls, 5));
    const __m256i value = _mm256_andnot_si256(
        not_digit, _mm256_add_epi8(lo, _mm256_shuffle_epi8(add_hi, hi)));
    // The value of the byte before each: shifted in from the vector before.
    const __m256i before =
        _mm256_alignr_epi8(value, _mm256_permute2x128_si256(previous, value, 0x21), 15);
    k.pair[v] = _mm256_or_si256(value, _mm256_slli_epi16(before, 4));
    previous = value;
#undef HEXLOOM_BITS
  }
  return k;
}

// Bit i set where bytes i - 8 to i are all in m: nine in a row.
template <int W>
Mask<W> runs_of_nine(const Mask<W>& m) {
  const Mask<W> two = m & m.later(1);
  const Mask<W> four = two & two.later(2);
  return four & four.later(4) & m.later(8);
}

// The bits below bit n.
template <int W>
Mask<W> below(unsigned n) {
  Mask<W> r;
  for (int i = 0; i < W; ++i) {
    const unsigned bits = n > 64u * i ? std::min(64u, n - 64u * i) : 0;
    r.w[i] = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  }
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

// 0xFF in byte i where bit i of bits is set.
__attribute__((target("avx2"))) inline __m256i expand_bits(std::uint32_t bits) {
  const __m256i spread = _mm256_shuffle_epi8(
      _mm256_set1_epi32(static_cast<int>(bits)),
      _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                       2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
  const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select);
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
      unsigned value = kNibble[text[last]];
      if (from < last) value += 16 * kNibble[text[last - 1]];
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

// The scanner's rules as operations on whole masks.  Declines lines with 0x0x
// chains, and the odd split that would need the scanner's own reading.
template <int W>
__attribute__((target("avx2"))) int decode_general(const char* line, std::size_t size,
                                                   std::uint8_t* out) {
  Classes<W> k = classify<W>(line, size);
  // What lies past the line is not looked at.
  const Mask<W> in_line = below<W>(static_cast<unsigned>(size));
  const Mask<W> digit = k.digit & in_line;
  const Mask<W> x = k.x & in_line;
  const Mask<W> zero = k.zero & in_line;
  const Mask<W> sign = k.sign & in_line;

  const Mask<W> first = digit & ~digit.later(1);
  const Mask<W> last = digit & ~digit.earlier(1);
  // An x right after a field's lone first digit 0 belongs to the field.
  const Mask<W> prefix_x = x & (zero & first & last).later(1);
  if ((prefix_x & prefix_x.later(2)).any()) return kDeclined;

  const Mask<W> starts = first & ~prefix_x.later(1);
  const Mask<W> ends = (last & ~prefix_x.earlier(1)) | (prefix_x & ~digit.earlier(1));
  const Mask<W> lone_sign = sign & ~digit.earlier(1);
  const unsigned stop = (k.other | (x & ~prefix_x) | lone_sign | ~in_line).lowest();
  const Mask<W> negative = (k.minus & in_line).later(1);

  // Each field gives the two digits that end it, negated where a minus leads
  // it; a field's start bit added to its run carries out just past its end.
  const Mask<W> body = digit | prefix_x;
  const Mask<W> negated = (plus(body, starts & negative) & ~body).earlier(1);
  alignas(32) std::array<std::uint8_t, 64 * W> bytes;
  for (int v = 0; v < 2 * W; ++v) {
    const __m256i flip =
        expand_bits(static_cast<std::uint32_t>(negated.w[v / 2] >> (32 * (v % 2))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes.data() + 32 * v),
                       _mm256_sub_epi8(_mm256_xor_si256(k.pair[v], flip), flip));
  }
  const Mask<W> picked = ends & below<W>(stop);
  // Fields of nine digits or more, which may overflow.
  const Mask<W> long_ends = picked & runs_of_nine(digit);
  const auto* text = reinterpret_cast<const unsigned char*>(line);
  unsigned fields = 0;
  Bits<W> at(picked);
  for (unsigned e = at.next(); fields < kMaxFields && e < 64u * W; e = at.next()) {
    if (long_ends.bit(e) == 0) {
      out[fields++] = bytes[e];
      continue;
    }
    const unsigned s = (starts & below<W>(e + 1)).highest();
    // The digits that give the value: after "0x", or the whole run.
    const unsigned from = s + 2 * prefix_x.bit(s + 1);
    if (!emit_long_field(text, from, e, negative.bit(s), out, fields)) return kDeclined;
  }
  if (fields > 0) return static_cast<int>(fields);
  // No field: the end of the line or a NUL (or a sign right before either)
  // gives -1.
  const auto ends_at = [line, size](unsigned i) { return i >= size || line[i] == '\0'; };
  return ends_at(stop) || (lone_sign.bit(stop) != 0 && ends_at(stop + 1)) ? -1 : 0;
}

__attribute__((target("avx2"))) int decode_general_avx2(const char* line,
                                                        std::size_t size,
                                                        std::uint8_t* out) {
  if (size < 64) return decode_general<1>(line, size, out);
  if (size < 128) return decode_general<2>(line, size, out);
  if (size > kGeneralLineMax) return kDeclined;
  return decode_general<static_cast<int>(kGeneralReadable / 64)>(line, size, out);
}

// For each set of CRs among 8 bytes (bit i for byte i), the shuffle that
// packs the other bytes to the front.
constexpr std::array<std::uint64_t, 256> make_packs() {
  std::array<std::uint64_t, 256> table{};
  for (unsigned m = 0; m < 256; ++m) {
    std::uint64_t shuffle = 0;
    unsigned kept = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((m >> i & 1) == 0) shuffle |= std::uint64_t{i} << (8 * kept++);
    }
    for (; kept < 8; ++kept) shuffle |= std::uint64_t{0x80} << (8 * kept);
    table[m] = shuffle;
  }
  return table;
}
constexpr std::array<std::uint64_t, 256> kPacks = make_packs();

__attribute__((target("avx2"))) std::size_t decode_general_lines_avx2(
    const char*& text, const char* end, std::uint8_t* out, std::size_t room,
    std::size_t max_lines) {
  constexpr std::size_t kVectors = kGeneralReadable / 32;
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  // A line without its CRs; what follows the line in it never matters.
  alignas(32) std::array<char, 2 * kGeneralReadable> packed{};
  std::size_t written = 0;
  const char* p = text;
  for (std::size_t lines = 0; lines < max_lines && room - written >= kFastLineBytes;
       ++lines) {
    // The line feed within the readable bytes, and the CRs before it.
    std::array<std::uint32_t, kVectors> crs{};
    std::size_t size = kGeneralReadable;
    unsigned dropped = 0;
    for (std::size_t v = 0; v < kVectors; ++v) {
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * v));
      const auto lfs =
          static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, lf)));
      crs[v] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, cr)));
      if (lfs != 0) {
        size = 32 * v + static_cast<unsigned>(__builtin_ctz(lfs));
        crs[v] &= lfs - 1;  // before the line feed
        dropped += static_cast<unsigned>(__builtin_popcount(crs[v]));
        break;
      }
      dropped += static_cast<unsigned>(__builtin_popcount(crs[v]));
    }
    if (size >= kGeneralReadable || size >= static_cast<std::size_t>(end - p)) break;
    const char* line = p;
    if (dropped != 0) {
      // Eight bytes at a time; the last group may run past the line.
      std::size_t at = 0;
      for (std::size_t i = 0; i < size; i += 8) {
        const unsigned drop = crs[i / 32] >> (i % 32) & 0xFF;
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        const __m128i moved =
            _mm_shuffle_epi8(_mm_cvtsi64_si128(static_cast<long long>(word)),
                             _mm_cvtsi64_si128(static_cast<long long>(kPacks[drop])));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(packed.data() + at), moved);
        at += 8 - static_cast<unsigned>(__builtin_popcount(drop));
      }
      line = packed.data();
    }
    const int count = decode_general_avx2(line, size - dropped, out + written);
    if (count == kDeclined) break;
    if (count > 0) written += static_cast<std::size_t>(count);
    p += size + 1;
  }
  text = p;
  return written;
}

#endif

}  // namespace

Kernels portable_kernels() { return {decode_portable, nullptr, nullptr}; }

Kernels best_kernels() {
#ifdef HEXLOOM_X86
  if (__builtin_cpu_supports("avx2"))
    return {decode_avx2, decode_general_avx2, decode_general_lines_avx2};
#endif
  return portable_kernels();
}

}  // namespace hexloom
