/*
 * Takes the header's name first, lets the argument's first word replace it, then judges whichever
 * one remains.
 */
#include "output_name.h"

#include "base/char_class.h"

namespace hexloom {

OutputName settle_output_name(const DumpReader& reader, const char* argument) {
  OutputName out;
  bool has_name = reader.header_result() == 1;
  if (has_name) out.name = reader.name();
  out.from_dump = has_name;
  if (argument != nullptr) {
    const std::string_view word = first_word(argument);
    if (!word.empty()) {
      out.name.assign(word);
      has_name = true;
      out.from_dump = false;
    }
  }
  // Only a name from the dump must pass dump_name_problem(); one from the argument may be absolute
  // or hold "..".
  out.usable = has_name && !out.name.too_long() && !out.name.has_nul() &&
               !(out.from_dump && !dump_name_problem(out.name.text()).empty());
  return out;
}

std::string_view first_word(std::string_view arg) {
  std::size_t begin = 0;
  while (begin < arg.size() && is_space(static_cast<unsigned char>(arg[begin]))) ++begin;
  std::size_t end = begin;
  while (end < arg.size() && !is_space(static_cast<unsigned char>(arg[end]))) ++end;
  // For "  a.bin b", begin is 2 and end is 7; the view points into arg's characters, which must
  // outlive it.
  return arg.substr(begin, end - begin);
}

}  // namespace hexloom
