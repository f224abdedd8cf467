// Character classes of the dump text, shared by the input layer, the scanner
// and the fast paths.
#pragma once

namespace hexloom {

// The first Ctrl-Z ends the text; carriage returns are dropped from it.
inline constexpr char kCtrlZ = '\x1a';
inline constexpr char kCarriageReturn = '\r';

// A data line gives at most this many bytes.
inline constexpr int kMaxFields = 16;
// A number holds this many hex digits past its leading zeros, 32 bits; the
// next digit ends it, and the digits after start another.
inline constexpr unsigned kNumberDigits = 8;

// The six white-space characters; bytes 0x80..0xFF are never white space.
constexpr bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// White space within a line: all of it but the line feed.
constexpr bool is_line_space(unsigned char c) { return is_space(c) && c != '\n'; }

// Value of a hexadecimal digit, or 16 for any other byte.
constexpr unsigned hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 16;
}

// A byte that no number holds and that separates none: where it stands, a
// line's data has ended.
constexpr bool is_junk(unsigned char c) {
  return hex_value(c) == 16 && !is_space(c) && c != '+' && c != '-' && c != 'x' &&
         c != 'X';
}

}  // namespace hexloom
