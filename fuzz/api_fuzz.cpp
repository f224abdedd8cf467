// Fuzz target: the library's decoder fed in pieces of random sizes gives the
// bytes and the name of the whole text at once, and, where the program takes
// the name, the plain reference's bytes.  The first byte seeds the pieces'
// sizes, the second chooses a whole dump or data lines, and whether a stretch
// of one byte longer than a decoder holds goes into the text (its third
// byte, at a place the first chooses), with a piece as large now and then.
// The check of the whole dump counts the decoder's bytes, and gives the same
// report in pieces; the pieces go through a kernel set of the CPU's that the
// second byte chooses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/check.h"
#include "checksum/crc32.h"
#include "convert/kernels.h"
#include "hexloom/hexloom.hpp"
#include "library/api_internal.h"
#include "memory_source.h"
#include "reference_dump.h"

namespace lib = hexloom::api;

// Longer than the text a decoder holds.
constexpr std::size_t kStretch = 70000;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::string stretched(reinterpret_cast<const char*>(data) + 3, size - 3);
  if ((data[1] & 2) != 0) {
    stretched.insert(data[0] % (stretched.size() + 1), kStretch,
                     static_cast<char>(data[2]));
  }
  const std::string_view text(stretched);
  const lib::Text what =
      (data[1] & 1) != 0 ? lib::Text::data_lines : lib::Text::whole_dump;
  const lib::Decoded whole = lib::decode(text, what);

  // The pieces through a kernel set the second byte chooses among those the
  // CPU runs.
  lib::Decoder decoder(what);
  const std::vector<const hexloom::KernelSet*> sets = hexloom::runnable_kernel_sets();
  lib::DecoderAccess::use_kernels(decoder, *sets[(data[1] >> 2) % sets.size()]);
  std::vector<std::uint8_t> bytes;
  std::uint32_t state = data[0] * 2654435761u + 1;
  for (std::size_t at = 0; at < text.size();) {
    state = state * 1664525u + 1013904223u;
    const std::size_t piece =
        (state & 0xF0) == 0 ? kStretch : 1 + (state >> 24) % (data[0] + 1u);
    decoder.feed(text.substr(at, piece), bytes);
    at += piece;
  }
  decoder.finish(bytes);
  if (bytes != whole.bytes || decoder.name() != whole.name ||
      decoder.has_name() != whole.has_name) {
    std::fprintf(stderr, "pieces: %zu bytes, name '%s'; whole: %zu bytes, name '%s'\n",
                 bytes.size(), decoder.name().c_str(), whole.bytes.size(),
                 whole.name.c_str());
    std::abort();
  }
  if (what == lib::Text::whole_dump) {
    // The check decodes what the decoder decodes, and reports within its
    // bounds.
    const lib::CheckReport report = lib::check(text);
    if (report.bytes != whole.bytes.size() ||
        report.crc32 != hexloom::crc32(0, whole.bytes.data(), whole.bytes.size()) ||
        report.spans.size() > lib::CheckReport::kMaxSpans ||
        report.lines_with_ignored_text > report.data_lines + 1 ||
        (report.verdict == lib::CheckReport::Verdict::whole &&
         report.has_declared_bytes && report.declared_bytes != report.bytes)) {
      std::fprintf(stderr, "check: %llu bytes, decoder: %zu bytes\n",
                   static_cast<unsigned long long>(report.bytes), whole.bytes.size());
      std::abort();
    }
    // In pieces of the size the first byte chooses, through the kernel set
    // the second chooses, the same report; where the text has a Ctrl-Z, what
    // follows it in its piece is looked at, and so the pieces may differ.
    if (text.find('\x1a') == std::string_view::npos) {
      hexloom::testing::MemorySource source{std::string(text), 1u + data[0]};
      const lib::CheckReport pieces =
          hexloom::check_dump(source, *sets[(data[1] >> 2) % sets.size()]).report;
      const auto same_spans = [](const lib::CheckReport& a, const lib::CheckReport& b) {
        if (a.spans.size() != b.spans.size()) return false;
        for (std::size_t i = 0; i < a.spans.size(); ++i) {
          const auto &x = a.spans[i], &y = b.spans[i];
          if (x.first_line != y.first_line || x.last_line != y.last_line ||
              x.column != y.column || x.what != y.what || x.character != y.character)
            return false;
        }
        return true;
      };
      if (pieces.bytes != report.bytes || pieces.crc32 != report.crc32 ||
          pieces.data_lines != report.data_lines ||
          pieces.lines_with_ignored_text != report.lines_with_ignored_text ||
          !same_spans(pieces, report) || pieces.forms != report.forms ||
          pieces.header != report.header || pieces.name != report.name ||
          pieces.skipped[0] != report.skipped[0] ||
          pieces.skipped[1] != report.skipped[1] || pieces.verdict != report.verdict ||
          pieces.malformed_declaration_line != report.malformed_declaration_line) {
        std::fprintf(
            stderr, "check in pieces of %d: %llu ignored of %llu; whole: %llu of %llu\n",
            1 + data[0], static_cast<unsigned long long>(pieces.lines_with_ignored_text),
            static_cast<unsigned long long>(pieces.data_lines),
            static_cast<unsigned long long>(report.lines_with_ignored_text),
            static_cast<unsigned long long>(report.data_lines));
        std::abort();
      }
    }
    const hexloom::testing::ReferenceDump reference =
        hexloom::testing::reference_convert(text);
    if (reference.status == 0 && reference.bytes != whole.bytes) {
      std::fprintf(stderr, "library: %zu bytes; reference: %zu bytes\n",
                   whole.bytes.size(), reference.bytes.size());
      std::abort();
    }
  }
  return 0;
}
