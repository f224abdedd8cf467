#include "output_name.h"

#include <algorithm>

#include "char_class.h"

namespace hexloom {

OutputName settle_output_name(DumpInput& input, const char* argument) {
  OutputName out;
  bool has_name = scan_header(input, out.name) == 1;
  out.from_dump = has_name;
  if (argument != nullptr) {
    const std::string_view word = first_word(argument);
    if (!word.empty()) {
      out.name.assign(word);
      has_name = true;
      out.from_dump = false;
    }
  }
  out.usable = has_name && !out.name.too_long() && !out.name.has_nul() &&
               !(out.from_dump && is_unsafe_dump_name(out.name.text()));
  return out;
}

std::string echoed_name(std::string_view name, bool terminal) {
  std::string shown(name);
  if (terminal) {
    for (char& c : shown) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) c = '?';
    }
  }
  return shown;
}

std::string_view first_word(std::string_view arg) {
  std::size_t begin = 0;
  while (begin < arg.size() && is_space(static_cast<unsigned char>(arg[begin]))) ++begin;
  std::size_t end = begin;
  while (end < arg.size() && !is_space(static_cast<unsigned char>(arg[end]))) ++end;
  return arg.substr(begin, end - begin);
}

bool is_unsafe_dump_name(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  const auto first = static_cast<unsigned char>(name[0]);
  const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
  if (letter && name.size() > 1 && name[1] == ':') return true;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    std::size_t end = name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(begin, end - begin) == "..") return true;
    begin = end + 1;
  }
  return false;
}

bool escapes_on_windows(std::string_view name) {
  if (name.find(':') != std::string_view::npos) return true;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    std::size_t end = name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = name.size();
    // Windows ignores an extension, and blanks before it, on a device name.
    std::string_view base = name.substr(begin, end - begin);
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper(base);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
      return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
        upper[3] >= '1' && upper[3] <= '9') {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

}  // namespace hexloom
