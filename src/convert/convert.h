// Conversion of data lines: every remaining line of the dump text into its
// bytes, through the fast paths where they take a line and the scanner
// otherwise.
#pragma once

#include "byte_io.h"
#include "dump_input.h"

namespace hexloom {

class ByteWriter;
struct KernelSet;

struct ConvertResult {
  bool write_failed = false;
  bool read_failed = false;
};

// With the fastest kernels this CPU can run.
ConvertResult convert_data_lines(DumpInput& input, ByteSink& out);
// With the given kernels; an empty set leaves every line to the scanner.
ConvertResult convert_data_lines(DumpInput& input, ByteSink& out,
                                 const KernelSet& kernels);
// Through a writer of the caller's, which keeps its block from one call to
// the next, flushed at the end of each.
ConvertResult convert_data_lines(DumpInput& input, ByteWriter& writer,
                                 const KernelSet& kernels);

}  // namespace hexloom
