// The layout kernel's chunk with AVX-512: up to 128 bytes in two registers,
// compared with the layout's exact bytes and digits, and each field's two
// digits gathered by one two-register permutation.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/compiler.h"
#include "convert/avx512/target.h"
#include "convert/kernels.h"

HEXLOOM_AVX512_BEGIN
namespace hexloom::avx512 {

namespace {

class Avx512Layout {
 public:
  explicit Avx512Layout(const Layout& l)
      : bytes0_(_mm512_load_si512(l.bytes)),
        bytes1_(_mm512_load_si512(l.bytes + 64)),
        exact0_(l.exact[0]),
        exact1_(l.exact[1]),
        digit0_(l.digit[0]),
        digit1_(l.digit[1]),
        second_(l.chunk > 64 ? ~std::uint64_t{0} >> (128 - l.chunk) : 0),
        index_(pair_index(l)) {}

  bool chunk(const char* p, std::uint8_t* out) const {
    const __m512i v0 = _mm512_loadu_si512(p);
    const __m512i v1 = _mm512_maskz_loadu_epi8(second_, p + 64);
    const std::uint64_t bad0 = (exact0_ & _mm512_cmpneq_epi8_mask(v0, bytes0_)) |
                               (digit0_ & ~digits(v0));
    const std::uint64_t bad1 = (exact1_ & _mm512_cmpneq_epi8_mask(v1, bytes1_)) |
                               (digit1_ & ~digits(v1));
    if ((bad0 | bad1) != 0) return false;
    // Each field's high and low digit side by side, then as one byte.
    const __m512i pairs = _mm512_permutex2var_epi8(values(v0), index_, values(v1));
    const __m512i words = _mm512_maddubs_epi16(pairs, _mm512_set1_epi16(0x0110));
    // (Zero-masked with no byte masked: g++ 12 warns on the plain form.)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm512_maskz_cvtepi16_epi8(~0U, words));
    return true;
  }

 private:
  static std::uint64_t digits(__m512i v) {
    const __m512i lower = _mm512_or_si512(v, _mm512_set1_epi8(0x20));
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('0')),
                                  _mm512_set1_epi8(10)) |
           _mm512_cmplt_epu8_mask(_mm512_sub_epi8(lower, _mm512_set1_epi8('a')),
                                  _mm512_set1_epi8(6));
  }
  // A digit's value: its low nibble, and 9 more for a letter.
  static __m512i values(__m512i v) {
    const __m512i low = _mm512_and_si512(v, _mm512_set1_epi8(0x0F));
    return _mm512_mask_add_epi8(low, _mm512_test_epi8_mask(v, _mm512_set1_epi8(0x40)), low,
                                _mm512_set1_epi8(9));
  }
  static __m512i pair_index(const Layout& l) {
    alignas(64) unsigned char index[64] = {};
    for (int f = 0; f < l.fields; ++f) {
      index[2 * f] = l.first[f];
      index[2 * f + 1] = static_cast<unsigned char>(l.first[f] + 1);
    }
    return _mm512_load_si512(index);
  }

  __m512i bytes0_, bytes1_;
  std::uint64_t exact0_, exact1_, digit0_, digit1_, second_;
  __m512i index_;
};

}  // namespace

#include "convert/generic/layout.h"

HEXLOOM_DEFINE_LAYOUT_KERNEL(Avx512Layout)

}  // namespace hexloom::avx512
HEXLOOM_AVX512_END
