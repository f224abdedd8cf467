// Included inside each instruction set's namespace (see generic/canonical.h).
#pragma once

// Included before the namespace is opened, so these only say what is used.
#include <cstdint>

#include "char_class.h"

// Each byte's value as a hex digit, or 16.
struct NibbleTable {
  std::uint8_t value[256];
};
constexpr NibbleTable make_nibbles() {
  NibbleTable table{};
  for (unsigned c = 0; c < 256; ++c)
    table.value[c] = static_cast<std::uint8_t>(hex_value(static_cast<unsigned char>(c)));
  return table;
}
inline constexpr NibbleTable kNibble = make_nibbles();
