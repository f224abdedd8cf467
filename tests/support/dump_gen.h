// Deterministic dump texts of several shapes, for the benchmark and for the
// tests that compare the fast path with the general scanner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hexloom::gen {

enum class Shape {
  canonical_crlf,  // sixteen upper-case two-digit numbers, one blank apart, CR LF
  canonical_lf,    // the same with LF
  lower_case,      // lower-case digits, LF
  ragged,          // 1 to 16 numbers, short and empty lines, blanks of any width
  messy,           // signs, 0x, long fields, junk, tabs, stray CRs, NULs
  single_line,     // one line of canonical numbers, as long as asked
  near_canonical,  // canonical lines with one random byte changed here and there
  block_lines,     // canonical LF lines, and after every 256 a block line, as
                   // hexloom-dump writes them
  junk_lines,      // canonical lines, and among them lines that start with junk:
                   // block lines, a NUL, others
  // One step from canonical, as people make them:
  wide_middle,     // two blanks after the eighth number
  two_blanks,      // two blanks between every two numbers
  text_column,     // two blanks and the bytes as text after the numbers
  eight_per_line,  // eight numbers a line
  eight_crlf,      // and with CR LF
  four_per_line,   // four numbers a line
  tabs,            // a tab between numbers
  blank_at_end,    // a blank before each CR LF
  prefixed,        // 0x before each number
  // As the tools print them:
  hexdump_tool,  // hexdump -v -e '16/1 "%02X " "\n"'
  xxd_tool,      // xxd -p -c1: one number a line
};

struct ShapeInfo {
  Shape shape;
  const char* name;
};
const std::vector<ShapeInfo>& shapes();

// Small, fast and the same everywhere (splitmix64).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform enough in [0, n).
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

 private:
  std::uint64_t state_;
};

// Writes a dump of about `bytes` bytes (header line and two lines included)
// through sink, in pieces of up to about 1 MiB.
void generate(Shape shape, std::uint64_t seed, std::size_t bytes,
              const std::function<void(std::string_view)>& sink);

std::string generate(Shape shape, std::uint64_t seed, std::size_t bytes);

}  // namespace hexloom::gen
