// Fuzz target: one data line through the scanner, whole and in pieces, and
// through every runnable window decoder, each checked against the plain
// reference.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/kernels.h"
#include "line_scanner.h"
#include "reference_scanner.h"

namespace {

[[noreturn]] void disagree(const char* what, int count, int expected) {
  std::fprintf(stderr, "%s: count %d, expected %d (or other bytes)\n", what, count,
               expected);
  std::abort();
}

bool same(const hexloom::ByteGroup& group,
          const hexloom::testing::ReferenceGroup& expected) {
  if (group.count != expected.count) return false;
  for (int i = 0; i < group.count; ++i) {
    if (static_cast<std::uint8_t>(group.slots[i]) != expected.bytes[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const hexloom::testing::ReferenceGroup expected =
      hexloom::testing::reference_scan(line);

  const hexloom::ByteGroup whole = hexloom::scan_hex_fields(line);
  if (!same(whole, expected)) disagree("whole line", whole.count, expected.count);

  // Pieces whose sizes come from the line's own bytes.
  hexloom::LineScanner scanner;
  scanner.reset();
  for (std::size_t at = 0; at < size;) {
    const std::size_t piece = std::min<std::size_t>(1 + data[at] % 7, size - at);
    scanner.feed(line.data() + at, line.data() + at + piece);
    at += piece;
  }
  const hexloom::ByteGroup pieces = scanner.finish();
  if (!same(pieces, expected)) disagree("pieces", pieces.count, expected.count);

  // The window decoders take the line with a line feed after it, carriage
  // returns dropped, and digits after that, which must not matter.
  if (line.find('\n') == std::string::npos) {
    std::string without_crs = line;
    std::erase(without_crs, '\r');
    const hexloom::testing::ReferenceGroup dropped =
        hexloom::testing::reference_scan(without_crs);
    const std::string text = line + "\n" + std::string(hexloom::kWindowReadable, '7');
    for (const hexloom::KernelSet* kernels : hexloom::runnable_kernel_sets()) {
      if (kernels->window == nullptr) continue;
      const char* p = text.data();
      std::uint8_t out[2 * hexloom::kWindowRoom] = {};
      const hexloom::WindowResult result =
          kernels->window(p, text.data() + size + 1, out, sizeof out, 1);
      if (p == text.data()) {
        // Left to the scanner: only what the decoder may decline.
        if (result.stop == hexloom::WindowStop::limit ||
            (result.stop == hexloom::WindowStop::too_long &&
             size <= hexloom::kWindowLineMax)) {
          disagree(kernels->name, -2, dropped.count);
        }
        continue;
      }
      const auto count = static_cast<std::size_t>(std::max(dropped.count, 0));
      if (result.bytes != count)
        disagree(kernels->name, static_cast<int>(result.bytes), dropped.count);
      for (std::size_t i = 0; i < count; ++i) {
        if (out[i] != dropped.bytes[i])
          disagree(kernels->name, static_cast<int>(count), dropped.count);
      }
    }
  }
  return 0;
}
