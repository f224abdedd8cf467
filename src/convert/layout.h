// Learning a line's layout, for the layout kernels: a run of lines of one
// fixed layout (xxd -p -c1, four or eight numbers a line, two blanks
// between numbers, 0x before each) is decoded a chunk of lines at a time,
// each line checked byte for byte against the one it was learned from.
#pragma once

#include <cstddef>

#include "convert/kernels.h"
#include "line_scanner.h"

namespace hexloom {

// The layout of the line at p, if it has one that a layout kernel may take
// (see Layout): blanks (space, tab), fields of two digits, each with 0x or
// 0X before it or not, a CR only before the line feed, and a line feed
// within Layout::kChunkMax bytes.  The line is decoded by scanner too, and
// the layout is taken only where that gives its fields' bytes.  Without
// canonical, a line that starts with a canonical body (sixteen fields one
// blank apart) is not taken: the canonical kernel takes it faster.
bool learn_layout(const char* p, const char* end, LineScanner& scanner, Layout& layout,
                  bool canonical);

}  // namespace hexloom
