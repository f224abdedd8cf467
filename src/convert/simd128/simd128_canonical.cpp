// Canonical lines with WebAssembly SIMD128, one at a time.  There is no
// de-interleaving load, and V8 makes each two-input shuffle three x86
// instructions: the line's 48 bytes are checked where they stand, each
// digit paired with the next by shifts, and only the pairs at the fields'
// starts gathered, by two shuffles.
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
  // x < n as x - (n - 1), saturated, being 0: two instructions on x86,
  // where an unsigned compare takes four.
  const v128_t zero = wasm_i8x16_splat(0);
  const v128_t decimal = wasm_i8x16_eq(
      wasm_u8x16_sub_sat(wasm_i8x16_sub(c, wasm_i8x16_splat('0')), wasm_i8x16_splat(9)), zero);
  const v128_t letter = wasm_i8x16_eq(
      wasm_u8x16_sub_sat(
          wasm_i8x16_sub(wasm_v128_or(c, wasm_i8x16_splat(0x20)), wasm_i8x16_splat('a')),
          wasm_i8x16_splat(5)),
      zero);
  ok = wasm_v128_or(decimal, letter);
  return wasm_i8x16_add(wasm_v128_and(c, wasm_i8x16_splat(15)),
                        wasm_v128_and(letter, wasm_i8x16_splat(9)));
}

// Bytes 0, 3, 6, ... 45 of the 48 in a, b and c.
inline v128_t every_third(v128_t a, v128_t b, v128_t c) {
  const v128_t front =
      wasm_i8x16_shuffle(a, b, 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 0, 0, 0, 0, 0);
  return wasm_i8x16_shuffle(front, c, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 20, 23, 26, 29);
}

}  // namespace

std::size_t canonical(const char*& text, const char* end, std::uint8_t* out,
                      std::size_t max_lines) {
  // Each of the 48 bytes: a digit (-1), a blank (1) or the line end (0),
  // which find_body has checked.
  const v128_t kind[3] = {
      wasm_i8x16_make(-1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1),
      wasm_i8x16_make(-1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1),
      wasm_i8x16_make(1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 0)};
  const v128_t checked[3] = {wasm_i8x16_splat(-1), wasm_i8x16_splat(-1),
                             wasm_i8x16_ne(kind[2], wasm_i8x16_splat(0))};
  const v128_t blank = wasm_i8x16_splat(' ');
  const v128_t tab = wasm_i8x16_splat('\t');
  const v128_t one = wasm_i8x16_splat(1);
  return canonical_lines(
      text, end, out, max_lines, [&](const char* q, std::uint8_t* bytes) {
        v128_t v[3];
        v128_t bad = wasm_i8x16_splat(0);
        for (int i = 0; i < 3; ++i) {
          const v128_t c = wasm_v128_load(q + 16 * i);
          v128_t digit;
          v[i] = nibbles(c, digit);
          const v128_t blanks = wasm_v128_or(wasm_i8x16_eq(c, blank), wasm_i8x16_eq(c, tab));
          // A digit where one must be, a blank where one must be.
          const v128_t is = wasm_v128_or(digit, wasm_v128_and(blanks, one));
          bad = wasm_v128_or(bad, wasm_v128_and(wasm_v128_xor(is, kind[i]), checked[i]));
        }
        if (wasm_v128_any_true(bad)) return false;
        // At byte j, its value and the next one's, inside each 8-byte half:
        // a field's byte, for every field but those at 15 and 39, which
        // straddle two halves and are put in lane by lane.
        v128_t pair[3];
        for (int i = 0; i < 3; ++i)
          pair[i] = wasm_v128_or(wasm_i16x8_shl(v[i], 4), wasm_u64x2_shr(v[i], 8));
        v128_t fields = every_third(pair[0], pair[1], pair[2]);
        fields = wasm_u8x16_replace_lane(
            fields, 5,
            static_cast<std::uint8_t>(wasm_u8x16_extract_lane(v[0], 15) << 4 |
                                      wasm_u8x16_extract_lane(v[1], 0)));
        fields = wasm_u8x16_replace_lane(
            fields, 13,
            static_cast<std::uint8_t>(wasm_u8x16_extract_lane(v[2], 7) << 4 |
                                      wasm_u8x16_extract_lane(v[2], 8)));
        wasm_v128_store(bytes, fields);
        return true;
      });
}

}  // namespace hexloom::simd128
