// The I/O floor: what a run of hexloom costs without decoding.
//
//   hexloom_floor OUTPUT BYTES <dump
//
// Takes standard input through the same platform layer and input buffer as
// hexloom (mapped windows or reads, the same block sizes), passes every byte
// of it through the CPU, and writes BYTES bytes to OUTPUT through the same
// output file and the same block size, spread over the input as the real
// output is.  The benchmark gives it the size of hexloom's output.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert/byte_writer.h"
#include "dump_input.h"
#include "platform/platform.h"
#include "touch.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT BYTES <dump\n", argv[0]);
    return 2;
  }
  const unsigned long long output_bytes = std::strtoull(argv[2], nullptr, 10);
  struct stat info {};
  const unsigned long long input_bytes =
      ::fstat(0, &info) == 0 && info.st_size > 0
          ? static_cast<unsigned long long>(info.st_size)
          : 1;
  hexloom::prepare_process(hexloom::BrokenPipe::fails_the_write);
  hexloom::OutputFile out;
  if (!out.open(argv[1], hexloom::kStandardInput, true)) return 1;
  hexloom::FdSource source(hexloom::kStandardInput, hexloom::Reach::to_its_first_size);
  hexloom::TextBlocks input(source);
  std::vector<char> block(hexloom::ByteWriter::kCapacity);
  std::uint64_t sum = 0;
  unsigned long long read = 0;
  unsigned long long written = 0;
  bool failed = false;
  for (std::string_view text; input.next(text);) {
    sum += hexloom::bench::touch(text);
    read += text.size();
    // The output so far in proportion, in whole blocks as the writer
    // flushes them.
    const unsigned long long due = output_bytes * read / input_bytes;
    while (written + block.size() <= due) {
      block[0] = static_cast<char>(sum);
      failed |= !out.write(block.data(), block.size());
      written += block.size();
    }
  }
  if (written < output_bytes) {
    block[0] = static_cast<char>(sum);
    failed |= !out.write(block.data(), output_bytes - written);
  }
  failed |= !out.close();
  return failed || input.failed() ? 255 : 0;
}
