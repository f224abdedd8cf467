// Fuzz target: the whole conversion of a dump text held in memory, checked
// against the plain reference on every input.  The first three bytes choose
// the read chunk and how much of the text is lent in place rather than read,
// the block size, and where reading fails, if it does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver.h"
#include "memory_source.h"
#include "reference_dump.h"

namespace {

struct Result {
  int status;
  std::string bytes;
};

Result convert(const std::string& text, std::size_t chunk, std::size_t lend_until,
               std::size_t capacity, std::size_t fail_at, hexloom::Kernels kernels) {
  hexloom::testing::MemorySource source(text, chunk, fail_at, lend_until);
  hexloom::DumpInput input(source, capacity);
  hexloom::NameBuffer name;
  const bool has_name = hexloom::scan_header(input, name) == 1;
  if (!hexloom::name_is_usable(name, has_name, true)) return {1, {}};
  input.skip_line();
  input.skip_line();
  hexloom::testing::StringSink sink;
  const hexloom::ConvertResult result = hexloom::convert_data_lines(input, sink, kernels);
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
  const Result best =
      convert(text, chunk, lend_until, capacity, fail_at, hexloom::best_kernels());
  if (best.status != expected.status || best.bytes != expected.bytes) {
    disagree("fast paths", best, expected);
  }
  const Result general =
      convert(text, chunk, lend_until, capacity, fail_at, hexloom::Kernels{});
  if (general.status != expected.status || general.bytes != expected.bytes) {
    disagree("general scanner", general, expected);
  }
  return 0;
}
