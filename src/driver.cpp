#include "driver.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "convert/kernels.h"
#include "output_name.h"
#include "platform/platform.h"
#include "read/dump_reader.h"

namespace hexloom {

namespace {

// Standard output and standard error, each left unwritten where it is the
// very file the dump is read from: appended to it, a console line would be
// read back as a data line, and written over its start, it would destroy
// what is still unread.  So the dump is left as it was.
struct Console {
  bool out = true;
  bool err = true;

  void write(std::string_view text) const {
    if (out) std::fwrite(text.data(), 1, text.size(), stdout);
  }
  void flush() const {
    if (out) std::fflush(stdout);
  }
};

int open_error(const Console& console) {
  console.flush();
  if (console.err) std::fputs("file open error\n", stderr);
  return kExitOpenError;
}

}  // namespace

int run(int argc, const char* const* argv) { return run(argc, argv, best_kernel_set()); }

int run(int argc, const char* const* argv, const KernelSet& kernels) {
  prepare_process(BrokenPipe::fails_the_write);
  // Every console line is flushed when it is whole; a buffer of our own
  // spares the C library's allocation and its terminal check.
  static char console_buffer[256];
  std::setvbuf(stdout, console_buffer, _IOFBF, sizeof console_buffer);

  const Console console{!may_be_standard_output(kStandardInput),
                        !may_be_standard_error(kStandardInput)};

  // 1. The credit line, before anything is read.  A console write that
  // fails changes nothing: the status tells about the output file.
  console.write(kCreditLine);
  console.flush();

  // 2-3. The name from the header, unless the first argument has a word.
  // Only what the dump held at the start is read, so that nothing written
  // into it meanwhile becomes data.
  FdSource source(kStandardInput, Reach::to_its_first_size);
  DumpReader reader(DumpText::whole, kernels);
  OutputFile out;
  bool opened = false;
  const ReadResult result = read_dump(reader, source, out, [&] {
    const OutputName output = settle_output_name(reader, argc > 1 ? argv[1] : nullptr);
    // 4. The echo line; on a terminal, a name from the dump must not be able
    // to send it control sequences.
    const std::string shown = echoed_name(output.name.text(), stdout_is_terminal());
    console.write("Filename:");
    console.write(shown);
    console.write("\n");
    console.flush();
    // 5. The output file; a name is never cut, and one from the dump stays
    // here.  A name from the dump is outside input: no symlink of it is
    // followed.  6-7 follow: two lines thrown away, then the data lines.
    opened =
        output.usable && out.open(output.name.c_str(), kStandardInput, !output.from_dump);
    return opened;
  });
  if (!opened) return open_error(console);

  // 8. Any lost byte or unread input is a failure, as is a failed close.
  const bool closed = out.close();
  return closed && !result.write_failed && !result.read_failed ? kExitOk : kExitIoError;
}

}  // namespace hexloom
