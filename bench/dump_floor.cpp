// hexloom-dump's I/O floor: what a run costs without encoding.
//
//   hexloom_dump_floor FILE BYTES >out
//
// Reads FILE through the same platform layer as hexloom-dump (mapped windows
// or reads, the same pieces), passes every byte through the CPU, and writes
// BYTES bytes, the dump's size, to standard output in the same blocks,
// spread over the input as the real output is.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "encode/hex_dump.h"
#include "platform/platform.h"
#include "touch.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE BYTES >out\n", argv[0]);
    return 2;
  }
  const unsigned long long output_bytes = std::strtoull(argv[2], nullptr, 10);
  const int fd = hexloom::open_for_reading(argv[1]);
  if (fd < 0) return 1;
  hexloom::FdSource source(fd);
  const long long size = source.bytes_ahead();
  const unsigned long long input_bytes =
      size > 0 ? static_cast<unsigned long long>(size) : 1;
  hexloom::StandardOutput out;
  const auto block = std::make_unique<char[]>(hexloom::kDumpBlock);
  const auto buffer = std::make_unique<char[]>(hexloom::kDumpBlock);
  std::uint64_t sum = 0;
  unsigned long long read = 0;
  unsigned long long written = 0;
  bool failed = false;
  for (bool lending = true;;) {
    const char* data = nullptr;
    long got = lending ? source.lend(data) : hexloom::ByteSource::kCannotLend;
    if (got == hexloom::ByteSource::kCannotLend) {
      lending = false;
      got = source.read(buffer.get(), hexloom::kDumpBlock);
      data = buffer.get();
    }
    if (got <= 0) {
      failed |= got < 0;
      break;
    }
    sum += hexloom::bench::touch(std::string_view(data, static_cast<std::size_t>(got)));
    read += static_cast<unsigned long long>(got);
    const unsigned long long due = output_bytes * read / input_bytes;
    while (written + hexloom::kDumpBlock <= due) {
      block[0] = static_cast<char>(sum);
      failed |= !out.write(block.get(), hexloom::kDumpBlock);
      written += hexloom::kDumpBlock;
    }
  }
  if (written < output_bytes) {
    block[0] = static_cast<char>(sum);
    failed |= !out.write(block.get(), output_bytes - written);
  }
  hexloom::close_descriptor(fd);
  return failed ? 1 : 0;
}
