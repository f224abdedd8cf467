// Canonical lines with WebAssembly SIMD128, one at a time.  There is no
// de-interleaving load: each of a line's first digits, second digits and
// blanks comes from its three registers by two shuffles, which are most of
// the time a line takes.
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "convert/classes.h"
#include "convert/kernels.h"

namespace hexloom::simd128 {

#include "convert/generic/canonical.h"

namespace {

// A byte's test and value as a hex digit by arithmetic, which the vectors
// below do lane by lane: a swizzle, for a table lookup, takes three
// instructions on x86.  Checked against the character classes.
consteval bool arithmetic_matches_classes() {
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    const bool decimal = static_cast<unsigned char>(byte - '0') < 10;
    const bool letter = static_cast<unsigned char>((byte | 0x20) - 'a') < 6;
    if ((decimal || letter) != ((byte_class(byte) & kClassDigit) != 0)) return false;
    if ((decimal || letter) && (c & 15) + (letter ? 9 : 0) != hex_value(byte)) return false;
  }
  return true;
}
static_assert(arithmetic_matches_classes());

// The nibble values of c; ok is all ones where a byte is a hex digit, zero
// where it is not.
inline v128_t nibbles(v128_t c, v128_t& ok) {
  const v128_t decimal =
      wasm_u8x16_lt(wasm_i8x16_sub(c, wasm_i8x16_splat('0')), wasm_i8x16_splat(10));
  const v128_t letter = wasm_u8x16_lt(
      wasm_i8x16_sub(wasm_v128_or(c, wasm_i8x16_splat(0x20)), wasm_i8x16_splat('a')),
      wasm_i8x16_splat(6));
  ok = wasm_v128_or(decimal, letter);
  return wasm_i8x16_add(wasm_v128_and(c, wasm_i8x16_splat(15)),
                        wasm_v128_and(letter, wasm_i8x16_splat(9)));
}

// Bytes k, k + 3, k + 6, ... of the 48 in a, b and c: those below 32 from a
// and b, the rest from c.
template <int k>
inline v128_t every_third(v128_t a, v128_t b, v128_t c) {
  constexpr int n = (32 - k + 2) / 3;  // how many come from a and b
  const v128_t front =
      wasm_i8x16_shuffle(a, b, k, k + 3, k + 6, k + 9, k + 12, k + 15, k + 18, k + 21, k + 24,
                         k + 27, (k + 30) % 32, 0, 0, 0, 0, 0);
  // The bytes of c go after the first n; c's first is byte 3n + k - 32.
  constexpr int c0 = 16 + 3 * n + k - 32;
  if constexpr (n == 11) {
    return wasm_i8x16_shuffle(front, c, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, c0, c0 + 3, c0 + 6,
                              c0 + 9, c0 + 12);
  } else {
    return wasm_i8x16_shuffle(front, c, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, c0, c0 + 3, c0 + 6,
                              c0 + 9, c0 + 12, c0 + 15);
  }
}

}  // namespace

std::size_t canonical(const char*& text, const char* end, std::uint8_t* out,
                      std::size_t max_lines) {
  const v128_t blank = wasm_i8x16_splat(' ');
  const v128_t tab = wasm_i8x16_splat('\t');
  // The sixteenth "blank" is the line end, which find_body has checked.
  const v128_t line_end = wasm_i8x16_make(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
  return canonical_lines(
      text, end, out, max_lines, [&](const char* q, std::uint8_t* bytes) {
        const v128_t a = wasm_v128_load(q);
        const v128_t b = wasm_v128_load(q + 16);
        const v128_t c = wasm_v128_load(q + 32);
        v128_t hi_ok;
        v128_t lo_ok;
        const v128_t hi = nibbles(every_third<0>(a, b, c), hi_ok);
        const v128_t lo = nibbles(every_third<1>(a, b, c), lo_ok);
        const v128_t gaps = every_third<2>(a, b, c);
        const v128_t blanks_ok = wasm_v128_or(
            wasm_v128_or(wasm_i8x16_eq(gaps, blank), wasm_i8x16_eq(gaps, tab)), line_end);
        const v128_t ok = wasm_v128_and(wasm_v128_and(hi_ok, lo_ok), blanks_ok);
        if (!wasm_i8x16_all_true(ok)) return false;
        wasm_v128_store(bytes, wasm_v128_or(wasm_i8x16_shl(hi, 4), lo));
        return true;
      });
}

}  // namespace hexloom::simd128
