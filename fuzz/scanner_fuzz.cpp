// Fuzz target: one data line through the scanner, whole and in pieces, and
// through the general fast path, each checked against the plain reference.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fast_lines.h"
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

  const hexloom::GeneralKernel general = hexloom::best_kernels().general;
  if (general != nullptr && size <= hexloom::kGeneralLineMax &&
      line.find('\r') == std::string::npos) {
    const std::string padded = line + std::string(hexloom::kGeneralReadable, '7');
    std::uint8_t out[hexloom::kMaxFields] = {};
    const int count = general(padded.data(), size, out);
    if (count != hexloom::kDeclined) {
      if (count != expected.count) disagree("general kernel", count, expected.count);
      for (int i = 0; i < count; ++i) {
        if (out[i] != expected.bytes[i])
          disagree("general kernel", count, expected.count);
      }
    }
  }
  return 0;
}
