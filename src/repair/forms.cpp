/*
 * Takes single lines of hex dumps apart into offset, numbers and text column, and keeps no state
 * between calls. Where the layout is known, split_offset_line cuts the line, numbers_bytes decodes
 * its number column, offset_value reads its offset digits, and text_contradicts holds the bytes
 * against the text column. sixteen_at_places is a one-pass way through full lines whose columns
 * are fixed. Where the layout is not known, offset_kind_of tries the same cut and decode for one
 * kind after another, and plain_line sorts lines by the shapes they have without an offset, C
 * array source among them.
 */
#include "repair/forms.h"

#include <algorithm>
#include <array>

#include "base/char_class.h"

namespace hexloom::repair {

namespace {

constexpr std::array<unsigned char, 256> make_values() {
  std::array<unsigned char, 256> values{};
  for (unsigned c = 0; c < 256; ++c)
    values[c] = static_cast<unsigned char>(hex_value(static_cast<unsigned char>(c)));
  return values;
}
// hex_value() as a table, for the loops over every number.
constexpr std::array<unsigned char, 256> kValues = make_values();

// The cast keeps a char above 0x7F from becoming a negative index where char is signed.
inline unsigned value_of(char c) { return kValues[static_cast<unsigned char>(c)]; }
// Rests on the table giving 16 or more for whatever is not a hex digit; sixteen_at_places and
// offset_value rest on it too.
inline bool is_hex(char c) { return value_of(c) < 16; }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t hex_run(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_hex(text[end])) ++end;
  return end - at;
}

std::size_t blanks(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_blank(text[end])) ++end;
  return end - at;
}

// True for an empty text as well, which lets an offset with nothing after it count as an end line.
bool all_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_blank);
}

// Up to max numbers of two digits each, one blank (or, for a debugger, a
// '-') apart: where they end, before the blanks that start the text.
std::size_t byte_numbers_end(std::string_view text, std::size_t at, std::size_t max,
                             bool dash) {
  std::size_t end = at;
  for (std::size_t n = 0; n < max; ++n) {
    if (end + 2 > text.size() || !is_hex(text[end]) || !is_hex(text[end + 1])) break;
    end += 2;
    // The blank is passed only if a hex digit follows and another number is still wanted. In "41
    // 42  AB" the second blank after 42 stops the run at 5, and after number max the text column
    // is not touched even if it starts with a digit.
    if (end < text.size() && (text[end] == ' ' || (dash && text[end] == '-')) &&
        end + 1 < text.size() && is_hex(text[end + 1]) && n + 1 < max) {
      ++end;
      continue;
    }
    break;
  }
  return end;
}

}  // namespace

// Clears out, then fills it while matching, so after false some fields may already be set and must
// not be used.
bool split_offset_line(std::string_view line, const Layout& layout, OffsetLine& out) {
  out = OffsetLine{};
  const std::string_view t = trim_blanks(line);
  // A lone star stands for repeated rows; it has no offset or numbers, so it is settled before the
  // switch, which would refuse it.
  if (t == "*") {
    out.what = OffsetLine::What::star;
    return layout.kind == Kind::od || layout.kind == Kind::hexdump_text ||
           layout.kind == Kind::xxd;
  }
  switch (layout.kind) {
    case Kind::od:
    case Kind::hexdump_text: {
      const std::size_t digits = hex_run(line, 0);
      // Six digits at least, so that "dead beef" is not read as an offset and a number.
      if (digits < 6) return false;
      out.offset = line.substr(0, digits);
      std::string_view rest = line.substr(digits);
      // The dump's closing offset, such as "00000010" alone. Taking the empty rest here also makes
      // rest[0] below valid.
      if (all_blank(rest)) {
        out.what = OffsetLine::What::end;
        return true;
      }
      if (!is_blank(rest[0])) return false;
      if (layout.kind == Kind::hexdump_text) {
        const std::size_t bar = rest.find('|');
        // The first bar opens the text and the line's last character must close it, so bars within
        // the text are kept: "|a|b|" gives "a|b".
        if (bar == std::string_view::npos || !rest.ends_with("|")) return false;
        out.text = rest.substr(bar + 1, rest.size() - bar - 2);
        rest = rest.substr(0, bar);
      } else {
        // od -z's text column, >text<.
        const std::size_t open = rest.find("  >");
        if (open != std::string_view::npos && rest.ends_with("<")) {
          out.text = rest.substr(open + 3, rest.size() - open - 4);
          rest = rest.substr(0, open);
        }
      }
      out.numbers = rest;
      return true;
    }
    case Kind::xxd: {
      const std::size_t lead = blanks(line, 0);
      const std::size_t digits = hex_run(line, lead);
      const std::size_t colon = lead + digits;
      if (digits < 4 || colon + 1 >= line.size() || line[colon] != ':' ||
          line[colon + 1] != ' ')
        return false;
      out.offset = line.substr(lead, digits);
      std::size_t end = layout.text_column;
      // Without a usable column, the first two blanks in a row end the numbers. In "00000000: 7f45
      // 4c46  .ELF" the search starts at 10 and finds them at 19, so the text starts at 21.
      if (end == 0 || end > line.size()) {
        end = line.find("  ", colon + 2);
        if (end == std::string_view::npos) end = line.size();
      }
      if (end < colon + 2) return false;
      out.numbers = line.substr(colon + 2, end - colon - 2);
      // substr() throws if it starts past the end, so a line without a text column is held to its
      // size and gives an empty text.
      out.text = line.substr(std::min(line.size(), end + 2));
      return true;
    }
    case Kind::gdb: {
      if (!line.starts_with("0x")) return false;
      const std::size_t digits = hex_run(line, 2);
      if (digits == 0) return false;
      out.offset = line.substr(2, digits);
      std::size_t at = 2 + digits;
      // A symbol may stand between address and colon, as in "0x401000 <main+4>:", and is skipped.
      if (line.substr(at).starts_with(" <")) {
        const std::size_t close = line.find('>', at);
        if (close == std::string_view::npos) return false;
        at = close + 1;
      }
      if (at >= line.size() || line[at] != ':') return false;
      out.numbers = line.substr(at + 1);
      return true;
    }
    case Kind::format_hex: {
      const std::string_view h = trim_blanks(line);
      if (h.starts_with("Path:") || h.starts_with("Label:") || h.starts_with("Offset") ||
          h.starts_with("------") || h.starts_with("00 01 02 03 04 05 06 07")) {
        out.what = OffsetLine::What::header;
        out.text = h;
        return true;
      }
      const std::size_t digits = hex_run(line, 0);
      if (digits != 8 && digits != 16) return false;
      const std::size_t gap = blanks(line, digits);
      // The offset's width fixes the gap: three blanks after 8 digits, one after 16. A full line
      // with 8 digits then has its numbers from 11 to 58 and its text from 60.
      if (gap != (digits == 8 ? 3 : 1)) return false;
      out.offset = line.substr(0, digits);
      const std::size_t from = digits + gap;
      const std::size_t end = byte_numbers_end(line, from, 16, false);
      if (end == from) return false;
      out.numbers = line.substr(from, end - from);
      out.text = line.substr(std::min(line.size(), end + (digits == 8 ? 2 : 1)));
      return true;
    }
    case Kind::debugger: {
      std::size_t at = hex_run(line, 0);
      if (at == 0 || at >= line.size()) return false;
      // 00000000`00401000, or DEBUG's 0B3D:0100.
      if (line[at] == '`' || line[at] == ':') {
        const std::size_t more = hex_run(line, at + 1);
        if (more == 0) return false;
        at += 1 + more;
      } else if (at < 8) {
        // An offset without a separator must have at least eight digits.
        return false;
      }
      const bool marked = at < line.size() && at > 0 && out.offset.empty() &&
                          line.substr(0, at).find_first_of("`:") != std::string_view::npos;
      out.offset = line.substr(0, at);
      const std::size_t gap = blanks(line, at);
      if (gap < 1) return false;
      const std::size_t from = at + gap;
      const std::size_t end = byte_numbers_end(line, from, 16, true);
      if (end == from) return false;
      out.numbers = line.substr(from, end - from);
      out.text = trim_blanks(line.substr(end));
      // Without ` or seg:, the '-' midway tells it from other forms.
      return marked || out.numbers.find('-') != std::string_view::npos;
    }
  }
  return false;
}

// Appends the decoded bytes to out and sets width to the most digits in one number, without any
// 0x. Blank numbers give true, no bytes and width 0. After false, out keeps its enlarged size and
// must be cut back or cleared by the caller.
bool numbers_bytes(std::string_view numbers, const Layout& layout,
                   std::vector<std::uint8_t>& out, std::size_t& width) {
  width = 0;
  std::size_t i = 0;
  const bool dash = layout.kind == Kind::debugger;
  const bool prefixed = layout.kind == Kind::gdb;
  // Room for every pair of digits, written in place.
  std::size_t n = out.size();
  out.resize(n + numbers.size() / 2);
  // Stays valid through the loop because out is not resized again until the loop is over.
  std::uint8_t* bytes = out.data();
  const auto separates = [&](char c) { return is_blank(c) || (dash && c == '-'); };
  while (true) {
    while (i < numbers.size() && separates(numbers[i])) ++i;
    if (i >= numbers.size()) break;
    if (prefixed) {
      if (i + 1 >= numbers.size() || numbers[i] != '0' || numbers[i + 1] != 'x') return false;
      i += 2;
    }
    const std::size_t digits = hex_run(numbers, i);
    if (digits == 0 || digits % 2 != 0) return false;
    // A number must end at a separator or the end, so "41g" is refused rather than cut to 41.
    if (i + digits < numbers.size() && !separates(numbers[i + digits])) return false;
    width = std::max(width, digits);
    const std::size_t first = n;
    for (std::size_t d = 0; d < digits; d += 2)
      bytes[n++] = static_cast<std::uint8_t>(value_of(numbers[i + d]) << 4 |
                                             value_of(numbers[i + d + 1]));
    // Turns round only the bytes of this number: "457f" is stored as 7f 45.
    if (layout.reversed) std::reverse(bytes + first, bytes + n);
    i += digits;
  }
  out.resize(n);
  return true;
}

// Any kind but xxd is read at the places of hexdump -C. The caller gives room for 16 bytes; they
// are written before the line is judged, so they count only after true, while offset is set only
// then.
bool sixteen_at_places(std::string_view line, Kind kind, std::uint64_t& offset,
                       std::uint8_t* bytes) {
  // hexdump -C: "00000000  7f 45 ... 00  00 ... 00  |text|"; xxd: "00000000:
  // 7f45 4c46 ... 0000  text".
  const bool xxd = kind == Kind::xxd;
  // The least size that makes the fixed indexes below valid: xxd's text starts at 51, and
  // hexdump's bars need two separate places, 60 and the last.
  if (line.size() < (xxd ? 52u : 62u)) return false;
  const char* p = line.data();
  // Gathers every failure without branching: digits only set bits 0 to 3, while a wrong separator
  // or a non-digit brings it to 16 or more.
  unsigned bad = 0;
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    const unsigned v = value_of(p[i]);
    bad |= v;
    value = value << 4 | (v & 15);
  }
  if (xxd) {
    bad |= (p[8] != ':') << 4 | (p[9] != ' ') << 4 | (p[49] != ' ') << 4 | (p[50] != ' ') << 4;
    for (int g = 0; g < 8; ++g) {
      const char* q = p + 10 + 5 * g;
      const unsigned a = value_of(q[0]), b = value_of(q[1]), c = value_of(q[2]),
                     d = value_of(q[3]);
      bad |= a | b | c | d | (g < 7 && q[4] != ' ') << 4;
      bytes[2 * g] = static_cast<std::uint8_t>(a << 4 | (b & 15));
      bytes[2 * g + 1] = static_cast<std::uint8_t>(c << 4 | (d & 15));
    }
  } else {
    bad |= (p[8] != ' ') << 4 | (p[9] != ' ') << 4 | (p[34] != ' ') << 4 |
           (p[59] != ' ') << 4 | (p[60] != '|') << 4 | (line.back() != '|') << 4;
    for (int i = 0; i < 16; ++i) {
      // The term (i >= 8) steps over the extra blank at 34: number 7 is at 31, number 8 at 35.
      const char* q = p + 10 + 3 * i + (i >= 8);
      const unsigned a = value_of(q[0]), b = value_of(q[1]);
      bad |= a | b | (q[2] != ' ') << 4;
      bytes[i] = static_cast<std::uint8_t>(a << 4 | (b & 15));
    }
  }
  if (bad >= 16) return false;
  offset = value;
  return true;
}

// Gives the place, from 1, of the first character that does not fit its byte, or 0 for none: bytes
// 41 00 42 against "A.C" give 3. A text longer than the bytes is not compared and gives 0; a
// shorter one is compared as far as it goes.
std::size_t text_contradicts(const std::uint8_t* bytes, std::size_t size,
                             std::string_view text) {
  if (text.size() > size) return 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const std::uint8_t b = bytes[k];
    const char shown = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
    if (text[k] != shown) return k + 1;
  }
  return 0;
}

// With a separator both halves are read as hex, whatever the radix: 0B3D:0100 is B3D0 + 100 =
// B4D0. After false, value may hold a part of the number.
bool offset_value(std::string_view digits, unsigned radix, std::uint64_t& value) {
  const std::size_t split = digits.find_first_of("`:");
  if (split != std::string_view::npos) {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    const std::size_t low_digits = digits.size() - split - 1;
    // At most 15 low digits keep the shift below at 60 bits or less; a shift by 64 would be
    // undefined.
    if (low_digits > 15 || !offset_value(digits.substr(0, split), 16, high) ||
        !offset_value(digits.substr(split + 1), 16, low))
      return false;
    // A segment counts sixteen bytes; 0000`0000 is one number.
    value = digits[split] == ':' ? high * 16 + low
                                 : high << (4 * low_digits) | low;
    return true;
  }
  // Sixteen digits fit in 64 bits in every radix taken.
  if (digits.empty() || digits.size() > 16) return false;
  value = 0;
  for (const char c : digits) {
    const unsigned v = value_of(c);
    // Refuses both a digit too large for the radix, such as 8 in octal, and a character that is no
    // digit at all.
    if (v >= radix) return false;
    value = value * radix + v;
  }
  return true;
}

// Gives the Kind as an int, or -1. A star or a closing offset alone names no kind, since only data
// and header lines count.
int offset_kind_of(std::string_view line) {
  OffsetLine parts;
  std::vector<std::uint8_t> bytes;
  std::size_t width = 0;
  const auto data = [&](Kind kind) {
    Layout layout;
    layout.kind = kind;
    bytes.clear();
    return split_offset_line(line, layout, parts) &&
           (parts.what == OffsetLine::What::data || parts.what == OffsetLine::What::header) &&
           (parts.what == OffsetLine::What::header ||
            (numbers_bytes(parts.numbers, layout, bytes, width) && !bytes.empty()));
  };
  // The most particular first: each of these lines would read as od's too.
  for (const Kind kind :
       {Kind::gdb, Kind::format_hex, Kind::debugger, Kind::xxd, Kind::hexdump_text}) {
    if (data(kind)) return static_cast<int>(kind);
  }
  if (data(Kind::od)) {
    // All numbers of one width, of a byte or a word.
    std::size_t w = 0;
    bool uniform = true;
    for (std::size_t i = 0; i < parts.numbers.size();) {
      while (i < parts.numbers.size() && is_blank(parts.numbers[i])) ++i;
      const std::size_t n = hex_run(parts.numbers, i);
      if (n == 0) break;
      uniform = uniform && (w == 0 || n == w);
      w = n;
      i += n;
    }
    // Octal words such as "042577" pass the hex decoding, having an even number of digits, but
    // their width of 6 is refused here.
    if (uniform && (w == 2 || w == 4 || w == 8 || w == 16)) return static_cast<int>(Kind::od);
  }
  return -1;
}

bool is_plain_separator(char c) {
  return is_blank(c) || c == ',' || c == ';' || c == ':' || c == '-' || c == '\r';
}

// A line that fits no form comes back with what as PlainLine starts it, though other fields may be
// set.
PlainLine plain_line(std::string_view line) {
  PlainLine p;
  const std::string_view t = trim_blanks(line);
  if (t.empty()) {
    p.what = PlainLine::What::blank;
    return p;
  }
  if (t.starts_with("unsigned char ") && t.ends_with("= {")) {
    p.what = PlainLine::What::c_header;
    std::string_view name = t.substr(14);
    name = name.substr(0, name.find('['));
    p.name = trim_blanks(name);
    return p;
  }
  if (t == "};") {
    p.what = PlainLine::What::c_end;
    return p;
  }
  if (t.starts_with("unsigned int ") && t.ends_with(";")) {
    const std::size_t equals = t.find("= ");
    if (equals == std::string_view::npos) return p;
    const std::string_view digits = t.substr(equals + 2, t.size() - equals - 3);
    // Nineteen digits stay below 2^64 whatever they are; twenty might not.
    if (digits.empty() || digits.size() > 19 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return p;
    for (const char c : digits) p.count = p.count * 10 + static_cast<unsigned>(c - '0');
    p.what = PlainLine::What::c_count;
    return p;
  }
  p.leading_blank = is_blank(line[0]);
  bool separated = false;
  bool all_hex = true;
  std::size_t numbers = 0;
  bool uniform = true;
  bool decimal = true;
  for_each_number(t, [&](std::string_view number) {
    ++numbers;
    all_hex = all_hex && std::all_of(number.begin(), number.end(), is_hex);
    decimal = decimal && std::all_of(number.begin(), number.end(),
                                     [](char c) { return c >= '0' && c <= '9'; });
    // Compares with the number before, 0 meaning none yet. "41 4243" has widths 2 and 4, so width
    // is put back to 0 below.
    uniform = uniform && (p.width == 0 || number.size() == p.width);
    p.width = number.size();
    p.odd = p.odd || number.size() % 2 != 0;
  });
  // Even a single number counts as separated if it has a prefix or a mark, such as "0x41" or
  // "41,"; a bare "7f454c46" is a string.
  separated = numbers > 1 || t.find_first_of(" \t,;:-\\") != std::string_view::npos ||
              t.starts_with("0x") || t.starts_with("0X");
  if (!all_hex || numbers == 0) return p;
  if (!uniform) p.width = 0;
  // "10 20" is valid as hex and as decimal, so the flag is kept beside what instead of deciding
  // between them.
  p.decimal = decimal;
  p.what = separated ? PlainLine::What::numbers : PlainLine::What::string;
  return p;
}

}  // namespace hexloom::repair
