// The block kernel with NEON: each 64-byte block classified as four vectors.
#include <arm_neon.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "char_class.h"
#include "convert/kernels.h"

namespace hexloom::neon {

#include "convert/generic/block.h"

namespace {

// Class bits of a byte, found as the bits its high nibble allows and its low
// nibble allows: a digit 0-9 (1), a-f (2), 0 (4), x (8), minus (16), plus
// (32), blank (64), tab to CR (128).
// By high nibble, then by low nibble.
constexpr std::uint8_t kClassHi[16] = {0x80, 0, 0x70, 0x05, 0x02, 0x08, 0x02, 0x08,
                                       0,    0, 0,    0,    0,    0,    0,    0};
constexpr std::uint8_t kClassLo[16] = {0x45, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x01,
                                       0x09, 0x81, 0x80, 0xA0, 0x80, 0x90, 0,    0};
// Letters count from 10.
constexpr std::uint8_t kAddHi[16] = {0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                       1, 2, 4, 8, 16, 32, 64, 128};

// Bit i for byte i of the four vectors, whose bytes are all ones or zeros:
// each byte weighted by its place in its half, then added up pairwise until
// each half is one byte.
inline std::uint64_t bits(const uint8x16_t (&m)[4]) {
  const uint8x16_t weights = vld1q_u8(kWeights);
  const uint8x16_t a = vpaddq_u8(vandq_u8(m[0], weights), vandq_u8(m[1], weights));
  const uint8x16_t b = vpaddq_u8(vandq_u8(m[2], weights), vandq_u8(m[3], weights));
  const uint8x16_t ab = vpaddq_u8(a, b);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(ab, ab)), 0);
}

}  // namespace

inline void classify_block(const char* block, BlockClasses& classes) {
  const uint8x16_t class_hi = vld1q_u8(kClassHi);
  const uint8x16_t class_lo = vld1q_u8(kClassLo);
  const uint8x16_t add_hi = vld1q_u8(kAddHi);
  uint8x16_t digit[4], zero[4], x[4], sign[4], minus[4], other[4], lf[4], cr[4];
  uint8x16_t previous = vdupq_n_u8(0);
  for (int v = 0; v < 4; ++v) {
    const uint8x16_t c = vld1q_u8(reinterpret_cast<const std::uint8_t*>(block) + 16 * v);
    const uint8x16_t lo = vandq_u8(c, vdupq_n_u8(15));
    const uint8x16_t hi = vshrq_n_u8(c, 4);
    const uint8x16_t cls = vandq_u8(vqtbl1q_u8(class_hi, hi), vqtbl1q_u8(class_lo, lo));
    digit[v] = vtstq_u8(cls, vdupq_n_u8(0x03));
    zero[v] = vtstq_u8(cls, vdupq_n_u8(0x04));
    x[v] = vtstq_u8(cls, vdupq_n_u8(0x08));
    sign[v] = vtstq_u8(cls, vdupq_n_u8(0x30));
    minus[v] = vtstq_u8(cls, vdupq_n_u8(0x10));
    other[v] = vceqzq_u8(cls);
    lf[v] = vceqq_u8(c, vdupq_n_u8('\n'));
    cr[v] = vceqq_u8(c, vdupq_n_u8('\r'));
    const uint8x16_t value = vandq_u8(digit[v], vaddq_u8(lo, vqtbl1q_u8(add_hi, hi)));
    // The value of the byte before each: shifted in from the vector before.
    const uint8x16_t before = vextq_u8(previous, value, 15);
    const uint8x16_t pair = vorrq_u8(value, vshlq_n_u8(before, 4));
    vst1q_u8(classes.pair + 16 * v, pair);
    previous = value;
  }
  classes.digit = bits(digit);
  classes.zero = bits(zero);
  classes.x = bits(x);
  classes.sign = bits(sign);
  classes.minus = bits(minus);
  classes.other = bits(other);
  classes.lf = bits(lf);
  classes.cr = bits(cr);
}

inline void compact8(const std::uint8_t* values, const std::uint8_t* index,
                     std::uint8_t* out) {
  vst1_u8(out, vtbl1_u8(vld1_u8(values), vld1_u8(index)));
}

#include "convert/generic/emit.h"
// After the functions it is written over.
#include "convert/generic/block_kernel.h"

}  // namespace hexloom::neon
