// The mask kernel with AVX2: each 64-byte block classified as two vectors.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "char_class.h"
#include "convert/avx2/target.h"
#include "convert/kernels.h"

HEXLOOM_AVX2_BEGIN
namespace hexloom::avx2 {

#include "convert/generic/block.h"
#include "convert/generic/nibbles.h"

namespace {

// Class bits of a byte, found as the bits its high nibble allows and its low
// nibble allows: a digit 0-9 (1), a-f (2), 0 (4), x (8), minus (16), plus
// (32), blank (64), tab to CR (128).
// By high nibble, then by low nibble.
alignas(16) constexpr std::uint8_t kClassHi[16] = {
    0x80, 0, 0x70, 0x05, 0x02, 0x08, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};
alignas(16) constexpr std::uint8_t kClassLo[16] = {0x45, 0x03, 0x03, 0x03, 0x03, 0x03,
                                                   0x03, 0x01, 0x09, 0x81, 0x80, 0xA0,
                                                   0x80, 0x90, 0,    0};

inline std::uint64_t bits(__m256i is_set, unsigned half) {
  return static_cast<std::uint64_t>(
             static_cast<std::uint32_t>(_mm256_movemask_epi8(is_set)))
         << (32 * half);
}

}  // namespace

inline void classify_block(const char* block, BlockClasses& classes) {
  const __m256i low_nibble = _mm256_set1_epi8(15);
  const __m256i class_hi = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(kClassHi)));
  const __m256i class_lo = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(kClassLo)));
  // Letters count from 10.
  const __m256i add_hi = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i digits = _mm256_set1_epi8(0x03);
  const __m256i signs = _mm256_set1_epi8(0x30);
  std::uint64_t digit = 0, other = 0, sign = 0, minus = 0, x = 0, zeros = 0, lf = 0,
                cr = 0;
  __m256i previous = zero;
  for (unsigned half = 0; half < 2; ++half) {
    const __m256i c =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * half));
    const __m256i lo = _mm256_and_si256(c, low_nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(c, 4), low_nibble);
    const __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(class_hi, hi),
                                         _mm256_shuffle_epi8(class_lo, lo));
    const __m256i not_digit = _mm256_cmpeq_epi8(_mm256_and_si256(cls, digits), zero);
    digit |= ~bits(not_digit, half) & (std::uint64_t{0xFFFFFFFFu} << (32 * half));
    other |= bits(_mm256_cmpeq_epi8(cls, zero), half);
    sign |= ~bits(_mm256_cmpeq_epi8(_mm256_and_si256(cls, signs), zero), half) &
            (std::uint64_t{0xFFFFFFFFu} << (32 * half));
    // A class bit moved to the top of each byte, where movemask takes it.
    minus |= bits(_mm256_slli_epi16(cls, 3), half);
    x |= bits(_mm256_slli_epi16(cls, 4), half);
    zeros |= bits(_mm256_slli_epi16(cls, 5), half);
    lf |= bits(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('\n')), half);
    cr |= bits(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('\r')), half);
    const __m256i value = _mm256_andnot_si256(
        not_digit, _mm256_add_epi8(lo, _mm256_shuffle_epi8(add_hi, hi)));
    // The value of the byte before each: shifted in from the vector before.
    const __m256i before =
        _mm256_alignr_epi8(value, _mm256_permute2x128_si256(previous, value, 0x21), 15);
    _mm256_store_si256(reinterpret_cast<__m256i*>(classes.pair + 32 * half),
                       _mm256_or_si256(value, _mm256_slli_epi16(before, 4)));
    previous = value;
  }
  classes.digit = digit;
  classes.zero = zeros;
  classes.x = x;
  classes.sign = sign;
  classes.minus = minus;
  classes.other = other;
  classes.lf = lf;
  classes.cr = cr;
}

#include "convert/generic/mask.h"

}  // namespace hexloom::avx2
HEXLOOM_AVX2_END
