// The classes of a byte as the kernels see them, named once; every set's
// tables are built from these or checked against them at compile time.
// Included before a set's namespace and target region: the tables are data
// of namespace hexloom, once in the binary, and the functions that build
// them run only at compile time, so that no set's code is shared.
#pragma once

#include <cstdint>

#include "base/char_class.h"

namespace hexloom {

// Each byte's classes as the bits of one byte; a byte with none is junk
// (NUL, and every byte from 0x80, among them).  Line feed and CR are found
// by comparing the byte itself.
enum : std::uint8_t {
  kClassDecimal = 1,  // 0-9
  kClassLetter = 2,   // a-f, A-F
  kClassZero = 4,     // 0, which may start "0x"
  kClassX = 8,        // x or X
  kClassMinus = 16,
  kClassSign = 32,           // + or -
  kClassBlank = 64,          // space
  kClassControlSpace = 128,  // tab, LF, VT, FF, CR
};
inline constexpr std::uint8_t kClassDigit = kClassDecimal | kClassLetter;

consteval std::uint8_t byte_class(unsigned char c) {
  unsigned k = 0;
  if (c >= '0' && c <= '9') k |= kClassDecimal;
  if (hex_value(c) < 16 && !(c >= '0' && c <= '9')) k |= kClassLetter;
  if (c == '0') k |= kClassZero;
  if (c == 'x' || c == 'X') k |= kClassX;
  if (c == '-') k |= kClassMinus;
  if (c == '+' || c == '-') k |= kClassSign;
  if (c == ' ') k |= kClassBlank;
  if (is_space(c) && c != ' ') k |= kClassControlSpace;
  return static_cast<std::uint8_t>(k);
}
consteval bool junk_is_classless() {
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte_class(byte) == 0) != is_junk(byte)) return false;
  }
  return true;
}
static_assert(junk_is_classless());

// Each byte's value as a hex digit, or 16.
struct NibbleTable {
  std::uint8_t value[256];
};
consteval NibbleTable make_nibbles() {
  NibbleTable table{};
  for (unsigned c = 0; c < 256; ++c)
    table.value[c] = static_cast<std::uint8_t>(hex_value(static_cast<unsigned char>(c)));
  return table;
}
inline constexpr NibbleTable kNibble = make_nibbles();

// A digit's value, 0 for any other byte.
consteval std::uint8_t digit_value(unsigned char c) {
  return static_cast<std::uint8_t>(hex_value(c) < 16 ? hex_value(c) : 0);
}

// Whether a table looked up by high nibble and one by low nibble give, ANDed,
// every byte's classes; and whether add, looked up by high nibble and added
// to the low nibble, gives every digit's value.
consteval bool nibble_tables_match(const std::uint8_t (&by_high)[16],
                                   const std::uint8_t (&by_low)[16],
                                   const std::uint8_t (&add)[16]) {
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if ((by_high[c >> 4] & by_low[c & 15]) != byte_class(byte)) return false;
    if (hex_value(byte) < 16 && ((c & 15) + add[c >> 4]) != hex_value(byte)) return false;
  }
  return true;
}

// The nibble tables of the sets that look classes up by nibble.
inline constexpr std::uint8_t kClassByHigh[16] = {
    0x80, 0, 0x70, 0x05, 0x02, 0x08, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr std::uint8_t kClassByLow[16] = {0x45, 0x03, 0x03, 0x03, 0x03, 0x03,
                                                 0x03, 0x01, 0x09, 0x81, 0x80, 0xA0,
                                                 0x80, 0xB0, 0,    0};
// Letters count from 10.
inline constexpr std::uint8_t kValueAddByHigh[16] = {0, 0, 0, 0, 9, 0, 9, 0,
                                                     0, 0, 0, 0, 0, 0, 0, 0};
static_assert(nibble_tables_match(kClassByHigh, kClassByLow, kValueAddByHigh),
              "the nibble tables disagree with the character classes");

// The same with only the digit bits, for the canonical kernels: nonzero just
// where a byte is a digit.
struct DigitTables {
  std::uint8_t by_high[16];
  std::uint8_t by_low[16];
};
consteval DigitTables make_digit_tables() {
  DigitTables t{};
  for (int i = 0; i < 16; ++i) {
    t.by_high[i] = kClassByHigh[i] & kClassDigit;
    t.by_low[i] = kClassByLow[i] & kClassDigit;
  }
  return t;
}
inline constexpr DigitTables kDigitClass = make_digit_tables();

// For each 8-bit mask, the places of its set bits, lowest first, the rest
// 0; and the same 8 higher, for the upper half of a 16-byte register: the
// shuffles of the sets that pack bytes eight at a time.
struct CompactIndex {
  alignas(8) std::uint8_t at[2][256][8];
};
consteval CompactIndex make_compact_index() {
  CompactIndex t{};
  for (unsigned half = 0; half < 2; ++half) {
    for (unsigned m = 0; m < 256; ++m) {
      unsigned n = 0;
      for (unsigned i = 0; i < 8; ++i) {
        if ((m >> i & 1) != 0)
          t.at[half][m][n++] = static_cast<std::uint8_t>(8 * half + i);
      }
    }
  }
  return t;
}
inline constexpr CompactIndex kCompact = make_compact_index();

}  // namespace hexloom
