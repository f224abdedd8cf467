// The lines of other tools' dumps, by their documented layouts: where a
// line's offset, numbers and text column stand, and what its numbers hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace hexloom::repair {

using hexloom::trim_blanks;

// The tools whose lines start with an offset.
enum class Kind {
  od,            // od, and hexdump without -C: offset, numbers
  hexdump_text,  // hexdump -C: offset, bytes, |text|
  xxd,           // offset:, groups, text
  gdb,           // 0xADDRESS <symbol+n>:, 0x-numbers
  format_hex,    // PowerShell's Format-Hex: offset, bytes, text
  debugger,      // db: address (with ` or seg:off), bytes with a - midway, text
};

struct Layout {
  Kind kind = Kind::od;
  unsigned radix = 16;          // of the offsets
  std::size_t text_column = 0;  // xxd: where the text column starts, once known
  bool reversed = false;        // numbers wider than a byte: their last byte first
};

struct OffsetLine {
  enum class What { data, star, end, header };
  What what = What::data;
  std::string_view offset;   // its digits (for a debugger's seg:off, both parts)
  std::string_view numbers;  // the part that holds the numbers
  std::string_view text;     // the text column, where there is one
};

// The parts of a line of that form; false where it is none of its lines.
bool split_offset_line(std::string_view line, const Layout& layout, OffsetLine& out);

// The bytes of the numbers of a line into out (appended); width: the digits
// of its widest number.  False where one is not a number of the form.
bool numbers_bytes(std::string_view numbers, const Layout& layout,
                   std::vector<std::uint8_t>& out, std::size_t& width);

// A whole line of sixteen bytes of hexdump -C's or xxd's default layout,
// hexadecimal offsets, bytes in order, read at the places the layout puts
// them: most lines of most such dumps.  False where the line is any other,
// which the general reading then takes.
bool sixteen_at_places(std::string_view line, Kind kind, std::uint64_t& offset,
                       std::uint8_t* bytes);

// Where the text column of xxd or hexdump -C, which shows each byte from
// 0x20 to 0x7E as itself and every other as '.', is not the bytes: 1 + the
// first byte it contradicts, 0 where it agrees.  A column longer than the
// bytes is not theirs and says nothing; a shorter one (its blanks trimmed)
// as much as it holds.
std::size_t text_contradicts(const std::uint8_t* bytes, std::size_t size,
                             std::string_view text);

// The offset's value in radix (a debugger's seg:off as the linear address);
// false where a digit is not of the radix or it does not fit.
bool offset_value(std::string_view digits, unsigned radix, std::uint64_t& value);

// Which offset form a line is most likely a line of, from its start: -1
// where it is none.  Only data lines vote.
int offset_kind_of(std::string_view line);

// Lines without offsets: numbers with blanks or other separators between
// them (od -An, xxd -p -c1, 7f:45:4c, 0x7f, 0x45), digits run together (xxd
// -p, bytes.hex()), and the lines of a C array (xxd -i).
struct PlainLine {
  enum class What {
    blank,
    numbers,   // separated numbers
    string,    // one run of digits
    c_header,  // unsigned char NAME[] = {
    c_end,     // };
    c_count,   // unsigned int NAME_len = N;
    other,
  };
  What what = What::other;
  std::string_view name;    // of a C array
  std::uint64_t count = 0;  // of c_count
  bool leading_blank = false;  // od -An's lines start with one
  std::size_t width = 0;       // digits of each number, 0 where they differ
  bool odd = false;            // a number of an odd count of digits
  bool decimal = false;        // all digits 0 to 9
};
PlainLine plain_line(std::string_view line);
// The numbers of a numbers line, each as its digits.
template <class Each>
void for_each_number(std::string_view line, Each&& each);

bool is_plain_separator(char c);

template <class Each>
void for_each_number(std::string_view line, Each&& each) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_plain_separator(line[i])) ++i;
    if (i + 1 < line.size() && (line[i] == '0' || line[i] == '\\') &&
        (line[i + 1] == 'x' || line[i + 1] == 'X'))
      i += 2;
    const std::size_t from = i;
    while (i < line.size() && !is_plain_separator(line[i]) &&
           !(line[i] == '\\' && i > from))
      ++i;
    if (i > from) each(line.substr(from, i - from));
  }
}

}  // namespace hexloom::repair
