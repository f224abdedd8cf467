// CRC-32 by folding with carry-less multiplication (PCLMULQDQ), as Intel's
// "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ" lays it
// out: four 128-bit lanes folded 64 bytes at a time, folded into one, then
// to 64 and 32 bits and reduced by Barrett's method.  The constants are
// powers of x modulo the polynomial, bit-reflected, from that paper.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "checksum/folds.h"

// What the CPU must have, on each function that uses it: the standard
// headers' inline functions are not built for it.
#if defined(__GNUC__)
#define HEXLOOM_CLMUL __attribute__((target("pclmul,sse4.1")))
#else
#define HEXLOOM_CLMUL
#endif

namespace hexloom {

namespace {

HEXLOOM_CLMUL inline __m128i load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x folded over 128 bits onto next: x's halves times k's, added to next.
HEXLOOM_CLMUL inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

HEXLOOM_CLMUL std::uint32_t crc32_clmul(std::uint32_t state, const std::uint8_t* p,
                                        std::size_t size) {
  if (size < 64) return crc32_tail(state, p, size);
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    x1 = fold(x1, k1k2, load(p));
    x2 = fold(x2, k1k2, load(p + 16));
    x3 = fold(x3, k1k2, load(p + 32));
    x4 = fold(x4, k1k2, load(p + 48));
  }
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  for (; size >= 16; p += 16, size -= 16) x1 = fold(x1, k3k4, load(p));

  // 128 bits to 64, then to 32 with Barrett's reduction.
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00),
                    _mm_srli_si128(x, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  state = static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
  return crc32_tail(state, p, size);
}

}  // namespace hexloom
