// Fast paths for data lines.  The first takes lines in the common shape:
// sixteen two-digit hex numbers, one blank between them, optional leading
// blanks, LF or CR LF.  The second takes other lines of up to 255 bytes at
// once, through bit masks, instead of a character at a time.  Either gives
// exactly the bytes that the general scanner gives for a line, or leaves the
// line to it.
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

// Decodes one whole data line of size <= kGeneralLineMax bytes, without its
// line feed and with no carriage return in it, with kGeneralReadable bytes
// readable at line.  Returns the count of the line's byte group (-1..16),
// with the bytes in out, or kDeclined when the line needs the scanner.
using GeneralKernel = int (*)(const char* line, std::size_t size, std::uint8_t* out);

inline constexpr std::size_t kGeneralLineMax = 255;
inline constexpr std::size_t kGeneralReadable = 256;
inline constexpr int kDeclined = -2;

// Decodes whole lines from the start of [text, end) through the general
// kernel, with kGeneralReadable bytes readable past end, at most max_lines
// of them and while room leaves space for a line's bytes.  Stops at the
// first line that is not complete, longer than kGeneralLineMax, has a
// carriage return other than one right before its line feed, or is
// declined.  Advances text past the lines decoded and returns the count of
// their bytes, which are in out.
using GeneralLinesKernel = std::size_t (*)(const char*& text, const char* end,
                                           std::uint8_t* out, std::size_t room,
                                           std::size_t max_lines);

struct Kernels {
  LineKernel canonical = nullptr;
  GeneralKernel general = nullptr;
  GeneralLinesKernel general_lines = nullptr;
};

// Plain C++; runs everywhere.
Kernels portable_kernels();
// The fastest kernels this CPU can run.
Kernels best_kernels();

}  // namespace hexloom
