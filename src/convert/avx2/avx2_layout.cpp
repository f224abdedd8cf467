// The layout kernel's chunk with AVX2: 32 bytes at a time, compared with
// the layout's exact bytes and digits; the value of the two digits at every
// byte, and each lane's fields packed by one shuffle and stored where its
// fields go, over the tail of the lane before.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/compiler.h"
#include "convert/avx2/target.h"
#include "convert/kernels.h"

HEXLOOM_AVX2_BEGIN
namespace hexloom::avx2 {

namespace {

class Avx2Layout {
 public:
  explicit Avx2Layout(const Layout& l) : pieces_((l.chunk + 31) / 32) {
    alignas(32) unsigned char shuffle[kPieces][32];
    std::fill(&shuffle[0][0], &shuffle[0][0] + sizeof shuffle, 0x80);
    int field = 0;
    for (int k = 0; k < kPieces; ++k) {
      exact_[k] = static_cast<std::uint32_t>(l.exact[k / 2] >> (k % 2 * 32));
      digit_[k] = static_cast<std::uint32_t>(l.digit[k / 2] >> (k % 2 * 32));
      bytes_[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.bytes + 32 * k));
      for (int lane = 0; lane < 2; ++lane) {
        const int from = 32 * k + 16 * lane;
        at_[2 * k + lane] = field;
        for (int n = 0; field < l.fields && l.first[field] < from + 16; ++n, ++field)
          shuffle[k][16 * lane + n] = static_cast<unsigned char>(l.first[field] - from);
      }
      shuffle_[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(shuffle[k]));
    }
  }

  bool chunk(const char* p, std::uint8_t* out) const {
    std::uint32_t bad = 0;
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i value = values(v);
    for (int k = 0; k < pieces_; ++k) {
      // The piece after, which the last one's field digits never reach.
      const __m256i after =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * (k + 1)));
      const __m256i value_after = values(after);
      const auto same =
          static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, bytes_[k])));
      bad |= (exact_[k] & ~same) | (digit_[k] & ~digits(v));
      // At each byte, its value and the next one's as one byte.
      const __m256i next = _mm256_alignr_epi8(
          _mm256_permute2x128_si256(value, value_after, 0x21), value, 1);
      const __m256i pairs = _mm256_or_si256(_mm256_slli_epi16(value, 4), next);
      const __m256i packed = _mm256_shuffle_epi8(pairs, shuffle_[k]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at_[2 * k]),
                       _mm256_castsi256_si128(packed));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at_[2 * k + 1]),
                       _mm256_extracti128_si256(packed, 1));
      v = after;
      value = value_after;
    }
    return bad == 0;
  }

 private:
  static constexpr int kPieces = Layout::kChunkMax / 32;

  static std::uint32_t digits(__m256i v) {
    const __m256i decimal = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __m256i letter =
        _mm256_sub_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
    const __m256i is_decimal =
        _mm256_cmpeq_epi8(_mm256_min_epu8(decimal, _mm256_set1_epi8(9)), decimal);
    const __m256i is_letter =
        _mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(5)), letter);
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(is_decimal, is_letter)));
  }
  // A digit's value: the low nibble of it, 9 more for a letter; under 16 for
  // every byte, so that the shift by 4 of pairs carries into no neighbour.
  static __m256i values(__m256i v) {
    const __m256i letter = _mm256_cmpgt_epi8(v, _mm256_set1_epi8('9'));
    return _mm256_and_si256(
        _mm256_add_epi8(v, _mm256_and_si256(letter, _mm256_set1_epi8(9))),
        _mm256_set1_epi8(0x0F));
  }

  int pieces_;
  std::uint32_t exact_[kPieces], digit_[kPieces];
  int at_[2 * kPieces];
  __m256i bytes_[kPieces], shuffle_[kPieces];
};

}  // namespace

#include "convert/generic/layout.h"

HEXLOOM_DEFINE_LAYOUT_KERNEL(Avx2Layout)

}  // namespace hexloom::avx2
HEXLOOM_AVX2_END
