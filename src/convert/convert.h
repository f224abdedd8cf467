// Conversion of data lines: lines of the dump text into their bytes, through
// the fast paths where they take a line and the scanner otherwise.
#pragma once

#include "convert/kernels.h"
#include "line_scanner.h"

namespace hexloom {

class ByteWriter;

// What the paths keep from one run of lines to the next: the kernels, how
// often the canonical kernel missed, and the scanner.
struct LinePaths {
  explicit LinePaths(const KernelSet& set) : kernels(&set) {}
  // An empty set leaves every line to the scanner.
  const KernelSet* kernels;
  Backoff canonical;
  LineScanner scanner;
};

// Decodes the lines of [text, end) into writer: every one ends with a line
// feed, but the last where the text ends with it.  kWindowReadable bytes
// past end are readable and never matter.  The first Ctrl-Z ends the text:
// returns where it stands, the bytes of its line before it decoded, or
// nullptr where there is none.  The kernels take no line with one.
const char* convert_lines(const char* text, const char* end, ByteWriter& writer,
                          LinePaths& paths);

}  // namespace hexloom
