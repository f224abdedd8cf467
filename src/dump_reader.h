// The one decoder of dumps, which the program and the library both run: the
// header line, the two lines after it thrown away, then every data line's
// bytes through the kernels.
#pragma once

#include "byte_io.h"
#include "convert/convert.h"
#include "dump_input.h"
#include "names.h"

namespace hexloom {

struct KernelSet;

class DumpReader {
 public:
  DumpReader(ByteSource& source, const KernelSet& kernels,
             std::size_t capacity = DumpInput::kDefaultCapacity)
      : input_(source, capacity), kernels_(kernels) {}

  // Scans the header line into name; true when it gave one.  Once, first.
  bool read_header(NameBuffer& name) { return scan_header(input_, name) == 1; }
  // Throws away the two lines after the header.
  void skip_header_lines() {
    input_.skip_line();
    input_.skip_line();
  }
  // Writes every data line's bytes to out, to the end of the text.
  ConvertResult read_data(ByteSink& out) { return convert_data_lines(input_, out, kernels_); }
  ConvertResult read_data(ByteWriter& out) { return convert_data_lines(input_, out, kernels_); }

  DumpInput& input() { return input_; }

 private:
  DumpInput input_;
  const KernelSet& kernels_;
};

}  // namespace hexloom
