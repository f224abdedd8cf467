// Canonical lines with NEON, one at a time: a de-interleaving load splits a
// line's body into its first digits, its second digits and its blanks.
#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "convert/classes.h"
#include "convert/kernels.h"

namespace hexloom::neon {

#include "convert/generic/canonical.h"

namespace {

// The sixteenth "blank" is the line end, which find_body has checked.
constexpr std::uint8_t kLineEnd[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};

struct Tables {
  uint8x16_t class_hi = vld1q_u8(kDigitClass.by_high);
  uint8x16_t class_lo = vld1q_u8(kDigitClass.by_low);
  uint8x16_t add_hi = vld1q_u8(kValueAddByHigh);
};

// The nibble values of c; ok is all ones where a byte is a hex digit, zero
// where it is not.
inline uint8x16_t nibbles(uint8x16_t c, const Tables& t, uint8x16_t& ok) {
  const uint8x16_t lo = vandq_u8(c, vdupq_n_u8(15));
  const uint8x16_t hi = vshrq_n_u8(c, 4);
  const uint8x16_t cls = vandq_u8(vqtbl1q_u8(t.class_hi, hi), vqtbl1q_u8(t.class_lo, lo));
  ok = vtstq_u8(cls, cls);
  return vaddq_u8(lo, vqtbl1q_u8(t.add_hi, hi));
}

}  // namespace

std::size_t canonical(const char*& text, const char* end, std::uint8_t* out,
                      std::size_t max_lines) {
  const Tables t;
  const uint8x16_t blank = vdupq_n_u8(' ');
  const uint8x16_t tab = vdupq_n_u8('\t');
  const uint8x16_t line_end = vld1q_u8(kLineEnd);
  return canonical_lines(
      text, end, out, max_lines, [&](const char* q, std::uint8_t* bytes) {
        const uint8x16x3_t body = vld3q_u8(reinterpret_cast<const std::uint8_t*>(q));
        uint8x16_t hi_ok;
        uint8x16_t lo_ok;
        const uint8x16_t hi = nibbles(body.val[0], t, hi_ok);
        const uint8x16_t lo = nibbles(body.val[1], t, lo_ok);
        const uint8x16_t blanks_ok = vorrq_u8(
            vorrq_u8(vceqq_u8(body.val[2], blank), vceqq_u8(body.val[2], tab)), line_end);
        const uint8x16_t ok = vandq_u8(vandq_u8(hi_ok, lo_ok), blanks_ok);
        if (vminvq_u8(ok) == 0) return false;
        vst1q_u8(bytes, vorrq_u8(vshlq_n_u8(hi, 4), lo));
        return true;
      });
}

}  // namespace hexloom::neon
