// hexloom as a library: the exact decoder of the hexadecimal dumps the
// hexloom program reads, the encoder of the dumps hexloom-dump writes, and
// the rule of the names in them.  Nothing here opens a file.  No text is
// refused and no call throws but std::bad_alloc: every text decodes to the
// bytes the program writes for it when it takes its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hexloom::api {

// A whole dump (the header line, two lines thrown away, the data lines), or
// data lines only.
enum class Text { whole_dump, data_lines };

struct Decoded {
  std::vector<std::uint8_t> bytes;
  // The name the header gives, as the program scans it: its first 79 bytes.
  std::string name;
  bool has_name = false;
  // The header's name was longer than 79 bytes, which the program refuses.
  bool name_cut = false;
};

// Decodes a text held in memory with the fastest kernels this CPU runs, as
// the program does.
Decoded decode(std::string_view text, Text what = Text::whole_dump);

enum class LineEnd { lf, crlf };

// The dump hexloom-dump writes of bytes under name: "Filename:NAME", "Dump of
// NAME (N bytes)", a blank line, then sixteen two-digit numbers a line.  The
// name is written as given: check it with name_refusal() first.
std::string encode(std::span<const std::uint8_t> bytes, std::string_view name,
                   LineEnd end = LineEnd::lf);

// Whose rules of names: POSIX systems', Windows', or this system's.
enum class Names { posix, windows, this_system };

// Why the program refuses name when a dump's header gives it, as a phrase
// ("a dump name cannot have a .. component"); empty when it takes it.  The
// same rule hexloom-dump applies to the names it writes.
std::string_view name_refusal(std::string_view name, Names rules = Names::this_system);

}  // namespace hexloom::api
