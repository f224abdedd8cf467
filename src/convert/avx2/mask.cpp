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

inline std::uint32_t bits(__m256i is_set) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(is_set));
}

inline std::uint64_t join(const std::uint32_t (&halves)[2]) {
  return std::uint64_t{halves[1]} << 32 | halves[0];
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
  // Each mask's two halves, one for each vector.
  std::uint32_t masks[8][2];
  __m256i previous = zero;
  // One half at a time: both at once would need more registers than there are.
#pragma GCC unroll 1
  for (unsigned half = 0; half < 2; ++half) {
    const __m256i c =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * half));
    const __m256i lo = _mm256_and_si256(c, low_nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(c, 4), low_nibble);
    const __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(class_hi, hi),
                                         _mm256_shuffle_epi8(class_lo, lo));
    // Masked to their low bits, the classes compare as signed bytes.
    const __m256i is_digit =
        _mm256_cmpgt_epi8(_mm256_and_si256(cls, _mm256_set1_epi8(0x03)), zero);
    masks[0][half] = bits(is_digit);
    // A class bit moved to the top of each byte, where movemask takes it.
    masks[1][half] = bits(_mm256_slli_epi16(cls, 5));
    masks[2][half] = bits(_mm256_slli_epi16(cls, 4));
    masks[3][half] =
        bits(_mm256_cmpgt_epi8(_mm256_and_si256(cls, _mm256_set1_epi8(0x30)), zero));
    masks[4][half] = bits(_mm256_slli_epi16(cls, 3));
    masks[5][half] = bits(_mm256_cmpeq_epi8(cls, zero));
    masks[6][half] = bits(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('\n')));
    masks[7][half] = bits(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('\r')));
    const __m256i value =
        _mm256_and_si256(is_digit, _mm256_add_epi8(lo, _mm256_shuffle_epi8(add_hi, hi)));
    // The value of the byte before each: shifted in from the vector before.
    const __m256i before =
        _mm256_alignr_epi8(value, _mm256_permute2x128_si256(previous, value, 0x21), 15);
    const __m256i pair = _mm256_or_si256(value, _mm256_slli_epi16(before, 4));
    _mm256_store_si256(reinterpret_cast<__m256i*>(classes.pair[0] + 32 * half), pair);
    _mm256_store_si256(reinterpret_cast<__m256i*>(classes.pair[1] + 32 * half),
                       _mm256_sub_epi8(zero, pair));
    previous = value;
  }
  classes.digit = join(masks[0]);
  classes.zero = join(masks[1]);
  classes.x = join(masks[2]);
  classes.sign = join(masks[3]);
  classes.minus = join(masks[4]);
  classes.other = join(masks[5]);
  classes.lf = join(masks[6]);
  classes.cr = join(masks[7]);
}

#include "convert/generic/mask.h"

}  // namespace hexloom::avx2
HEXLOOM_AVX2_END
