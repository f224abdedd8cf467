// Texts joined for hexloom-dump's messages and reports.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace hexloom {

// The parts one after the other.  Not "literal" + string, which g++ 12
// warns about (-Wrestrict) when it inlines the insert.
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

}  // namespace hexloom
