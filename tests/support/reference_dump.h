// A deliberately plain conversion of a whole dump text held in memory,
// character by character, for checking the real one against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reference_scanner.h"

namespace hexloom::testing {

struct ReferenceDump {
  int status;  // 0, 1 or 255
  std::vector<std::uint8_t> bytes;
};

inline bool reference_unsafe_name(std::string_view name) {
  if (name[0] == '/' || name[0] == '\\') return true;
  const bool letter =
      (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
  if (letter && name.size() > 1 && name[1] == ':') return true;
  std::string part;
  for (char c : std::string(name) + "/") {
    if (c == '/' || c == '\\') {
      if (part == "..") return true;
      part.clear();
    } else {
      part += c;
    }
  }
  // A name must end in a file's: not in a separator, not in "."; either
  // slash separates.
  const std::size_t last = name.find_last_of("/\\");
  const std::string_view file = last == std::string_view::npos ? name : name.substr(last + 1);
  return file.empty() || file == ".";
}

// raw is the whole of standard input; reading it fails at fail_at unless the
// text has ended before (npos: never).
inline ReferenceDump reference_convert(std::string_view raw,
                                       std::size_t fail_at = std::string_view::npos) {
  const std::size_t ctrl_z = raw.find('\x1a');
  const bool fails = fail_at != std::string_view::npos && fail_at <= raw.size() &&
                     (ctrl_z == std::string_view::npos || ctrl_z >= fail_at);
  const std::size_t cut = fails ? fail_at : std::min(ctrl_z, raw.size());
  std::string text;
  for (char c : raw.substr(0, cut)) {
    if (c != '\r') text += c;
  }
  const auto space = [&text](std::size_t i) {
    return is_space(static_cast<unsigned char>(text[i]));
  };

  std::size_t i = 0;
  std::string name;
  const std::string_view literal = "Filename:";
  std::size_t matched = 0;
  while (matched < literal.size() && i < text.size() && text[i] == literal[matched]) {
    ++i;
    ++matched;
  }
  if (matched == literal.size()) {
    while (i < text.size() && space(i)) ++i;
    while (i < text.size() && !space(i)) name += text[i++];
    while (i < text.size() && space(i)) ++i;
  }
  if (name.empty() || name.size() > 79 || name.find('\0') != std::string::npos ||
      reference_unsafe_name(name)) {
    return {1, {}};
  }

  std::vector<std::string> lines;
  while (i < text.size()) {
    const std::size_t newline = text.find('\n', i);
    if (newline == std::string::npos) {
      // A line cut short by a failed read is lost.
      if (!fails) lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, newline - i));
    i = newline + 1;
  }
  ReferenceDump result{fails ? 255 : 0, {}};
  for (std::size_t n = 2; n < lines.size(); ++n) {
    const ReferenceGroup group = reference_scan(lines[n]);
    result.bytes.insert(result.bytes.end(), group.bytes.begin(), group.bytes.end());
  }
  return result;
}

}  // namespace hexloom::testing
