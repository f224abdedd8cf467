// How the output name is settled: the header's name, unless the first
// argument has a word, and whether that name may be opened.
#pragma once

#include <string>
#include <string_view>

#include "read/dump_reader.h"
#include "names/names.h"

namespace hexloom {

struct OutputName {
  NameBuffer name;
  // Present, not cut, and, when it comes from the dump, not reaching
  // outside the current directory nor, on Windows, to a device.
  bool usable = false;
  bool from_dump = false;
};

// Settles the name once the reader has read the header; argument is the
// first command-line argument, or null when there is none.
OutputName settle_output_name(const DumpReader& reader, const char* argument);

// The first run of non-white-space characters of arg, or an empty view.
std::string_view first_word(std::string_view arg);

}  // namespace hexloom
