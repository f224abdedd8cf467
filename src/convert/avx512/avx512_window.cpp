// The window decoder's primitives with AVX-512: a window is one register,
// its classes one table lookup, its CRs dropped and its fields written by
// one compression each.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/compiler.h"
#include "convert/avx512/target.h"
#include "convert/classes.h"
#include "convert/kernels.h"

HEXLOOM_AVX512_BEGIN
namespace hexloom::avx512 {

namespace {

// Each byte below 0x80 as one code: a digit is 0x10 and its value, x, +
// and - are 0x20, CR 0x40, other white space 0x80, junk 0; only digits
// have a low nibble.  Bytes from 0x80 are junk.
enum : std::uint8_t {
  kCodeDigit = 0x10,
  kCodeRare = 0x20,
  kCodeCr = 0x40,
  kCodeSpace = 0x80
};
struct Codes {
  alignas(64) std::uint8_t code[128];
  alignas(64) std::uint8_t one_before[64];
  alignas(64) std::uint8_t two_before[64];
};
consteval Codes make_codes() {
  Codes t{};
  for (unsigned c = 0; c < 128; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    const std::uint8_t k = byte_class(byte);
    std::uint8_t code = 0;
    if ((k & kClassDigit) != 0) {
      code = static_cast<std::uint8_t>(kCodeDigit | digit_value(byte));
    } else if ((k & (kClassX | kClassSign)) != 0) {
      code = kCodeRare;
    } else if (byte == '\r') {
      code = kCodeCr;
    } else if (k != 0) {
      code = kCodeSpace;
    }
    t.code[c] = code;
  }
  for (unsigned i = 0; i < 64; ++i) {
    t.one_before[i] = static_cast<std::uint8_t>(i >= 1 ? i - 1 : 0);
    t.two_before[i] = static_cast<std::uint8_t>(i >= 2 ? i - 2 : 0);
  }
  return t;
}
constexpr Codes kCodes = make_codes();

class Avx512Window {
 public:
  using Vec = __m512i;
  static constexpr bool kFastPdep = true;

  Avx512Window()
      : low_codes_(_mm512_load_si512(kCodes.code)),
        high_codes_(_mm512_load_si512(kCodes.code + 64)),
        digit_(_mm512_set1_epi8(kCodeDigit)),
        rare_(_mm512_set1_epi8(kCodeRare)),
        cr_(_mm512_set1_epi8(kCodeCr)),
        lf_(_mm512_set1_epi8('\n')),
        two_before_(_mm512_load_si512(kCodes.two_before)),
        one_before_(_mm512_load_si512(kCodes.one_before)),
        high_nibble_(_mm512_set1_epi8(static_cast<char>(0xF0))),
        raw_(),
        codes_() {
    // Kept in registers: g++ otherwise makes them anew in every window.
    HEXLOOM_KEEP(low_codes_);
    HEXLOOM_KEEP(high_codes_);
    HEXLOOM_KEEP(digit_);
    HEXLOOM_KEEP(rare_);
    HEXLOOM_KEEP(cr_);
    HEXLOOM_KEEP(lf_);
    HEXLOOM_KEEP(two_before_);
    HEXLOOM_KEEP(one_before_);
    HEXLOOM_KEEP(high_nibble_);
  }

  static Vec load(const char* p) { return _mm512_loadu_si512(p); }
  static void store(Vec v, std::uint8_t* out) { _mm512_storeu_si512(out, v); }
  static Vec splice(std::uint64_t context, Vec fresh) {
    // Up a word, and the context in the first.  (Zero-masked with no word
    // masked: g++ 12 warns on the plain form.)
    const Vec up = _mm512_maskz_permutexvar_epi64(
        0xFF, _mm512_setr_epi64(0, 0, 1, 2, 3, 4, 5, 6), fresh);
    return _mm512_mask_set1_epi64(up, 1, static_cast<long long>(context));
  }
  static std::uint64_t crs(Vec v) {
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
  }
  static std::uint64_t ctrl_zs(Vec v) {
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kCtrlZ));
  }
  // Into a register, then stored whole: the form that writes memory is far
  // slower on some CPUs.
  template <int kSkip>
  static std::size_t compact(Vec v, std::uint64_t keep, std::uint8_t* out) {
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, v));
    return static_cast<std::size_t>(std::popcount(keep));
  }
  // One instruction, cheaper than a branch on whether a byte is negated.
  static Vec negate(Vec v, std::uint64_t m) {
    return _mm512_mask_sub_epi8(v, m, _mm512_setzero_si512(), v);
  }

  void classify(Vec w, WindowMasks& m) {
    raw_ = w;
    codes_ = _mm512_maskz_permutex2var_epi8(~_mm512_movepi8_mask(w), low_codes_, w,
                                            high_codes_);
    m.digit = _mm512_test_epi8_mask(codes_, digit_);
    m.rare = _mm512_test_epi8_mask(codes_, rare_);
    m.cr = _mm512_test_epi8_mask(codes_, cr_);
    m.junk = _mm512_testn_epi8_mask(codes_, codes_);
    m.lf = _mm512_cmpeq_epi8_mask(w, lf_);
  }
  void classify_rare(WindowMasks& m) const {
    m.x = _mm512_cmpeq_epi8_mask(_mm512_or_si512(raw_, _mm512_set1_epi8(0x20)),
                                 _mm512_set1_epi8('x'));
    m.minus = _mm512_cmpeq_epi8_mask(raw_, _mm512_set1_epi8('-'));
    m.sign = m.rare & ~m.x;
    m.zero = _mm512_cmpeq_epi8_mask(codes_, _mm512_set1_epi8(kCodeDigit));
  }
  std::uint64_t solid() const {
    return _mm512_testn_epi8_mask(
        codes_, _mm512_set1_epi8(static_cast<char>(kCodeCr | kCodeSpace)));
  }
  Vec pairs() const {
    // The low nibble of the code two before, moved up, and of the one
    // before.  (Zero-masked with no byte masked: g++ 12 warns on the plain
    // form.)
    const Vec two = _mm512_maskz_permutexvar_epi8(~0ULL, two_before_, codes_);
    const Vec one = _mm512_maskz_permutexvar_epi8(~0ULL, one_before_, codes_);
    return _mm512_ternarylogic_epi32(_mm512_slli_epi16(two, 4), one, high_nibble_, 0xE4);
  }
  // The long runs' pieces in the window's bytes, before they are written:
  // one masked move each, where patching the bytes written took three
  // extracts and a reload of what was just stored.
  static Vec pieces(Vec v, std::uint64_t ff, std::uint64_t zero, std::uint64_t low) {
    v = _mm512_mask_mov_epi8(v, ff, _mm512_set1_epi8(-1));
    v = _mm512_maskz_mov_epi8(~zero, v);
    return _mm512_mask_mov_epi8(v, low, _mm512_and_si512(v, _mm512_set1_epi8(15)));
  }
  static std::uint64_t extract(std::uint64_t v, std::uint64_t m) {
    return _pext_u64(v, m);
  }
  static std::uint64_t deposit(std::uint64_t v, std::uint64_t m) {
    return _pdep_u64(v, m);
  }

 private:
  Vec low_codes_, high_codes_, digit_, rare_, cr_, lf_, two_before_, one_before_,
      high_nibble_;
  Vec raw_, codes_;
};

}  // namespace

#include "convert/generic/window.h"

static_assert(WindowSet<Avx512Window>);
HEXLOOM_DEFINE_WINDOW_KERNELS(Avx512Window)

}  // namespace hexloom::avx512
HEXLOOM_AVX512_END
