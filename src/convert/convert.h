// Conversion of data lines: lines of the dump text into their bytes, through
// the fast paths where they take a line and the scanner otherwise.
#pragma once

#include "convert/kernels.h"
#include "line_scanner.h"

namespace hexloom {

class ByteWriter;

// What a check sees of the lines the paths take, in the text's order, each
// right after the paths have put their bytes; out is the output's offset
// where their bytes start.  The kernels take whole lines only, each with
// its line feed; CRs are in the text as it came.
class LineWatcher {
 public:
  virtual ~LineWatcher() = default;
  // The canonical kernel's bodies in [text, end); plain: each is one line
  // that gives all its bytes, nothing ignored.
  virtual void canonical_lines(const char* text, const char* end, std::size_t bodies,
                               bool plain, std::uint64_t out) = 0;
  virtual void window_lines(const char* text, const char* end, std::uint64_t out) = 0;
  // One line through the scanner, [text, end) without its line feed; ended:
  // a line feed ended it, not the text's end or a Ctrl-Z.
  virtual void scanned_line(const char* text, const char* end, bool ended,
                            const LineScanner& scanner, std::uint64_t out) = 0;
};

// What the paths keep from one run of lines to the next: the kernels, how
// often the canonical kernel missed, and the scanner.
struct LinePaths {
  explicit LinePaths(const KernelSet& set) : kernels(&set) {}
  // An empty set leaves every line to the scanner.
  const KernelSet* kernels;
  Backoff canonical;
  // The layout last learned, and how often the layout kernel missed.
  Layout layout;
  Backoff layouts;
  LineScanner scanner;
  LineWatcher* watcher = nullptr;
};

// Decodes the lines of [text, end) into writer: every one ends with a line
// feed, but the last where the text ends with it.  kWindowReadable bytes
// past end are readable and never matter.  The first Ctrl-Z ends the text:
// returns where it stands, the bytes of its line before it decoded, or
// nullptr where there is none.  The kernels take no line with one.
const char* convert_lines(const char* text, const char* end, ByteWriter& writer,
                          LinePaths& paths);

}  // namespace hexloom
