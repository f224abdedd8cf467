// A deliberately plain scanner for one data line, character by character,
// kept apart from the real one so that tests can check it against this.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/char_class.h"

namespace hexloom::testing {

struct ReferenceGroup {
  int count = 0;
  std::vector<std::uint8_t> bytes;  // the low 8 bits of each filled slot
  bool operator==(const ReferenceGroup&) const = default;
};

inline ReferenceGroup reference_scan(std::string_view line) {
  // -1 is the end of the line: its end or a NUL.
  const auto at = [line](std::size_t i) -> int {
    return i < line.size() && line[i] != '\0' ? static_cast<unsigned char>(line[i]) : -1;
  };
  const auto digit = [](int c) {
    return c < 0 ? 16u : hex_value(static_cast<unsigned char>(c));
  };
  ReferenceGroup group;
  std::size_t i = 0;
  for (;;) {
    if (group.count == 16) return group;
    while (at(i) >= 0 && is_space(static_cast<unsigned char>(at(i)))) ++i;
    const int empty = group.count == 0 ? -1 : group.count;
    if (at(i) < 0) return {empty, group.bytes};
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
      negative = at(i) == '-';
      ++i;
      if (at(i) < 0) return {empty, group.bytes};
    }
    std::uint64_t value = 0;
    if (at(i) == '0') {
      ++i;
      if (at(i) == 'x' || at(i) == 'X') ++i;
    } else if (digit(at(i)) < 16) {
      value = digit(at(i));
      ++i;
    } else {
      return group;
    }
    bool overflow = false;
    while (digit(at(i)) < 16) {
      value = value * 16 + digit(at(i));
      ++i;
      if (value > 0xFFFFFFFFu) {
        overflow = true;
        break;
      }
    }
    const std::uint32_t field = overflow
                                    ? (negative ? 0x80000000u : 0x7FFFFFFFu)
                                    : (negative ? 0u - static_cast<std::uint32_t>(value)
                                                : static_cast<std::uint32_t>(value));
    group.bytes.push_back(static_cast<std::uint8_t>(field & 0xFF));
    ++group.count;
  }
}

}  // namespace hexloom::testing
