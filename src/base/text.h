// Small readings of report and declaration text, shared by the check and
// the repair.
#pragma once

#include <cstddef>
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

// Each word of text (a run of what is no white space), and where it ends,
// to each, which returns false to stop.
template <class Each>
void for_each_word(std::string_view text, Each&& each) {
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t from = i;
    while (i < text.size() && !is_space(static_cast<unsigned char>(text[i]))) ++i;
    if (i == from || !each(text.substr(from, i - from), i)) return;
  }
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

// "N byte" or "N bytes", all of text, as the count's own number wants.
inline bool parse_bytes(std::string_view text, std::uint64_t& count) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos || !parse_count(text.substr(0, blank), count))
    return false;
  return text.substr(blank + 1) == (count == 1 ? "byte" : "bytes");
}

// Eight hex digits, either case, all of text.
inline bool parse_crc(std::string_view text, std::uint32_t& crc) {
  if (text.size() != 8) return false;
  crc = 0;
  for (const char c : text) {
    const unsigned value = hex_value(static_cast<unsigned char>(c));
    if (value == 16) return false;
    crc = crc << 4 | value;
  }
  return true;
}

// hexloom-dump's declarations: a block line, "# bytes FIRST-LAST, CRC-32
// XXXXXXXX", and the last line, "# N bytes, CRC-32 XXXXXXXX".
struct Declaration {
  bool of_block = false;
  std::uint64_t first = 0;  // a block's first and last byte
  std::uint64_t last = 0;
  std::uint64_t bytes = 0;  // the last line's count
  std::uint32_t crc = 0;
};
// t: one of them, all of it, its words one blank apart: false where it is
// not, or malformed.
inline bool parse_declaration(std::string_view t, Declaration& d) {
  const std::size_t comma = t.find(", CRC-32 ");
  if (!t.starts_with("# ") || comma == std::string_view::npos ||
      !parse_crc(t.substr(comma + 9), d.crc))
    return false;
  const std::string_view what = t.substr(2, comma - 2);
  d.of_block = what.starts_with("bytes ");
  if (!d.of_block) return parse_bytes(what, d.bytes);
  const std::size_t dash = what.find('-');
  return dash != std::string_view::npos && parse_count(what.substr(6, dash - 6), d.first) &&
         parse_count(what.substr(dash + 1), d.last) && d.last >= d.first;
}

}  // namespace hexloom
