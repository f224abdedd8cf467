#include "driver.h"

#include <cstdio>
#include <string>

#include "convert/kernels.h"
#include "dump_reader.h"
#include "output_name.h"
#include "platform.h"

namespace hexloom {

namespace {

int open_error() {
  std::fflush(stdout);
  std::fputs("file open error\n", stderr);
  return kExitOpenError;
}

}  // namespace

int run(int argc, const char* const* argv) { return run(argc, argv, best_kernel_set()); }

int run(int argc, const char* const* argv, const KernelSet& kernels) {
  prepare_process(BrokenPipe::fails_the_write);
  // Every console line is flushed when it is whole; a buffer of our own
  // spares the C library's allocation and its terminal check.
  static char console[256];
  std::setvbuf(stdout, console, _IOFBF, sizeof console);

  // 1. The credit line, before anything is read.  A console write that
  // fails changes nothing: the status tells about the output file.
  std::fwrite(kCreditLine.data(), 1, kCreditLine.size(), stdout);
  std::fflush(stdout);

  // 2-3. The name from the header, unless the first argument has a word.
  FdSource source(kStandardInput);
  DumpReader reader(source, kernels);
  const OutputName output = settle_output_name(reader, argc > 1 ? argv[1] : nullptr);

  // 4. The echo line; on a terminal, a name from the dump must not be able
  // to send it control sequences.
  const std::string shown = echoed_name(output.name.text(), stdout_is_terminal());
  std::fputs("Filename:", stdout);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);

  // 5. The output file; a name is never cut, and one from the dump stays here.
  if (!output.usable) return open_error();
  OutputFile out;
  // A name from the dump is outside input: no symlink of it is followed.
  if (!out.open(output.name.c_str(), kStandardInput, !output.from_dump))
    return open_error();

  // 6-7. Two lines thrown away, then the data lines.
  reader.skip_header_lines();
  const ConvertResult result = reader.read_data(out);

  // 8. Any lost byte or unread input is a failure, as is a failed close.
  const bool closed = out.close();
  return closed && !result.write_failed && !result.read_failed ? kExitOk : kExitIoError;
}

}  // namespace hexloom
