/*
 * Builds dump texts from a seed: a fixed header, then lines in the form the shape asks for until
 * the wanted size is reached. The line writers append to one shared buffer, and generate ends the
 * lines and passes the buffer to the sink in pieces. All chance is drawn in turn from a single
 * Random, so adding, dropping or moving a draw changes the text that follows it.
 */
#include "dump_gen.h"

namespace hexloom::gen {

namespace {

constexpr char kUpper[] = "0123456789ABCDEF";
constexpr char kLower[] = "0123456789abcdef";

// The masks keep both indexes within 0 to 15, so bits of value above the low eight are dropped:
// 0x4F gives 4, then F.
void hex_pair(std::string& out, unsigned value, const char* digits) {
  out += digits[(value >> 4) & 15];
  out += digits[value & 15];
}

// Writes 47 characters, sixteen pairs with fifteen blanks between them, and leaves the line end to
// the caller.
void canonical_line(std::string& out, Random& random, const char* digits) {
  for (int i = 0; i < 16; ++i) {
    if (i > 0) out += ' ';
    hex_pair(out, random.below(256), digits);
  }
}

// Sixteen numbers, or eight, with what stands between and before them.
void spaced_line(std::string& out, Random& random, int fields, const char* gap,
                 const char* before = "") {
  for (int i = 0; i < fields; ++i) {
    if (i > 0) out += gap;
    out += before;
    hex_pair(out, random.below(256), kUpper);
  }
}

void wide_middle_line(std::string& out, Random& random) {
  spaced_line(out, random, 8, " ");
  out += "  ";
  spaced_line(out, random, 8, " ");
}

void text_column_line(std::string& out, Random& random) {
  // The bytes are kept so that the text column shows the same ones as the digits: 0x41 appears as
  // 41 and again as A.
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) {
    bytes[i] = static_cast<unsigned char>(random.below(256));
    if (i > 0) out += ' ';
    hex_pair(out, bytes[i], kLower);
  }
  out += "  ";
  for (unsigned char b : bytes) out += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
}

void blanks(std::string& out, Random& random) {
  // A list of characters rather than a string literal, so there is no closing NUL and sizeof
  // counts just the seven choices. A newline is left out because it would split the line.
  static constexpr char kSpace[] = {' ', ' ', ' ', '\t', '\v', '\f', '\r'};
  const unsigned n = random.below(4);
  for (unsigned i = 0; i < n; ++i) out += kSpace[random.below(sizeof kSpace)];
}

void ragged_line(std::string& out, Random& random) {
  if (random.below(8) == 0) return;  // empty line
  blanks(out, random);
  const unsigned fields = 1 + random.below(16);
  for (unsigned i = 0; i < fields; ++i) {
    if (i > 0) {
      // One blank is written before any extra ones, as blanks() may add nothing and two numbers
      // would then merge.
      out += ' ';
      if (random.below(4) == 0) blanks(out, random);
    }
    if (random.below(5) == 0) {
      out += kUpper[random.below(16)];
    } else {
      hex_pair(out, random.below(256), random.below(2) ? kUpper : kLower);
    }
  }
  if (random.below(3) == 0) out += ' ';
}

void messy_field(std::string& out, Random& random) {
  const unsigned sign = random.below(6);
  if (sign == 0) out += '-';
  if (sign == 1) out += '+';
  if (random.below(5) == 0) out += random.below(2) ? "0x" : "0X";
  unsigned digits = 1 + random.below(3);
  const unsigned kind = random.below(12);
  if (kind == 0) digits = 4 + random.below(12);  // long, often past 32 bits
  // With no digits the field can also be wholly empty, when neither a sign nor a prefix was drawn.
  if (kind == 1) digits = 0;                     // sign or 0x alone
  for (unsigned i = 0; i < digits; ++i) {
    out += random.below(2) ? kUpper[random.below(16)] : kLower[random.below(16)];
  }
}

void messy_line(std::string& out, Random& random) {
  static constexpr const char* kJunk[] = {",",    ";",    "zz", ".", "x",
                                          "\x80", "\xff", "|",  "G"};
  blanks(out, random);
  // Up to 19 fields, so some lines hold more than the sixteen numbers at which reference_scan
  // stops.
  const unsigned fields = random.below(20);
  for (unsigned i = 0; i < fields; ++i) {
    // Six in ten gaps are one blank, two are zero to three characters from blanks(), and two are
    // nothing, so that 4 and 1F can join as 41F.
    const unsigned gap = random.below(10);
    if (gap < 6) {
      out += ' ';
    } else if (gap < 8) {
      blanks(out, random);
    }  // else the fields run together
    messy_field(out, random);
    const unsigned odd = random.below(60);
    if (odd == 0) out += kJunk[random.below(sizeof kJunk / sizeof kJunk[0])];
    // Appended as a char, since a string literal holding just a NUL would append nothing.
    if (odd == 1) out += '\0';
    if (odd == 2) out += '\r';
  }
  blanks(out, random);
}

void near_canonical_line(std::string& out, Random& random) {
  // out may already hold earlier lines; start confines the odd character to this one.
  const std::size_t start = out.size();
  if (random.below(4) == 0) out += ' ';
  canonical_line(out, random, random.below(2) ? kUpper : kLower);
  if (random.below(3) == 0) out += '\r';
  if (random.below(6) == 0) {
    static constexpr char kOdd[] = {' ', '\t', '\r', '\0', 'x', 'g',
                                    '-', '+',  '0',  'F',  '\n'};
    // The + 1 lets the place fall just past the line's last character, where the test below allows
    // an insertion but no overwrite. With start 100 and size 147, at runs from 100 to 147.
    const std::size_t at =
        start + random.below(static_cast<unsigned>(out.size() - start + 1));
    const char c = kOdd[random.below(sizeof kOdd)];
    if (at < out.size() && random.below(2) == 0) {
      out[at] = c;
    } else {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), c);
    }
  }
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
// sample_lines walks this list, so a new Shape needs an entry here as well as a case in generate.
const std::vector<ShapeInfo>& shapes() {
  static const std::vector<ShapeInfo> all = {
      {Shape::canonical_crlf, "canonical-crlf"},
      {Shape::canonical_lf, "canonical-lf"},
      {Shape::lower_case, "lower-case"},
      {Shape::ragged, "ragged"},
      {Shape::messy, "messy"},
      {Shape::single_line, "single-line"},
      {Shape::near_canonical, "near-canonical"},
      {Shape::block_lines, "block-lines"},
      {Shape::junk_lines, "junk-lines"},
      {Shape::wide_middle, "wide-middle"},
      {Shape::two_blanks, "two-blanks"},
      {Shape::text_column, "text-column"},
      {Shape::eight_per_line, "eight-per-line"},
      {Shape::eight_crlf, "eight-crlf"},
      {Shape::four_per_line, "four-per-line"},
      {Shape::tabs, "tabs"},
      {Shape::blank_at_end, "blank-at-end"},
      {Shape::prefixed, "prefixed"},
      {Shape::hexdump_tool, "hexdump-tool"},
      {Shape::xxd_tool, "xxd-tool"},
  };
  return all;
}

std::uint64_t Random::next() {
  // The state moves on by a fixed odd step, wrapping at 64 bits, so it takes every value before
  // repeating and any seed will do, zero included. The lines below only mix a copy.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void generate(Shape shape, std::uint64_t seed, std::size_t bytes,
              const std::function<void(std::string_view)>& sink) {
  constexpr std::size_t kPiece = 1 << 20;
  Random random(seed);
  const char* eol = shape == Shape::canonical_crlf || shape == Shape::blank_at_end ||
                            shape == Shape::eight_crlf
                        ? "\r\n"
                        : "\n";
  // reference_convert skips the white space after the name, then passes over two lines before it
  // reads data; the title and the empty line are those two.
  std::string out = "Filename:bench.bin";
  out += eol;
  out += "hexloom benchmark dump";
  out += eol;
  out += eol;
  std::size_t written = 0;
  std::uint64_t lines = 0;
  while (written + out.size() < bytes) {
    switch (shape) {
      case Shape::canonical_crlf:
      case Shape::canonical_lf:
        canonical_line(out, random, kUpper);
        break;
      case Shape::lower_case:
        canonical_line(out, random, kLower);
        break;
      case Shape::ragged:
        ragged_line(out, random);
        break;
      case Shape::messy:
        messy_line(out, random);
        break;
      case Shape::near_canonical:
        near_canonical_line(out, random);
        break;
      case Shape::block_lines:
        // As hexloom-dump writes them, after every 256 lines.
        if (++lines % 257 == 0) {
          out += "# bytes 4096-8191, CRC-32 1A2B3C4D";
        } else {
          canonical_line(out, random, kUpper);
        }
        break;
      case Shape::junk_lines:
        if (random.below(8) == 0) {
          // The split literals matter: joined, the digits 41 would be read as part of the \x80 or
          // \0 escape. The entry with a NUL needs its length of 6 given, or the view would end
          // before its first character.
          static constexpr std::string_view kJunk[] = {
              "# bytes 4096-8191, CRC-32 1A2B3C4D",
              "#",
              "|41 42",
              "\x80"
              "41",
              std::string_view("\0"
                               "41 42",
                               6),
              "# \r41",
              "*"};
          out += kJunk[random.below(sizeof kJunk / sizeof kJunk[0])];
        } else {
          canonical_line(out, random, kUpper);
        }
        break;
      case Shape::single_line:
        canonical_line(out, random, kUpper);
        // This blank stands in for the line end, keeping the last number of one group apart from
        // the first of the next.
        out += ' ';
        break;
      case Shape::wide_middle:
        wide_middle_line(out, random);
        break;
      case Shape::text_column:
        text_column_line(out, random);
        break;
      case Shape::eight_per_line:
      case Shape::eight_crlf:
        spaced_line(out, random, 8, " ");
        break;
      case Shape::two_blanks:
        spaced_line(out, random, 16, "  ");
        break;
      case Shape::four_per_line:
        spaced_line(out, random, 4, " ");
        break;
      case Shape::tabs:
        spaced_line(out, random, 16, "\t");
        break;
      case Shape::blank_at_end:
      case Shape::hexdump_tool:
        spaced_line(out, random, 16, " ");
        out += ' ';
        break;
      case Shape::prefixed:
        spaced_line(out, random, 16, " ", "0x");
        break;
      case Shape::xxd_tool:
        hex_pair(out, random.below(256), kLower);
        break;
    }
    if (shape != Shape::single_line) out += eol;
    // Checked after the line end or joining blank, so no number is cut between two pieces, and a
    // piece can exceed kPiece by part of a line.
    if (out.size() >= kPiece) {
      sink(out);
      written += out.size();
      // The sink was given a view of this buffer, so it must copy whatever it wants to keep before
      // it returns.
      out.clear();
    }
  }
  if (shape == Shape::single_line) out += '\n';
  // Sends the remainder, which is empty if the last full piece also reached the size asked, so a
  // sink must accept an empty view. When bytes is 0 the header still goes out here.
  sink(out);
}

std::string generate(Shape shape, std::uint64_t seed, std::size_t bytes) {
  std::string text;
  generate(shape, seed, bytes, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace hexloom::gen
