// The block kernel with AVX-512: a 64-byte block is one register, its
// classes one table lookup, its fields one compression.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "char_class.h"
#include "convert/avx512/target.h"
#include "convert/kernels.h"

HEXLOOM_AVX512_BEGIN
namespace hexloom::avx512 {

#include "convert/generic/block.h"

namespace {

// The classes and values of the bytes below 0x80; the bytes above are junk.
struct Tables {
  alignas(64) std::uint8_t classes[128];
  alignas(64) std::uint8_t value[128];
  alignas(64) std::uint8_t before[64];  // for each byte, the one before it
};

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned c = 0; c < 128; ++c) {
    t.classes[c] = byte_classes(static_cast<unsigned char>(c));
    t.value[c] = digit_value(static_cast<unsigned char>(c));
  }
  for (unsigned i = 1; i < 64; ++i) t.before[i] = static_cast<std::uint8_t>(i - 1);
  return t;
}
constexpr Tables kTables = make_tables();

inline std::uint64_t bits(__m512i classes, std::uint8_t bit) {
  return _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(bit)));
}

}  // namespace

inline void classify_block(const char* block, BlockClasses& classes) {
  const __m512i c = _mm512_loadu_si512(block);
  // The table has 128 entries: bytes from 0x80 take the junk class.
  const __mmask64 high = _mm512_movepi8_mask(c);
  const __m512i cls = _mm512_mask_blend_epi8(
      high,
      _mm512_permutex2var_epi8(_mm512_load_si512(kTables.classes), c,
                               _mm512_load_si512(kTables.classes + 64)),
      _mm512_set1_epi8(kClassOther));
  classes.digit = bits(cls, kClassDigit);
  classes.zero = bits(cls, kClassZero);
  classes.x = bits(cls, kClassX);
  classes.sign = bits(cls, kClassSign);
  classes.minus = bits(cls, kClassMinus);
  classes.other = bits(cls, kClassOther);
  classes.lf = bits(cls, kClassLf);
  classes.cr = bits(cls, kClassCr);
  const __m512i value = _mm512_maskz_permutex2var_epi8(
      ~high, _mm512_load_si512(kTables.value), c, _mm512_load_si512(kTables.value + 64));
  // Each byte's value below the value of the byte before; byte 0's is the
  // kernel's to add.
  const __m512i before = _mm512_maskz_permutexvar_epi8(
      ~std::uint64_t{1}, _mm512_load_si512(kTables.before), value);
  _mm512_storeu_si512(classes.pair, _mm512_or_si512(value, _mm512_slli_epi16(before, 4)));
}

// Writes the byte of each field in ends, from the pairs of its block, and
// nothing past them; first_pair is what a field that ends at the block
// before's last byte gives.
inline std::size_t emit_fields(BlockClasses& k, unsigned first_pair, std::uint64_t ends,
                               std::uint64_t negated, std::uint8_t* out) {
  std::size_t n = 0;
  if ((ends & 1) != 0) out[n++] = negate_if(first_pair, negated & 1);
  // A field ends at the byte before its mark.
  const std::uint64_t at = ends >> 1;
  __m512i pairs = _mm512_loadu_si512(k.pair);
  const std::uint64_t minus = negated >> 1;
  if (minus != 0)
    pairs = _mm512_mask_sub_epi8(pairs, minus, _mm512_setzero_si512(), pairs);
  // Compressed into a register and stored from there: the form that writes
  // memory is far slower on some CPUs.
  const __m512i packed = _mm512_maskz_compress_epi8(at, pairs);
  const int count = __builtin_popcountll(at);
  _mm512_mask_storeu_epi8(out + n, (std::uint64_t{1} << count) - 1, packed);
  return n + static_cast<std::size_t>(count);
}

// For the rebuilding of blocks without their CRs, which is rare.
inline void compact8(const std::uint8_t* values, const std::uint8_t* index,
                     std::uint8_t* out) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values));
  const __m128i i = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(index));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, i));
}

// After the functions it is written over.
#include "convert/generic/block_kernel.h"

}  // namespace hexloom::avx512
HEXLOOM_AVX512_END
