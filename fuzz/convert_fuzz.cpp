// Fuzz target: the whole conversion of a dump text held in memory, checked
// against the plain reference on every input.  The first three bytes choose
// the read chunk and how much of the text is lent in place rather than read,
// the buffer size, and where reading fails, if it does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/kernels.h"
#include "read/dump_reader.h"
#include "memory_source.h"
#include "output_name.h"
#include "reference_dump.h"

namespace {

struct Result {
  int status;
  std::string bytes;
};

Result convert(const std::string& text, std::size_t chunk, std::size_t lend_until,
               std::size_t capacity, std::size_t fail_at,
               const hexloom::KernelSet& kernels) {
  hexloom::testing::MemorySource source(text, chunk, fail_at, lend_until);
  hexloom::DumpReader reader(hexloom::DumpText::whole, kernels);
  hexloom::testing::StringSink sink;
  bool usable = false;
  const hexloom::ReadResult result = hexloom::read_dump(
      reader, source, sink,
      [&] { return usable = hexloom::settle_output_name(reader, nullptr).usable; }, capacity);
  if (!usable) return {1, {}};
  return {result.read_failed ? 255 : 0, sink.bytes};
}

[[noreturn]] void disagree(const char* what, const Result& got, const Result& expected) {
  std::fprintf(stderr, "%s: status %d, %zu bytes; expected status %d, %zu bytes\n", what,
               got.status, got.bytes.size(), expected.status, expected.bytes.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t chunk = 1 + data[0];
  const std::size_t lend_until = (data[0] & 7) * text.size() / 7;
  const std::size_t capacity = 1 + data[1] * 4;
  const std::size_t fail_at = (data[2] & 1) != 0 ? (data[2] >> 1) * text.size() / 127
                                                 : hexloom::testing::MemorySource::kNever;

  const hexloom::testing::ReferenceDump reference = hexloom::testing::reference_convert(
      text,
      fail_at == hexloom::testing::MemorySource::kNever ? std::string::npos : fail_at);
  const Result expected{reference.status,
                        std::string(reference.bytes.begin(), reference.bytes.end())};
  for (const hexloom::KernelSet* kernels : hexloom::runnable_kernel_sets()) {
    const Result got = convert(text, chunk, lend_until, capacity, fail_at, *kernels);
    if (got.status != expected.status || got.bytes != expected.bytes) {
      disagree(kernels->name, got, expected);
    }
    // The window decoder alone, with the scanner for what it hands on.
    if (kernels->window == nullptr) continue;
    const hexloom::KernelSet window_only{kernels->name, kernels->features, nullptr,
                                         kernels->window, nullptr};
    const Result windowed =
        convert(text, chunk, lend_until, capacity, fail_at, window_only);
    if (windowed.status != expected.status || windowed.bytes != expected.bytes) {
      disagree("window decoder alone", windowed, expected);
    }
  }
  constexpr hexloom::KernelSet kScannerOnly{"scanner only", 0, nullptr, nullptr, nullptr};
  const Result scanned =
      convert(text, chunk, lend_until, capacity, fail_at, kScannerOnly);
  if (scanned.status != expected.status || scanned.bytes != expected.bytes) {
    disagree(kScannerOnly.name, scanned, expected);
  }
  return 0;
}
