// Canonical lines with AVX2, two at a time.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/compiler.h"
#include "convert/avx2/target.h"
#include "convert/classes.h"
#include "convert/kernels.h"

HEXLOOM_AVX2_BEGIN
namespace hexloom::avx2 {

#include "convert/generic/canonical.h"

namespace {

// Two bodies are decoded at once, one in each 128-bit lane.  In a lane, the
// first (hi) and second (lo) digit of field i stand at 3i and 3i+1 and the
// blank after it at 3i+2; the picks gather them from the three 16-byte
// thirds a, b and c of the body (-1 gives zero).
#define HEXLOOM_PICKS(X)                                                    \
  X(hi_a, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)       \
  X(hi_b, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1)      \
  X(hi_c, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13)      \
  X(lo_a, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)      \
  X(lo_b, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1)       \
  X(lo_c, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14)      \
  X(blank_a, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)   \
  X(blank_b, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1)   \
  X(blank_c, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, -1)    \
  /* the 15 gathered blanks, spaces or tabs, and a zero in the last lane */ \
  X(blanks, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0)  \
  X(tabs, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0)                   \
  X(low_nibble, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15)

struct Constants {
#define HEXLOOM_MEMBER(name, ...) __m256i name;
  HEXLOOM_PICKS(HEXLOOM_MEMBER)
#undef HEXLOOM_MEMBER
  // By nibble, from the character classes: a digit's class, and what its
  // low nibble needs added.
  __m256i class_hi, class_lo, add_hi;
};

inline Constants make_constants() {
  Constants k;
  // Each value hidden, so that g++ keeps it instead of making it anew for
  // every line.
#define HEXLOOM_MAKE(name, ...)                                     \
  k.name = _mm256_broadcastsi128_si256(_mm_setr_epi8(__VA_ARGS__)); \
  HEXLOOM_KEEP(k.name);
  HEXLOOM_PICKS(HEXLOOM_MAKE)
#undef HEXLOOM_MAKE
#define HEXLOOM_TABLE(name, table)                               \
  k.name = _mm256_broadcastsi128_si256(                          \
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table))); \
  HEXLOOM_KEEP(k.name);
  HEXLOOM_TABLE(class_hi, kDigitClass.by_high)
  HEXLOOM_TABLE(class_lo, kDigitClass.by_low)
  HEXLOOM_TABLE(add_hi, kValueAddByHigh)
#undef HEXLOOM_TABLE
  return k;
}

// Nibble values of x; class is zero where a byte is not a hex digit.
inline __m256i nibbles(__m256i x, const Constants& k, __m256i& digit_class) {
  const __m256i lo = _mm256_and_si256(x, k.low_nibble);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), k.low_nibble);
  digit_class = _mm256_and_si256(_mm256_shuffle_epi8(k.class_hi, hi),
                                 _mm256_shuffle_epi8(k.class_lo, lo));
  return _mm256_add_epi8(lo, _mm256_shuffle_epi8(k.add_hi, hi));
}

inline __m256i load_pair(const char* first, const char* second) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
}

inline __m256i gather(__m256i a, __m256i b, __m256i c, __m256i pick_a, __m256i pick_b,
                      __m256i pick_c) {
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_shuffle_epi8(a, pick_a), _mm256_shuffle_epi8(b, pick_b)),
      _mm256_shuffle_epi8(c, pick_c));
}

// Decodes the bodies at q1 and q2 into bytes (16 from each); returns a mask
// whose low 16 bits are zero if the first is canonical, the high 16 bits if
// the second is.
inline unsigned decode_bodies(const char* q1, const char* q2, const Constants& k,
                              __m256i& bytes) {
  const __m256i a = load_pair(q1, q2);
  const __m256i b = load_pair(q1 + 16, q2 + 16);
  const __m256i c = load_pair(q1 + 32, q2 + 32);
  const __m256i hi = gather(a, b, c, k.hi_a, k.hi_b, k.hi_c);
  const __m256i lo = gather(a, b, c, k.lo_a, k.lo_b, k.lo_c);
  const __m256i gathered = gather(a, b, c, k.blank_a, k.blank_b, k.blank_c);
  const __m256i blank_ok = _mm256_or_si256(_mm256_cmpeq_epi8(gathered, k.blanks),
                                           _mm256_cmpeq_epi8(gathered, k.tabs));
  __m256i hi_class;
  __m256i lo_class;
  const __m256i hi_n = nibbles(hi, k, hi_class);
  const __m256i lo_n = nibbles(lo, k, lo_class);
  const __m256i ok = _mm256_min_epu8(_mm256_min_epu8(hi_class, lo_class), blank_ok);
  bytes = _mm256_or_si256(_mm256_slli_epi16(hi_n, 4), lo_n);
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(ok, _mm256_setzero_si256())));
}

}  // namespace

std::size_t canonical(const char*& text, const char* end, std::uint8_t* out,
                      std::size_t max_lines) {
  const Constants k = make_constants();
  std::size_t lines = 0;
  const char* p = text;
  while (lines < max_lines) {
    alignas(16) char scratch[2][kBodyScratch];
    const Body first = find_body(p, end, scratch[0]);
    if (first.body == nullptr) {
      if (first.next == nullptr) break;
      p = first.next;  // a line that gives no byte
      continue;
    }
    const Body second = lines + 2 <= max_lines ? find_body(first.next, end, scratch[1])
                                               : Body{nullptr, nullptr};
    __m256i bytes;
    const unsigned bad = decode_bodies(
        first.body, second.body != nullptr ? second.body : first.body, k, bytes);
    if (second.body != nullptr && bad == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
      out += 2 * kMaxFields;
      lines += 2;
      p = second.next;
      continue;
    }
    if ((bad & 0xFFFF) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    out += kMaxFields;
    ++lines;
    p = first.next;
  }
  text = p;
  return lines;
}

}  // namespace hexloom::avx2
HEXLOOM_AVX2_END
