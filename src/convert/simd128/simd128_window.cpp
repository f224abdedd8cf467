// The window decoder's primitives with WebAssembly SIMD128: a window is four
// registers, its classes two nibble lookups each (swizzle), its masks one
// bitmask a register, its fields written eight bytes at a time through a
// swizzle.
#include <wasm_simd128.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/compiler.h"
#include "convert/classes.h"
#include "convert/kernels.h"

namespace hexloom::simd128 {

namespace {

// Bit i for byte i of the four vectors, whose bytes are all ones or zeros.
inline std::uint64_t bits(v128_t a, v128_t b, v128_t c, v128_t d) {
  return std::uint64_t{wasm_i8x16_bitmask(a)} | std::uint64_t{wasm_i8x16_bitmask(b)} << 16 |
         std::uint64_t{wasm_i8x16_bitmask(c)} << 32 | std::uint64_t{wasm_i8x16_bitmask(d)} << 48;
}

// All ones where a and b share a bit: there is no test instruction.
inline v128_t shares(v128_t a, v128_t b) {
  return wasm_v128_not(wasm_i8x16_eq(wasm_v128_and(a, b), wasm_i8x16_splat(0)));
}

inline v128_t splat(std::uint8_t byte) { return wasm_i8x16_splat(static_cast<std::int8_t>(byte)); }

// v's bytes 8 to 15, then w's 0 to 7: NEON's vext by 8.
inline v128_t high_low(v128_t v, v128_t w) {
  return wasm_i8x16_shuffle(v, w, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                            23);
}

class Simd128Window {
 public:
  struct Vec {
    v128_t v[4];
  };
  static constexpr bool kFastPdep = false;

  Simd128Window()
      : class_by_high_(wasm_v128_load(kClassByHigh)),
        class_by_low_(wasm_v128_load(kClassByLow)),
        value_add_(wasm_v128_load(kValueAddByHigh)) {}

  static Vec load(const char* p) {
    return {{wasm_v128_load(p), wasm_v128_load(p + 16), wasm_v128_load(p + 32),
             wasm_v128_load(p + 48)}};
  }
  static void store(const Vec& w, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) wasm_v128_store(out + 16 * i, w.v[i]);
  }
  static Vec splice(std::uint64_t context, const Vec& f) {
    const v128_t c = wasm_u64x2_make(context, 0);
    return {{wasm_i8x16_shuffle(c, f.v[0], 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22,
                                23),
             high_low(f.v[0], f.v[1]), high_low(f.v[1], f.v[2]), high_low(f.v[2], f.v[3])}};
  }
  static std::uint64_t equal(const Vec& w, std::uint8_t byte) {
    const v128_t b = splat(byte);
    return bits(wasm_i8x16_eq(w.v[0], b), wasm_i8x16_eq(w.v[1], b), wasm_i8x16_eq(w.v[2], b),
                wasm_i8x16_eq(w.v[3], b));
  }
  static std::uint64_t crs(const Vec& w) { return equal(w, '\r'); }
  static std::uint64_t ctrl_zs(const Vec& w) { return equal(w, kCtrlZ); }
  // Eight bytes at a time: each group's kept bytes swizzled to its front,
  // the upper half of a register through the index that counts from 8.
  template <int kSkip>
  static std::size_t compact(const Vec& v, std::uint64_t keep, std::uint8_t* out) {
    std::uint8_t* o = out;
    for (int g = kSkip / 8; g < 8; ++g) {
      const unsigned m = static_cast<unsigned>(keep >> 8 * g) & 0xFF;
      const v128_t index = wasm_v128_load64_zero(kCompact.at[g & 1][m]);
      wasm_v128_store64_lane(o, wasm_i8x16_swizzle(v.v[g / 2], index), 0);
      o += std::popcount(m);
    }
    return static_cast<std::size_t>(o - out);
  }
  // Each byte at a bit of m swapped for its negation, sixteen bits a
  // register spread over its bytes.
  static Vec negate(const Vec& v, std::uint64_t m) {
    if (m == 0) return v;
    const v128_t place = wasm_u8x16_make(1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128);
    const v128_t halves = wasm_i8x16_make(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    Vec n;
    for (int i = 0; i < 4; ++i) {
      const auto sixteen = static_cast<std::int16_t>(m >> 16 * i & 0xFFFF);
      const v128_t spread = wasm_i8x16_swizzle(wasm_i16x8_splat(sixteen), halves);
      const v128_t at = wasm_i8x16_eq(wasm_v128_and(spread, place), place);
      n.v[i] = wasm_v128_bitselect(wasm_i8x16_neg(v.v[i]), v.v[i], at);
    }
    return n;
  }

  // Inlined into the window loop: called, it took 43% of the time on ragged
  // lines, its window and results through memory; the other primitives
  // inlined as well made it slower.
  HEXLOOM_ALWAYS_INLINE void classify(const Vec& w, WindowMasks& m) {
    v128_t digit[4], junk[4], lf[4], cr[4], rare[4];
    for (int i = 0; i < 4; ++i) {
      const v128_t low = wasm_v128_and(w.v[i], splat(15));
      const v128_t high = wasm_u8x16_shr(w.v[i], 4);
      classes_[i] = wasm_v128_and(wasm_i8x16_swizzle(class_by_high_, high),
                                  wasm_i8x16_swizzle(class_by_low_, low));
      digit[i] = shares(classes_[i], splat(kClassDigit));
      values_[i] =
          wasm_v128_and(digit[i], wasm_i8x16_add(low, wasm_i8x16_swizzle(value_add_, high)));
      junk[i] = wasm_i8x16_eq(classes_[i], splat(0));
      lf[i] = wasm_i8x16_eq(w.v[i], splat('\n'));
      cr[i] = wasm_i8x16_eq(w.v[i], splat('\r'));
      rare[i] = shares(classes_[i], splat(kClassX | kClassSign));
    }
    m.digit = bits(digit[0], digit[1], digit[2], digit[3]);
    m.junk = bits(junk[0], junk[1], junk[2], junk[3]);
    m.lf = bits(lf[0], lf[1], lf[2], lf[3]);
    m.cr = bits(cr[0], cr[1], cr[2], cr[3]);
    m.rare = bits(rare[0], rare[1], rare[2], rare[3]);
  }
  std::uint64_t having(std::uint8_t classes) const {
    const v128_t b = splat(classes);
    return bits(shares(classes_[0], b), shares(classes_[1], b), shares(classes_[2], b),
                shares(classes_[3], b));
  }
  void classify_rare(WindowMasks& m) const {
    m.zero = having(kClassZero);
    m.x = having(kClassX);
    m.minus = having(kClassMinus);
    m.sign = having(kClassSign);
  }
  std::uint64_t solid() const { return ~having(kClassBlank | kClassControlSpace); }
  Vec pairs() const {
    Vec p;
    v128_t before = splat(0);
    for (int i = 0; i < 4; ++i) {
      // Byte j - 1's value, and byte j - 2's in the high nibble.
      const v128_t one = wasm_i8x16_shuffle(before, values_[i], 15, 16, 17, 18, 19, 20, 21, 22,
                                            23, 24, 25, 26, 27, 28, 29, 30);
      const v128_t two = wasm_i8x16_shuffle(before, values_[i], 14, 15, 16, 17, 18, 19, 20, 21,
                                            22, 23, 24, 25, 26, 27, 28, 29);
      p.v[i] = wasm_v128_or(one, wasm_i8x16_shl(two, 4));
      before = values_[i];
    }
    return p;
  }

 private:
  v128_t class_by_high_, class_by_low_, value_add_;
  v128_t classes_[4], values_[4];
};

}  // namespace

#include "convert/generic/window.h"

static_assert(WindowSet<Simd128Window>);
HEXLOOM_DEFINE_WINDOW_KERNELS(Simd128Window)

}  // namespace hexloom::simd128
