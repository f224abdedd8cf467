// The window decoder's primitives with NEON: a window is four registers,
// its classes two nibble lookups each, its fields written eight bytes at a
// time through a table lookup.
#include <arm_neon.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "convert/classes.h"
#include "convert/kernels.h"

namespace hexloom::neon {

namespace {

constexpr std::uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                       1, 2, 4, 8, 16, 32, 64, 128};

// Bit i for byte i of the four vectors, whose bytes are all ones or zeros:
// each byte weighted by its place in its half, then added up pairwise until
// each half is one byte.
inline std::uint64_t bits(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
  const uint8x16_t weights = vld1q_u8(kWeights);
  const uint8x16_t ab = vpaddq_u8(vandq_u8(a, weights), vandq_u8(b, weights));
  const uint8x16_t cd = vpaddq_u8(vandq_u8(c, weights), vandq_u8(d, weights));
  const uint8x16_t abcd = vpaddq_u8(ab, cd);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
}

class NeonWindow {
 public:
  struct Vec {
    uint8x16_t v[4];
  };
  static constexpr bool kFastPdep = false;

  NeonWindow()
      : class_by_high_(vld1q_u8(kClassByHigh)),
        class_by_low_(vld1q_u8(kClassByLow)),
        value_add_(vld1q_u8(kValueAddByHigh)) {}

  static Vec load(const char* p) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    return {{vld1q_u8(b), vld1q_u8(b + 16), vld1q_u8(b + 32), vld1q_u8(b + 48)}};
  }
  static void store(const Vec& w, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) vst1q_u8(out + 16 * i, w.v[i]);
  }
  static Vec splice(std::uint64_t context, const Vec& f) {
    return {{vcombine_u8(vcreate_u8(context), vget_low_u8(f.v[0])),
             vextq_u8(f.v[0], f.v[1], 8), vextq_u8(f.v[1], f.v[2], 8),
             vextq_u8(f.v[2], f.v[3], 8)}};
  }
  static std::uint64_t crs(const Vec& w) {
    const uint8x16_t cr = vdupq_n_u8('\r');
    return bits(vceqq_u8(w.v[0], cr), vceqq_u8(w.v[1], cr), vceqq_u8(w.v[2], cr),
                vceqq_u8(w.v[3], cr));
  }
  static std::uint64_t ctrl_zs(const Vec& w) {
    const uint8x16_t z = vdupq_n_u8(kCtrlZ);
    return bits(vceqq_u8(w.v[0], z), vceqq_u8(w.v[1], z), vceqq_u8(w.v[2], z),
                vceqq_u8(w.v[3], z));
  }
  // Eight bytes at a time through a table lookup, each group's count at
  // once: a popcount of a general register is four instructions here, a
  // vector lane one.
  template <int kSkip>
  static std::size_t compact(const Vec& v, std::uint64_t keep, std::uint8_t* out) {
    std::uint8_t counts[8];
    vst1_u8(counts, vcnt_u8(vcreate_u8(keep)));
    std::uint8_t* o = out;
    for (int g = kSkip / 8; g < 8; ++g) {
      const unsigned m = static_cast<unsigned>(keep >> 8 * g) & 0xFF;
      const uint8x8_t group =
          (g & 1) != 0 ? vget_high_u8(v.v[g / 2]) : vget_low_u8(v.v[g / 2]);
      vst1_u8(o, vtbl1_u8(group, vld1_u8(kCompact.at[0][m])));
      o += counts[g];
    }
    return static_cast<std::size_t>(o - out);
  }
  // A byte at a time: few fields have a minus.
  static Vec negate(const Vec& v, std::uint64_t m) {
    if (m == 0) return v;
    std::uint8_t bytes[64];
    store(v, bytes);
    for (; m != 0; m &= m - 1) {
      std::uint8_t& b = bytes[std::countr_zero(m)];
      b = static_cast<std::uint8_t>(0u - b);
    }
    return load(reinterpret_cast<const char*>(bytes));
  }

  void classify(const Vec& w, WindowMasks& m) {
    uint8x16_t digit[4], junk[4], lf[4], cr[4], rare[4];
    for (int i = 0; i < 4; ++i) {
      const uint8x16_t low = vandq_u8(w.v[i], vdupq_n_u8(15));
      const uint8x16_t high = vshrq_n_u8(w.v[i], 4);
      classes_[i] =
          vandq_u8(vqtbl1q_u8(class_by_high_, high), vqtbl1q_u8(class_by_low_, low));
      digit[i] = vtstq_u8(classes_[i], vdupq_n_u8(kClassDigit));
      values_[i] = vandq_u8(digit[i], vaddq_u8(low, vqtbl1q_u8(value_add_, high)));
      junk[i] = vceqzq_u8(classes_[i]);
      lf[i] = vceqq_u8(w.v[i], vdupq_n_u8('\n'));
      cr[i] = vceqq_u8(w.v[i], vdupq_n_u8('\r'));
      rare[i] = vtstq_u8(classes_[i], vdupq_n_u8(kClassX | kClassSign));
    }
    m.digit = bits(digit[0], digit[1], digit[2], digit[3]);
    m.junk = bits(junk[0], junk[1], junk[2], junk[3]);
    m.lf = bits(lf[0], lf[1], lf[2], lf[3]);
    m.cr = bits(cr[0], cr[1], cr[2], cr[3]);
    m.rare = bits(rare[0], rare[1], rare[2], rare[3]);
  }
  void classify_rare(WindowMasks& m) const {
    const auto mask = [&](std::uint8_t bit) {
      const uint8x16_t b = vdupq_n_u8(bit);
      return bits(vtstq_u8(classes_[0], b), vtstq_u8(classes_[1], b),
                  vtstq_u8(classes_[2], b), vtstq_u8(classes_[3], b));
    };
    m.zero = mask(kClassZero);
    m.x = mask(kClassX);
    m.minus = mask(kClassMinus);
    m.sign = mask(kClassSign);
  }
  std::uint64_t solid() const {
    const uint8x16_t space = vdupq_n_u8(kClassBlank | kClassControlSpace);
    return ~bits(vtstq_u8(classes_[0], space), vtstq_u8(classes_[1], space),
                 vtstq_u8(classes_[2], space), vtstq_u8(classes_[3], space));
  }
  Vec pairs() const {
    Vec p;
    uint8x16_t before = vdupq_n_u8(0);
    for (int i = 0; i < 4; ++i) {
      p.v[i] = vorrq_u8(vextq_u8(before, values_[i], 15),
                        vshlq_n_u8(vextq_u8(before, values_[i], 14), 4));
      before = values_[i];
    }
    return p;
  }

 private:
  uint8x16_t class_by_high_, class_by_low_, value_add_;
  uint8x16_t classes_[4], values_[4];
};

}  // namespace

#include "convert/generic/window.h"

static_assert(WindowSet<NeonWindow>);
HEXLOOM_DEFINE_WINDOW_KERNELS(NeonWindow)

}  // namespace hexloom::neon
