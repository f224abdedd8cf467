// Fast path for data lines in the common shape: sixteen two-digit hex
// numbers, one blank between them, optional leading blanks, LF or CR LF.
// Such a line gives exactly the bytes the general scanner gives for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hexloom {

// Decodes whole lines in the common shape from the start of [text, end), at
// most max_lines of them, 16 bytes each into out.  Stops at the first line
// that is not in that shape or not complete.  Advances text past the lines
// decoded and returns their count.
using LineKernel = std::size_t (*)(const char*& text, const char* end, std::uint8_t* out,
                                   std::size_t max_lines);

inline constexpr std::size_t kFastLineBytes = 16;

// Plain C++; runs everywhere.
LineKernel portable_kernel();
// The fastest kernel this CPU can run.
LineKernel best_kernel();

}  // namespace hexloom
