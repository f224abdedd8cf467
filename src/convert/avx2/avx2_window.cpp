// The window decoder's primitives with AVX2: a window is two registers, its
// classes two nibble lookups each, its fields written eight bytes at a time
// through a shuffle table.  Built twice: with pext and pdep for the cap, and
// without them for the CPUs that microcode them.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/compiler.h"
#include "convert/avx2/target.h"
#include "convert/classes.h"
#include "convert/kernels.h"

HEXLOOM_AVX2_BMI2_BEGIN
namespace hexloom::avx2 {

namespace {

inline __m256i broadcast(const std::uint8_t (&table)[16]) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

// The top bits of the 64 bytes of two vectors, as one mask.
inline std::uint64_t join(__m256i first, __m256i second) {
  return static_cast<std::uint64_t>(
             static_cast<std::uint32_t>(_mm256_movemask_epi8(second)))
             << 32 |
         static_cast<std::uint32_t>(_mm256_movemask_epi8(first));
}

// Each bit of m as a byte of 0x00 or 0xFF, 32 of them.
inline __m256i expand32(std::uint32_t m) {
  const __m256i spread = _mm256_shuffle_epi8(
      _mm256_set1_epi32(static_cast<int>(m)),
      _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                       2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
  const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

template <bool kPdep>
class Avx2Window {
 public:
  struct Vec {
    __m256i lo, hi;
  };
  static constexpr bool kFastPdep = kPdep;

  Avx2Window()
      : class_by_high_(broadcast(kClassByHigh)),
        class_by_low_(broadcast(kClassByLow)),
        value_add_(broadcast(kValueAddByHigh)),
        class0_(),
        class1_(),
        value0_(),
        value1_() {}

  static Vec load(const char* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))};
  }
  static void store(const Vec& v, std::uint8_t* out) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v.lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), v.hi);
  }
  static Vec splice(std::uint64_t context, const Vec& fresh) {
    // Up a word: each half's words turned by one, the word that leaves the
    // lower half put first in the upper, the context first in the lower.
    const __m256i lo = _mm256_permute4x64_epi64(fresh.lo, 0x93);
    const __m256i hi = _mm256_permute4x64_epi64(fresh.hi, 0x93);
    return {
        _mm256_blend_epi32(lo, _mm256_set1_epi64x(static_cast<long long>(context)), 0x03),
        _mm256_blend_epi32(hi, lo, 0x03)};
  }
  static std::uint64_t crs(const Vec& v) {
    const __m256i cr = _mm256_set1_epi8('\r');
    return join(_mm256_cmpeq_epi8(v.lo, cr), _mm256_cmpeq_epi8(v.hi, cr));
  }
  static std::uint64_t ctrl_zs(const Vec& v) {
    const __m256i z = _mm256_set1_epi8(kCtrlZ);
    return join(_mm256_cmpeq_epi8(v.lo, z), _mm256_cmpeq_epi8(v.hi, z));
  }
  // Eight bytes at a time, through a shuffle table, straight from the lanes.
  template <int kSkip>
  static std::size_t compact(const Vec& v, std::uint64_t keep, std::uint8_t* out) {
    const __m128i lanes[4] = {
        _mm256_castsi256_si128(v.lo), _mm256_extracti128_si256(v.lo, 1),
        _mm256_castsi256_si128(v.hi), _mm256_extracti128_si256(v.hi, 1)};
    std::uint8_t* o = out;
    for (int g = kSkip / 8; g < 8; ++g) {
      const unsigned m = static_cast<unsigned>(keep >> 8 * g) & 0xFF;
      const __m128i index =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact.at[g & 1][m]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o),
                       _mm_shuffle_epi8(lanes[g / 2], index));
      o += std::popcount(m);
    }
    return static_cast<std::size_t>(o - out);
  }
  // Without a branch on whether a byte is negated, which misses often.
  static Vec negate(const Vec& v, std::uint64_t m) {
    const __m256i m0 = expand32(static_cast<std::uint32_t>(m));
    const __m256i m1 = expand32(static_cast<std::uint32_t>(m >> 32));
    return {_mm256_sub_epi8(_mm256_xor_si256(v.lo, m0), m0),
            _mm256_sub_epi8(_mm256_xor_si256(v.hi, m1), m1)};
  }

  void classify(const Vec& w, WindowMasks& m) {
    const __m256i nibble = _mm256_set1_epi8(15);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low0 = _mm256_and_si256(w.lo, nibble);
    const __m256i low1 = _mm256_and_si256(w.hi, nibble);
    const __m256i high0 = _mm256_and_si256(_mm256_srli_epi16(w.lo, 4), nibble);
    const __m256i high1 = _mm256_and_si256(_mm256_srli_epi16(w.hi, 4), nibble);
    class0_ = _mm256_and_si256(_mm256_shuffle_epi8(class_by_high_, high0),
                               _mm256_shuffle_epi8(class_by_low_, low0));
    class1_ = _mm256_and_si256(_mm256_shuffle_epi8(class_by_high_, high1),
                               _mm256_shuffle_epi8(class_by_low_, low1));
    // Masked to their low bits, the classes compare as signed bytes.
    const __m256i digit_bits = _mm256_set1_epi8(kClassDigit);
    const __m256i digit0 = _mm256_cmpgt_epi8(_mm256_and_si256(class0_, digit_bits), zero);
    const __m256i digit1 = _mm256_cmpgt_epi8(_mm256_and_si256(class1_, digit_bits), zero);
    m.digit = join(digit0, digit1);
    value0_ = _mm256_and_si256(
        digit0, _mm256_add_epi8(low0, _mm256_shuffle_epi8(value_add_, high0)));
    value1_ = _mm256_and_si256(
        digit1, _mm256_add_epi8(low1, _mm256_shuffle_epi8(value_add_, high1)));
    m.junk = join(_mm256_cmpeq_epi8(class0_, zero), _mm256_cmpeq_epi8(class1_, zero));
    const __m256i lf = _mm256_set1_epi8('\n');
    m.lf = join(_mm256_cmpeq_epi8(w.lo, lf), _mm256_cmpeq_epi8(w.hi, lf));
    m.cr = crs(w);
    // Whether there is one, in a test: the mask itself only where needed.
    m.rare = _mm256_testz_si256(_mm256_or_si256(class0_, class1_),
                                _mm256_set1_epi8(kClassX | kClassSign)) != 0
                 ? 0
                 : ~std::uint64_t{0};
  }
  void classify_rare(WindowMasks& m) const {
    // A class bit moved to the top of each byte, where movemask takes it.
    m.zero = join(_mm256_slli_epi16(class0_, 5), _mm256_slli_epi16(class1_, 5));
    m.x = join(_mm256_slli_epi16(class0_, 4), _mm256_slli_epi16(class1_, 4));
    m.minus = join(_mm256_slli_epi16(class0_, 3), _mm256_slli_epi16(class1_, 3));
    m.sign = join(_mm256_slli_epi16(class0_, 2), _mm256_slli_epi16(class1_, 2));
    m.rare = m.x | m.sign;
  }
  std::uint64_t solid() const {
    const __m256i space =
        _mm256_set1_epi8(static_cast<char>(kClassBlank | kClassControlSpace));
    const __m256i zero = _mm256_setzero_si256();
    return join(_mm256_cmpeq_epi8(_mm256_and_si256(class0_, space), zero),
                _mm256_cmpeq_epi8(_mm256_and_si256(class1_, space), zero));
  }
  Vec pairs() const {
    // The values one and two bytes back: each half shifted in from what
    // stands before it, zeros before the window.
    const __m256i before0 = _mm256_permute2x128_si256(value0_, value0_, 0x08);
    const __m256i before1 = _mm256_permute2x128_si256(value0_, value1_, 0x21);
    return {
        _mm256_or_si256(_mm256_alignr_epi8(value0_, before0, 15),
                        _mm256_slli_epi16(_mm256_alignr_epi8(value0_, before0, 14), 4)),
        _mm256_or_si256(_mm256_alignr_epi8(value1_, before1, 15),
                        _mm256_slli_epi16(_mm256_alignr_epi8(value1_, before1, 14), 4))};
  }
  // On the bytes written: FF or-ed in, zeros and-ed out, high nibbles
  // cleared, then negated.  A window writes at most 29 bytes (a field's end
  // needs a digit before it and a byte that is none, a piece's end nine
  // digits), so the second half is hardly ever written.
  static void patch(std::uint8_t* out, std::size_t n, std::uint64_t ff,
                    std::uint64_t zero, std::uint64_t low, std::uint64_t negated) {
    for (int half = 0; half < 2; ++half) {
      const auto bits = [half](std::uint64_t m) {
        return expand32(static_cast<std::uint32_t>(m >> 32 * half));
      };
      auto* p = reinterpret_cast<__m256i*>(out + 32 * half);
      const __m256i minus = bits(negated);
      __m256i v = _mm256_or_si256(_mm256_loadu_si256(p), bits(ff));
      v = _mm256_andnot_si256(bits(zero), v);
      v = _mm256_andnot_si256(_mm256_and_si256(bits(low), _mm256_set1_epi8(-16)), v);
      _mm256_storeu_si256(p, _mm256_sub_epi8(_mm256_xor_si256(v, minus), minus));
      if (n <= 32) break;
    }
  }
  static std::uint64_t extract(std::uint64_t v, std::uint64_t m) {
    return _pext_u64(v, m);
  }
  static std::uint64_t deposit(std::uint64_t v, std::uint64_t m) {
    return _pdep_u64(v, m);
  }

 private:
  __m256i class_by_high_, class_by_low_, value_add_;
  __m256i class0_, class1_, value0_, value1_;
};

}  // namespace

#include "convert/generic/window.h"

static_assert(WindowSet<Avx2Window<true>> && WindowSet<Avx2Window<false>>);
HEXLOOM_DEFINE_WINDOW_KERNELS(Avx2Window<true>)

}  // namespace hexloom::avx2

namespace hexloom::avx2_no_pdep {

WindowResult window(const char*& text, const char* end, std::uint8_t* out,
                    std::size_t room, std::size_t max_lines) {
  return avx2::decode_windows<avx2::Avx2Window<false>>(text, end, out, room, max_lines);
}

}  // namespace hexloom::avx2_no_pdep
HEXLOOM_AVX2_END
