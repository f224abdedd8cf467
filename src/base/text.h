// Small readings of report and declaration text, shared by the check and
// the repair.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/char_class.h"

namespace hexloom {

// text without the white space at either end.
inline std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_space(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && is_space(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// A count in decimal, all of text: false where it is not one.
inline bool parse_count(std::string_view text, std::uint64_t& count) {
  if (text.empty() || text.size() > 19) return false;
  count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

}  // namespace hexloom
