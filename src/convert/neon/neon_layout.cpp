// The layout kernel's chunk with NEON: up to 128 bytes in eight registers,
// compared with the layout's exact bytes and digits; the value of the two
// digits at every byte, and the fields' bytes gathered from them by table
// lookups over the chunk's two halves.
#include <arm_neon.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "convert/kernels.h"

namespace hexloom::neon {

namespace {

class NeonLayout {
 public:
  explicit NeonLayout(const Layout& l) : pieces_((l.chunk + 15) / 16) {
    std::uint8_t exact[Layout::kChunkMax];
    std::uint8_t digit[Layout::kChunkMax];
    for (int i = 0; i < Layout::kChunkMax; ++i) {
      exact[i] = (l.exact[i / 64] >> (i % 64) & 1) != 0 ? 0xFF : 0;
      digit[i] = (l.digit[i / 64] >> (i % 64) & 1) != 0 ? 0xFF : 0;
    }
    for (int k = 0; k < kPieces; ++k) {
      bytes_[k] = vld1q_u8(l.bytes + 16 * k);
      exact_[k] = vld1q_u8(exact + 16 * k);
      digit_[k] = vld1q_u8(digit + 16 * k);
    }
    // Places in the first half, and in the second less 64, where the
    // other half's lookup gives nothing (0xFF) and leaves the byte be.
    std::uint8_t low[Layout::kFieldsMax];
    std::uint8_t high[Layout::kFieldsMax];
    std::fill(low, low + Layout::kFieldsMax, 0xFF);
    std::fill(high, high + Layout::kFieldsMax, 0xFF);
    for (int f = 0; f < l.fields; ++f) {
      if (l.first[f] < 64) {
        low[f] = l.first[f];
      } else {
        high[f] = static_cast<std::uint8_t>(l.first[f] - 64);
      }
    }
    for (int h = 0; h < 2; ++h) {
      low_[h] = vld1q_u8(low + 16 * h);
      high_[h] = vld1q_u8(high + 16 * h);
    }
  }

  bool chunk(const char* p, std::uint8_t* out) const {
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    uint8x16_t v[kPieces + 1];
    uint8x16_t bad = vdupq_n_u8(0);
    for (int k = 0; k < kPieces; ++k) v[k] = vdupq_n_u8(0);
    v[kPieces] = vdupq_n_u8(0);
    for (int k = 0; k < pieces_; ++k) {
      v[k] = vld1q_u8(b + 16 * k);
      bad = vorrq_u8(bad, vbicq_u8(exact_[k], vceqq_u8(v[k], bytes_[k])));
      bad = vorrq_u8(bad, vbicq_u8(digit_[k], digits(v[k])));
    }
    if (vmaxvq_u8(bad) != 0) return false;
    // At each byte, its value and the next one's as one byte.
    uint8x16x4_t pairs[2];
    uint8x16_t value = values(v[0]);
    for (int k = 0; k < kPieces; ++k) {
      const uint8x16_t next = values(v[k + 1]);
      pairs[k / 4].val[k % 4] = vorrq_u8(vshlq_n_u8(value, 4), vextq_u8(value, next, 1));
      value = next;
    }
    for (int h = 0; h < 2; ++h) {
      const uint8x16_t bytes =
          vqtbx4q_u8(vqtbl4q_u8(pairs[0], low_[h]), pairs[1], high_[h]);
      vst1q_u8(out + 16 * h, bytes);
    }
    return true;
  }

 private:
  static constexpr int kPieces = Layout::kChunkMax / 16;

  static uint8x16_t digits(uint8x16_t v) {
    const uint8x16_t decimal = vcltq_u8(vsubq_u8(v, vdupq_n_u8('0')), vdupq_n_u8(10));
    const uint8x16_t letter = vcltq_u8(
        vsubq_u8(vorrq_u8(v, vdupq_n_u8(0x20)), vdupq_n_u8('a')), vdupq_n_u8(6));
    return vorrq_u8(decimal, letter);
  }
  // A digit's value: the low nibble of it, 9 more for a letter.
  static uint8x16_t values(uint8x16_t v) {
    const uint8x16_t letter = vcgtq_u8(v, vdupq_n_u8('9'));
    return vandq_u8(vaddq_u8(v, vandq_u8(letter, vdupq_n_u8(9))), vdupq_n_u8(0x0F));
  }

  int pieces_;
  uint8x16_t bytes_[kPieces], exact_[kPieces], digit_[kPieces];
  uint8x16_t low_[2], high_[2];
};

}  // namespace

#include "convert/generic/layout.h"

HEXLOOM_DEFINE_LAYOUT_KERNEL(NeonLayout)

}  // namespace hexloom::neon
