// The block kernel with AVX2: each 64-byte block classified as two vectors.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "char_class.h"
#include "convert/avx2/target.h"
#include "convert/kernels.h"

HEXLOOM_AVX2_BEGIN
namespace hexloom::avx2 {

#include "convert/generic/block.h"

namespace {

// Class bits of a byte, found as the bits its high nibble allows and its low
// nibble allows: a digit 0-9 (1), a-f (2), 0 (4), x (8), minus (16), a sign
// (32), blank (64), tab to CR (128).
// By high nibble, then by low nibble.
alignas(16) constexpr std::uint8_t kClassHi[16] = {
    0x80, 0, 0x70, 0x05, 0x02, 0x08, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};
alignas(16) constexpr std::uint8_t kClassLo[16] = {0x45, 0x03, 0x03, 0x03, 0x03, 0x03,
                                                   0x03, 0x01, 0x09, 0x81, 0x80, 0xA0,
                                                   0x80, 0xB0, 0,    0};

// The top bits of the 64 bytes of two vectors, as one mask.
inline std::uint64_t join(__m256i first, __m256i second) {
  return static_cast<std::uint64_t>(
             static_cast<std::uint32_t>(_mm256_movemask_epi8(second)))
             << 32 |
         static_cast<std::uint32_t>(_mm256_movemask_epi8(first));
}

}  // namespace

inline void classify_block(const char* block, BlockClasses& classes) {
  const __m256i low_nibble = _mm256_set1_epi8(15);
  const __m256i class_hi = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(kClassHi)));
  const __m256i class_lo = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(kClassLo)));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  const __m256i lo0 = _mm256_and_si256(c0, low_nibble);
  const __m256i lo1 = _mm256_and_si256(c1, low_nibble);
  const __m256i hi0 = _mm256_and_si256(_mm256_srli_epi16(c0, 4), low_nibble);
  const __m256i hi1 = _mm256_and_si256(_mm256_srli_epi16(c1, 4), low_nibble);
  const __m256i cls0 = _mm256_and_si256(_mm256_shuffle_epi8(class_hi, hi0),
                                        _mm256_shuffle_epi8(class_lo, lo0));
  const __m256i cls1 = _mm256_and_si256(_mm256_shuffle_epi8(class_hi, hi1),
                                        _mm256_shuffle_epi8(class_lo, lo1));
  // One mask at a time, from both halves, so that few vectors are live at
  // once: with all of them at once the compiler runs out of registers.
  // Masked to their low bits, the classes compare as signed bytes.
  const __m256i digits = _mm256_set1_epi8(0x03);
  const __m256i is_digit0 = _mm256_cmpgt_epi8(_mm256_and_si256(cls0, digits), zero);
  const __m256i is_digit1 = _mm256_cmpgt_epi8(_mm256_and_si256(cls1, digits), zero);
  classes.digit = join(is_digit0, is_digit1);
  // A class bit moved to the top of each byte, where movemask takes it.
  classes.zero = join(_mm256_slli_epi16(cls0, 5), _mm256_slli_epi16(cls1, 5));
  classes.x = join(_mm256_slli_epi16(cls0, 4), _mm256_slli_epi16(cls1, 4));
  classes.minus = join(_mm256_slli_epi16(cls0, 3), _mm256_slli_epi16(cls1, 3));
  classes.sign = join(_mm256_slli_epi16(cls0, 2), _mm256_slli_epi16(cls1, 2));
  classes.other = join(_mm256_cmpeq_epi8(cls0, zero), _mm256_cmpeq_epi8(cls1, zero));
  const __m256i lf = _mm256_set1_epi8('\n');
  classes.lf = join(_mm256_cmpeq_epi8(c0, lf), _mm256_cmpeq_epi8(c1, lf));
  const __m256i cr = _mm256_set1_epi8('\r');
  classes.cr = join(_mm256_cmpeq_epi8(c0, cr), _mm256_cmpeq_epi8(c1, cr));
  // Letters count from 10.
  const __m256i add_hi = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  const __m256i value0 =
      _mm256_and_si256(is_digit0, _mm256_add_epi8(lo0, _mm256_shuffle_epi8(add_hi, hi0)));
  const __m256i value1 =
      _mm256_and_si256(is_digit1, _mm256_add_epi8(lo1, _mm256_shuffle_epi8(add_hi, hi1)));
  // The value of the byte before each: shifted in from the vector before.
  const __m256i before0 =
      _mm256_alignr_epi8(value0, _mm256_permute2x128_si256(zero, value0, 0x21), 15);
  const __m256i before1 =
      _mm256_alignr_epi8(value1, _mm256_permute2x128_si256(value0, value1, 0x21), 15);
  const __m256i pair0 = _mm256_or_si256(value0, _mm256_slli_epi16(before0, 4));
  const __m256i pair1 = _mm256_or_si256(value1, _mm256_slli_epi16(before1, 4));
  _mm256_store_si256(reinterpret_cast<__m256i*>(classes.pair), pair0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(classes.pair + 32), pair1);
}

inline void compact8(const std::uint8_t* values, const std::uint8_t* index,
                     std::uint8_t* out) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values));
  const __m128i i = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(index));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, i));
}

#include "convert/generic/emit.h"
// After the functions it is written over.
#include "convert/generic/block_kernel.h"

}  // namespace hexloom::avx2
HEXLOOM_AVX2_END
