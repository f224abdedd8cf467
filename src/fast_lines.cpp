#include "fast_lines.h"

#include <array>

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

// A line's bytes as bit masks: bit i stands for byte i.
using Mask = std::uint64_t;

inline unsigned lowest_bit(Mask m) { return static_cast<unsigned>(__builtin_ctzll(m)); }
inline unsigned bit_count(Mask m) {
  return static_cast<unsigned>(__builtin_popcountll(m));
}

// Byte classes of 64 bytes at once.
struct Classes {
  Mask digit = 0, space = 0, sign = 0, minus = 0, zero = 0, x = 0, nul = 0;
};

__attribute__((target("avx2"))) inline Classes classify(const char* line) {
  const __m256i low_nibble = _mm256_set1_epi8(15);
  const __m256i class_hi = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  const __m256i class_lo = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0));
  Classes k;
  for (int i = 0; i < 2; ++i) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 32 * i));
#define bits(is) \
  (static_cast<Mask>(static_cast<std::uint32_t>(_mm256_movemask_epi8(is))) << (32 * i))
    const __m256i lo = _mm256_and_si256(v, low_nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibble);
    const __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(class_hi, hi),
                                         _mm256_shuffle_epi8(class_lo, lo));
    k.digit |= ~bits(_mm256_cmpeq_epi8(cls, _mm256_setzero_si256())) &
               (Mask{0xFFFFFFFFu} << (32 * i));
    const __m256i control = _mm256_sub_epi8(v, _mm256_set1_epi8('\t'));
    k.space |= bits(_mm256_or_si256(
        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')),
        _mm256_cmpeq_epi8(_mm256_min_epu8(control, _mm256_set1_epi8(4)), control)));
    const __m256i minus = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('-'));
    k.minus |= bits(minus);
    k.sign |= bits(_mm256_or_si256(minus, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('+'))));
    k.zero |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('0')));
    k.x |= bits(_mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)),
                                  _mm256_set1_epi8('x')));
    k.nul |= bits(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()));
#undef bits
  }
  return k;
}

// The scanner's rules as operations on whole masks.  Lines where they would
// get long (a run of nine or more digits, which may overflow, or 0x0x
// chains) are declined.
__attribute__((target("avx2"))) int decode_general_avx2(const char* line,
                                                        std::size_t size,
                                                        std::uint8_t* out) {
  if (size > kGeneralLineMax) return kDeclined;
  Classes k = classify(line);
  // What lies past the line is not looked at.
  const Mask in_line = (Mask{1} << size) - 1;
  for (Mask* m : {&k.digit, &k.space, &k.sign, &k.minus, &k.zero, &k.x}) *m &= in_line;
  const Mask end = k.nul | ~in_line;
  const Mask digit = k.digit;

  const Mask run2 = digit & (digit >> 1);
  const Mask run4 = run2 & (run2 >> 2);
  const Mask run9 = run4 & (run4 >> 4) & (digit >> 8);
  if ((run9 & in_line) != 0) return kDeclined;

  const Mask first = digit & ~(digit << 1);
  const Mask last = digit & ~(digit >> 1);
  // An x right after a field's lone first digit 0 belongs to the field.
  const Mask prefix_x = k.x & ((k.zero & first & last) << 1);
  if ((prefix_x & (prefix_x << 2)) != 0) return kDeclined;

  const Mask starts = first & ~(prefix_x << 1);
  const Mask ends = (last & ~(prefix_x >> 1)) | (prefix_x & ~(digit >> 1));
  const Mask other = ~(digit | k.space | k.sign | k.x | end);
  const Mask lone_sign = k.sign & ~(digit >> 1);
  const unsigned stop = lowest_bit(other | (k.x & ~prefix_x) | lone_sign | end);
  const Mask before = (Mask{1} << stop) - 1;

  Mask field_starts = starts & before;
  Mask field_ends = ends & before;
  const unsigned fields =
      std::min(bit_count(field_starts), static_cast<unsigned>(kMaxFields));
  const Mask negative = k.minus << 1;
  const auto* text = reinterpret_cast<const unsigned char*>(line);
  for (unsigned i = 0; i < fields; ++i) {
    const unsigned e = lowest_bit(field_ends);
    const unsigned s = lowest_bit(field_starts);
    field_ends &= field_ends - 1;
    field_starts &= field_starts - 1;
    const unsigned lone = static_cast<unsigned>(first >> e) & 1;
    // The last two digits; a field "0x" ends at its x, which counts 0.
    const unsigned value =
        (kNibble[text[e]] & 15) + (kNibble[text[e - 1 + lone]] << 4) * (1 - lone);
    const unsigned minus = static_cast<unsigned>(negative >> s) & 1;
    out[i] = static_cast<std::uint8_t>((value ^ (0u - minus)) + minus);
  }
  if (fields > 0) return static_cast<int>(fields);
  // No field: the end of the line (or a sign right before it) gives -1.
  const bool at_end = ((end | (lone_sign & (end >> 1))) >> stop) & 1;
  return at_end ? -1 : 0;
}

#endif

}  // namespace

Kernels portable_kernels() { return {decode_portable, nullptr}; }

Kernels best_kernels() {
#ifdef HEXLOOM_X86
  if (__builtin_cpu_supports("avx2")) return {decode_avx2, decode_general_avx2};
#endif
  return portable_kernels();
}

}  // namespace hexloom
