// What each instruction set provides to the block kernel: the classes of a
// 64-byte block.  Included inside the set's namespace (see
// generic/canonical.h); the set defines
//
//   void classify_block(const char* block, BlockClasses& classes);
//
// which reads exactly the 64 bytes at block,
//
//   void compact8(const std::uint8_t* values, const std::uint8_t* index,
//                 std::uint8_t* out);
//
// which writes the 8 bytes values[index[0]], ..., values[index[7]] to out,
// and emit_fields() (see generic/emit.h, which most sets include).
#pragma once

// Included before the namespace is opened, so these only say what is used.
#include <cstdint>

#include "char_class.h"

// Bit i of each mask stands for byte i of the block.
struct BlockClasses {
  std::uint64_t digit;  // 0-9, a-f, A-F
  std::uint64_t zero;   // 0, which may start "0x"
  std::uint64_t x;      // x or X
  std::uint64_t sign;   // + or -
  std::uint64_t minus;
  std::uint64_t other;  // no digit, white space, sign or x: junk, and NUL
  std::uint64_t lf;
  std::uint64_t cr;
  // At each byte, the value of the two hex digits that end there: its own
  // in the low nibble, the byte before's in the high one, a non-digit
  // counting 0.  At byte 0 the byte before counts 0; the kernel, which
  // knows the block before, adds it.
  alignas(32) std::uint8_t pair[64];
};

// Each byte's classes as the bits of one byte, for the sets that find them
// in a table.
enum : std::uint8_t {
  kClassDigit = 1,
  kClassZero = 2,
  kClassX = 4,
  kClassSign = 8,
  kClassMinus = 16,
  kClassOther = 32,
  kClassLf = 64,
  kClassCr = 128,
};
constexpr std::uint8_t byte_classes(unsigned char c) {
  const bool digit = hex_value(c) < 16;
  unsigned k = digit ? kClassDigit : 0;
  if (c == '0') k |= kClassZero;
  if (c == 'x' || c == 'X') k |= kClassX;
  if (c == '+' || c == '-') k |= kClassSign;
  if (c == '-') k |= kClassMinus;
  if (!digit && !is_space(c) && (k & (kClassX | kClassSign)) == 0) k |= kClassOther;
  if (c == '\n') k |= kClassLf;
  if (c == '\r') k |= kClassCr;
  return static_cast<std::uint8_t>(k);
}
// A digit's value, 0 for any other byte.
constexpr std::uint8_t digit_value(unsigned char c) {
  return static_cast<std::uint8_t>(hex_value(c) < 16 ? hex_value(c) : 0);
}

// A field's byte: its value, negated if it had a minus (negative is 0 or 1).
inline std::uint8_t negate_if(unsigned value, unsigned negative) {
  return static_cast<std::uint8_t>((value ^ (0u - negative)) + negative);
}

// For each set of bits of a byte, the places of its set bits, lowest first;
// the rest are 0.
struct CompactIndex {
  std::uint8_t at[256][8];
};
constexpr CompactIndex make_compact_index() {
  CompactIndex t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned n = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((m >> i & 1) != 0) t.at[m][n++] = static_cast<std::uint8_t>(i);
    }
  }
  return t;
}
inline constexpr CompactIndex kCompactIndex = make_compact_index();
