// Conversion driver: the run of the program, from the credit line to the
// exit status.
#pragma once

#include <string_view>

namespace hexloom {

inline constexpr int kExitOk = 0;
// The output file was not created: no usable name, or it could not be opened.
inline constexpr int kExitOpenError = 1;
// Output bytes were lost or the dump could not be read to its end.
inline constexpr int kExitIoError = 255;

inline constexpr std::string_view kCreditLine =
    "<<<hexloom by the hexloom developers(see README)>>> Usage: hexloom dstfilename "
    "<dumpfile\n";

struct KernelSet;

// The whole program; returns the exit status.
int run(int argc, const char* const* argv);
// With the given kernels, for the benchmark's runs of each set.
int run(int argc, const char* const* argv, const KernelSet& kernels);

}  // namespace hexloom
