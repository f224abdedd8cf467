#include "check/check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bits.h"
#include "base/char_class.h"
#include "base/text.h"
#include "check/blocks.h"
#include "checksum/crc32.h"
#include "convert/kernels.h"
#include "line_scanner.h"
#include "names/names.h"
#include "read/dump_reader.h"

namespace hexloom {

using api::CheckReport;

namespace {


std::size_t hex_run(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && hex_value(static_cast<unsigned char>(text[end])) < 16)
    ++end;
  return end - at;
}

// The first number of more than two digits past its leading zeros, in a
// line given a byte at a time without its CRs (which join digits, as the
// decoder reads them): where it starts, and its significant digits; more
// than a number holds tell a run too long for one.
class WideNumbers {
 public:
  // The byte c at column (from 1); a number may start there only where the
  // line's data has not ended.
  void take(unsigned char c, std::uint64_t column, bool may_start) {
    if (column_ != 0) return;
    if (hex_value(c) == 16) {
      end();
      return;
    }
    if (!open_) {
      if (!may_start) return;
      open_ = true;
      leading_ = true;
      digits_ = 0;
      start_ = column;
    }
    leading_ = leading_ && c == '0';
    if (!leading_ && ++digits_ > kNumberDigits) end();
  }
  // The line, or the run, has ended.
  void end() {
    if (open_ && digits_ > 2 && column_ == 0) column_ = start_;
    open_ = false;
  }
  bool open() const { return open_; }
  std::uint64_t column() const { return column_; }  // 0 where there is none
  CheckReport::Ignored what() const {
    return digits_ > kNumberDigits ? CheckReport::Ignored::long_run
                                   : CheckReport::Ignored::wide_number;
  }

 private:
  bool open_ = false;
  bool leading_ = false;
  unsigned digits_ = 0;
  std::uint64_t start_ = 0;
  std::uint64_t column_ = 0;
};

// What a byte is to a line's cheap verdict: a digit, junk (no number holds
// it and it separates none: wherever it stands, the line's data has ended
// at or before it), or anything else.
enum Verdict : unsigned char { kVerdictOther, kVerdictDigit, kVerdictJunk };
constexpr std::array<unsigned char, 256> make_verdicts() {
  std::array<unsigned char, 256> verdicts{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    verdicts[c] = hex_value(byte) < 16 ? kVerdictDigit
                  : is_junk(byte)      ? kVerdictJunk
                                       : kVerdictOther;
  }
  return verdicts;
}
constexpr std::array<unsigned char, 256> kVerdicts = make_verdicts();

// Whether text of the line surely gives no byte: it holds junk, or a number
// of more than two digits past its leading zeros (which either gives no
// byte for some, or stands where the data has ended).
bool surely_ignores(std::string_view line) {
  const auto* b = reinterpret_cast<const unsigned char*>(line.data());
  unsigned run = 0;  // significant digits of the run under way
  bool leading = true;
  for (std::size_t i = 0; i < line.size(); ++i) {
    switch (kVerdicts[b[i]]) {
      case kVerdictJunk:
        return true;
      case kVerdictDigit:
        leading = leading && b[i] == '0';
        if (!leading && ++run > 2) return true;
        break;
      default:
        run = 0;
        leading = true;
    }
  }
  return false;
}


// Where a line's data ends (data_end), and where and what the text is that
// gives no byte (at, what); the line's size where it all gives bytes.
struct DataEnd {
  std::size_t data_end;
  std::size_t at;
  CheckReport::Ignored what;
};
DataEnd data_end_of(std::string_view line, std::size_t first, const LineScanner* scanned);

// What 64 bytes of data lines say of the lines in them, bit i for byte i:
// where numbers start, what makes a line not plain, and what surely
// ignores text; the masks carry their last bits to the next window's.
struct WindowMarks {
  std::uint64_t digit = 0;
  std::uint64_t space = 0;  // white space within a line
  std::uint64_t lf = 0;
  std::uint64_t starts = 0;
  std::uint64_t odd = 0;
  std::uint64_t surely = 0;
};

// What the marks of its windows say of a line so far.
struct LineMarks {
  unsigned fields = 0;
  bool bad = false;   // not plain
  bool sure = false;  // surely ignores text
  void add(const WindowMarks& marks, std::uint64_t mine) {
    fields += static_cast<unsigned>(count_bits(marks.starts & mine));
    bad = bad || (marks.odd & mine) != 0;
    sure = sure || (marks.surely & mine) != 0;
  }
};

// Whether a line starts as one of the forms recognise() knows may: with a
// number of six digits or more, a word of four or eight, or a '*'.
bool may_be_a_form_slowly(std::string_view line) {
  const std::size_t lead = hex_run(line, 0);
  std::size_t first = lead;
  while (first < line.size() && is_line_space(static_cast<unsigned char>(line[first])))
    ++first;
  const std::size_t word = lead == 0 ? hex_run(line, first) : lead;
  return lead >= 6 || word == 4 || word == 8 ||
         (first < line.size() && line[first] == '*');
}
// Bit 0 for a hex digit, bit 1 for white space within a line.
constexpr std::array<unsigned char, 256> make_start_classes() {
  std::array<unsigned char, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    classes[c] = static_cast<unsigned char>((hex_value(byte) < 16 ? 1 : 0) |
                                            (is_line_space(byte) ? 2 : 0));
  }
  return classes;
}
constexpr std::array<unsigned char, 256> kStartClasses = make_start_classes();
// The first kLook bytes of a line, bit i for byte i: its hex digits, and
// its white space within a line; a byte past its end is neither.
struct LineStart {
  static constexpr int kLook = 16;
  unsigned digits = 0;
  unsigned spaces = 0;
};
LineStart line_start(std::string_view line) {
  LineStart start;
  for (int i = 0; i < LineStart::kLook; ++i) {
    const unsigned k =
        kStartClasses[static_cast<unsigned char>(line[static_cast<std::size_t>(i)])];
    start.digits |= (k & 1) << i;
    start.spaces |= (k >> 1) << i;
  }
  return start;
}
// Where a line starts in the marks of the window before and the current
// one: at bit at of the two as one (64 is the current one's first), for
// the few lines whose start's masks are wanted.
struct StartPlace {
  const WindowMarks* before;
  const WindowMarks* marks;
  int at;
  // Its masks, where the two windows hold them.
  bool get(LineStart& start) const {
    if (at < 0 || at > 128 - LineStart::kLook) return false;
    const auto bits = [&](std::uint64_t WindowMarks::*mask) {
      const std::uint64_t word = at >= 64 ? marks->*mask >> (at - 64)
                                 : at == 0
                                     ? before->*mask
                                     : before->*mask >> at | marks->*mask << (64 - at);
      return static_cast<unsigned>(word & 0xFFFF);
    };
    start = {bits(&WindowMarks::digit), bits(&WindowMarks::space)};
    return true;
  }
};
// The same as may_be_a_form_slowly(), for most lines from the masks of
// their start, without a branch on each byte: in messy dumps each was a
// coin toss.
bool may_be_a_form(std::string_view line, const LineStart& start) {
  constexpr int kLook = LineStart::kLook;
  const int lead = std::countr_one(start.digits);
  if (lead >= 6) return true;
  const int first = lead + std::countr_one(start.spaces >> lead);
  const int word = lead == 0 ? std::countr_one(start.digits >> first) : lead;
  // A run of spaces or of digits that reaches past the bytes looked at;
  // a word that has more than eight digits already is none.
  if (first >= kLook) return may_be_a_form_slowly(line);
  if (first + word >= kLook) return word <= 8 && may_be_a_form_slowly(line);
  return word == 4 || word == 8 ||
         (static_cast<std::size_t>(first) < line.size() &&
          line[static_cast<std::size_t>(first)] == '*');
}

// What the check adds to the reader's reading: the text of the data lines
// that gives no byte, other tools' forms, and the declarations.
class Lint : public DumpWatcher {
 public:
  Lint(CheckReport& report, const KernelSet& kernels, const DumpReader& reader,
       CheckSink& sink, const SpanSink& each_span)
      : report_(report),
        classify_(kernels.classify != nullptr ? kernels.classify : portable::classify),
        reader_(reader),
        blocks_(report, sink),
        each_span_(each_span) {}

  // The second line of hexloom-dump's dumps is read before any data line, so
  // that a malformed declaration among them is the one reported.
  void data_begins(std::uint64_t line) override {
    line_ = line;
    blocks_.begin(line);
    dump_of(0);
    dump_of(1);
  }
  void canonical_lines(const char* text, const char* end, std::size_t bodies, bool plain,
                       std::uint64_t out) override;
  void window_lines(const char* text, const char* end, std::uint64_t) override {
    keep(text, end, [&] { whole_lines(text, end); });
    unended_ = false;
  }
  void scanned_line(const char* text, const char* end, bool ended,
                    const LineScanner& scanner, std::uint64_t out) override;
  void long_part(std::string_view part, const LineScanner& scanner) override;
  void long_end(bool ended, const LineScanner& scanner, std::uint64_t out) override;
  void ctrl_z(std::uint64_t header_line, std::uint64_t column, bool text_after) override;
  // Once the reader has read the text.
  void finish();
  // Once the header is in the report: what the lines around the data and
  // the text's start show, and the verdict.
  void judge();

 private:
  // Of a line, what its form is recognised from.
  static constexpr std::size_t kFormPrefix = 4096;
  static constexpr std::size_t kShown = 32;

  void whole_lines(const char* p, const char* end);
  bool plain_lines(const WindowMarks& marks, const LineMarks& open,
                   std::size_t open_bytes);
  void whole_line(std::string_view text, const LineMarks& marks, const StartPlace& start);
  void evaluate(std::string_view line, const LineScanner* scanned,
                const StartPlace* start = nullptr);
  void analyse(std::string_view line, const LineScanner* scanned,
               const StartPlace* start);
  void recognise(std::string_view line, const StartPlace* start = nullptr);
  bool declaration(std::string_view line);
  void dump_of(int i);
  void look_around();
  void look_at_thrown_away(int i);
  void look_at_start();
  void note(CheckReport::Ignored what, std::uint64_t column, unsigned char c);
  // Whether no span can take the line under way: it only counts.
  bool only_counts() const {
    const auto& spans = report_.spans;
    return !each_span_ && spans.size() == CheckReport::kMaxSpans &&
           spans.back().last_line + 1 != line_;
  }
  void long_char(unsigned char c, std::uint64_t column);
  // Lines [text, end) to the block under way's text, and what reads them; a
  // line that starts with '#' comes alone, and is kept after it is read,
  // when it is known whether it is a block line, which starts the next.
  template <class Read>
  void keep(const char* text, const char* end, Read&& read) {
    const std::string_view lines(text, static_cast<std::size_t>(end - text));
    if (lines.empty() || lines[0] != '#') {
      blocks_.text(lines);
      read();
      return;
    }
    read();
    blocks_.text(lines);  // a block line's own is passed over
  }

  CheckReport& report_;
  ClassifyWindow classify_;
  const DumpReader& reader_;
  BlockChecks blocks_;
  // Every span, as it ends, where a caller asks for all.
  SpanSink each_span_;
  CheckReport::Span streamed_;
  std::uint64_t line_ = 0;  // 0 until the data lines begin
  // The line the text's end ended, without a line feed, and its length.
  bool unended_ = false;
  std::uint64_t unended_line_ = 0;
  std::uint64_t unended_length_ = 0;
  // A line too long to hold, as the scanner takes it.
  bool long_stopped_ = false;
  LineScanner::Stop long_stop_why_ = LineScanner::Stop::none;
  std::uint64_t long_bytes_ = 0;
  std::string long_prefix_;              // its first kFormPrefix bytes
  std::uint64_t long_first_column_ = 0;  // of its first character not white space
  std::uint64_t long_stop_column_ = 0;   // where its data ended
  unsigned char long_stop_char_ = 0;
  std::uint64_t long_ignored_column_ = 0;  // past the sixteenth field, what follows
  WideNumbers long_wide_;
  bool long_settled_ = false;
  // A Ctrl-Z ended the text, with text after it in the piece that held it.
  bool ctrl_z_ = false;
  std::uint64_t ctrl_z_line_ = 0;
  std::uint64_t ctrl_z_column_ = 0;
  std::uint64_t declared_line_ = 0;
  std::uint64_t dump_of_line_ = 0;  // hexloom-dump's second line, "Dump of NAME ..."
  std::string dump_of_name_;
  bool header_count_ = false;
  std::uint64_t header_bytes_ = 0;
  bool trailer_ = false;
  std::uint64_t trailer_bytes_ = 0;
  std::uint32_t trailer_crc_ = 0;
  std::uint64_t lines_with_text_ = 0;
  std::array<std::uint64_t, 6> form_lines_{};
  bool repeats_ = false;
};

void Lint::ctrl_z(std::uint64_t header_line, std::uint64_t column, bool text_after) {
  if (!text_after) return;
  ctrl_z_ = true;
  if (header_line != 0) {
    ctrl_z_line_ = header_line;
    ctrl_z_column_ = column;
  } else {
    ctrl_z_line_ = unended_ ? unended_line_ : line_;
    ctrl_z_column_ = unended_ ? unended_length_ + 1 : 1;
  }
}

class WindowMarker {
 public:
  explicit WindowMarker(ClassifyWindow classify) : classify_(classify) {}

  // The marks of the size bytes at w (64 at most counted).
  WindowMarks mark(const char* w, std::size_t size) {
    WindowMasks m{};
    std::uint64_t valid = ~std::uint64_t{0};
    if (size < 64) {
      alignas(64) char padded[64];
      std::memcpy(padded, w, size);
      std::memset(padded + size, ' ', 64 - size);
      classify_(padded, m, nullptr);
      valid = (std::uint64_t{1} << size) - 1;
    } else {
      classify_(w, m, nullptr);
    }
    const std::uint64_t digit = m.digit & valid;
    const std::uint64_t cr = m.cr & valid;
    const std::uint64_t one = digit << 1 | before_ >> 1;  // digit one before
    const std::uint64_t two = digit << 2 | before_;       // two before
    const std::uint64_t joins = crs_join(cr, digit);
    const std::uint64_t junk = m.junk & valid;
    const std::uint64_t nonzero = digit & ~m.zero;
    WindowMarks marks;
    marks.digit = digit;
    marks.space = ~(m.digit | m.junk | m.lf | m.x | m.sign) & valid;
    marks.lf = m.lf & valid;
    marks.odd = junk | ((m.x | m.sign) & valid) | (digit & one & two) | joins;
    marks.surely = junk | (digit & one & (nonzero << 2 | nonzero_before_));
    marks.starts = digit & ~one;
    before_ = digit >> 62;
    cr_run_ = (digit >> 63) | (open_run_ ? 1 : 0);
    nonzero_before_ = nonzero >> 62;
    return marks;
  }

 private:
  // Where a run of CRs stands between two digits, which it joins: marked on
  // the digit after it.  A run that reaches the window's end is marked on
  // its last bit, as the next digit is unseen, and goes on.
  std::uint64_t crs_join(std::uint64_t cr, std::uint64_t digit) {
    const std::uint64_t starts = cr & (digit << 1 | cr_run_);
    const std::uint64_t past = cr + starts;  // carries through each run
    open_run_ = past < cr;
    return (past & ~cr & digit) | (open_run_ ? std::uint64_t{1} << 63 : 0);
  }

  ClassifyWindow classify_;
  std::uint64_t before_ = 0;  // the last two digit bits, and others, carried
  std::uint64_t cr_run_ = 0;  // a digit, or a run of CRs after one, goes on
  bool open_run_ = false;
  std::uint64_t nonzero_before_ = 0;
};

// The lines that end in [p, end), from a line's start, 64 bytes at a time
// through the decoder's own classes of the text: a line is plain where it
// holds no junk, x or sign, no run of three digits, no CRs between digits,
// and sixteen numbers at most.  The others are evaluated
// byte by byte, but for those that only count (no span can take them) and
// surely ignore text: junk, or a nonzero digit and two more.  Every line
// of [p, end) ends with its line feed.
void Lint::whole_lines(const char* p, const char* end) {
  const char* line = p;
  LineMarks so_far;
  WindowMarker marker(classify_);
  WindowMarks before;
  WindowMarks marks;
  int start = 0;  // the bit of the line's start in the window, less 64 a window back
  for (const char* w = p; w < end; w += 64, start -= 64) {
    before = marks;
    marks = marker.mark(w, static_cast<std::size_t>(end - w));
    if (plain_lines(marks, so_far, static_cast<std::size_t>(w - line))) {
      const int last = 63 - std::countl_zero(marks.lf);
      line = w + last + 1;
      so_far = {};
      so_far.add(marks, ~((std::uint64_t{2} << last) - 1));
      start = last + 1;
      continue;
    }
    std::uint64_t from = 0;  // the bits of the lines ended in the window
    for (std::uint64_t lf = marks.lf; lf != 0; lf &= lf - 1) {
      const int at = std::countr_zero(lf);
      const std::uint64_t upto = (std::uint64_t{1} << at) - 1;
      so_far.add(marks, upto & ~from);
      const char* lf_at = w + at;
      const StartPlace place{&before, &marks, start + 64};
      whole_line({line, static_cast<std::size_t>(lf_at - line)}, so_far, place);
      line = lf_at + 1;
      so_far = {};
      from = upto | (std::uint64_t{1} << at);
      start = at + 1;
    }
    so_far.add(marks, ~from);
  }
}

// The bits from 1 to 33 past each line feed: a line that ends there has 32
// bytes at most, and so sixteen numbers at most.
std::uint64_t near_line_feeds(std::uint64_t lf) {
  std::uint64_t near = lf << 1;
  near |= near << 1;
  near |= near << 2;
  near |= near << 4;
  near |= near << 8;
  near |= near << 16;
  return near | lf << 33;
}

// The lines that end in a window, all at once, where every one is plain:
// no marks against it, and sixteen numbers at most, which only its longer
// lines need to count; false, having counted nothing, where one is not.
// open: the line under way as the window starts, of open_bytes before it.
bool Lint::plain_lines(const WindowMarks& marks, const LineMarks& open,
                       std::size_t open_bytes) {
  const std::uint64_t lf = marks.lf;
  if (lf == 0 || open.bad || open.sure) return false;
  const std::uint64_t ended = (std::uint64_t{2} << (63 - std::countl_zero(lf))) - 1;
  if (((marks.odd | marks.surely) & ended) != 0) return false;
  std::uint64_t longer = lf & ~near_line_feeds(lf);  // the first always among them
  if (open_bytes + static_cast<std::size_t>(std::countr_zero(lf)) <= 32)
    longer &= longer - 1;
  for (; longer != 0; longer &= longer - 1) {
    const std::uint64_t below = (longer & -longer) - 1;
    const std::uint64_t earlier = lf & below;
    const std::uint64_t from =
        earlier == 0 ? 0 : (std::uint64_t{2} << (63 - std::countl_zero(earlier))) - 1;
    const unsigned fields =
        static_cast<unsigned>(count_bits(marks.starts & below & ~from)) +
        (earlier == 0 ? open.fields : 0);
    if (fields > kMaxFields) return false;
  }
  // A line has a number where the bit after one of its starts, carried on
  // through the white space after it, reaches its line feed.
  const std::uint64_t gaps = ~(marks.starts | lf);
  const std::uint64_t after =
      marks.starts << 1 | static_cast<std::uint64_t>(open.fields != 0 ? 1 : 0);
  const std::uint64_t reached = (((after & gaps) + gaps) & ~gaps) | (after & ~gaps);
  const auto lines = static_cast<std::uint64_t>(count_bits(lf));
  report_.data_lines += lines;
  line_ += lines;
  lines_with_text_ += static_cast<std::uint64_t>(count_bits(lf & reached));
  return true;
}

// Lines the canonical kernel took, the decoder's own answer for most lines
// of most dumps: lines that give all their bytes are only counted; the
// others are marked as whole_lines marks them.
void Lint::canonical_lines(const char* text, const char* end, std::size_t bodies,
                           bool plain, std::uint64_t) {
  if (plain) {
    blocks_.text({text, static_cast<std::size_t>(end - text)});
    report_.data_lines += bodies;
    lines_with_text_ += bodies;
    line_ += bodies;
  } else {
    // With a block line, which comes alone.
    keep(text, end, [&] { whole_lines(text, end); });
  }
  unended_ = false;
}

// A line through the scanner, which has said where its data ends.
void Lint::scanned_line(const char* text, const char* end, bool ended,
                        const LineScanner& scanner, std::uint64_t) {
  const std::string_view line(text, static_cast<std::size_t>(end - text));
  // The scanner's line is without its line feed; the block's text has it.
  keep(text, ended ? end + 1 : end, [&] { evaluate(line, &scanner); });
  unended_ = !ended;
  unended_line_ = line_;
  unended_length_ = line.size();
  ++line_;
}

// A line the marks have judged, without its line feed.
void Lint::whole_line(std::string_view text, const LineMarks& marks,
                      const StartPlace& start) {
  if (marks.sure && !text.empty() && text[0] != '#' && only_counts()) {
    ++report_.data_lines;
    ++lines_with_text_;
    ++report_.lines_with_ignored_text;
    recognise(text.substr(0, kFormPrefix), &start);
  } else if (marks.bad || marks.fields > kMaxFields) {
    evaluate(text, nullptr, &start);
  } else {
    ++report_.data_lines;
    if (marks.fields != 0) ++lines_with_text_;
  }
  ++line_;
}

// A data line that is not plain, without its line feed; scanned: the
// scanner that took it, if one did.
void Lint::evaluate(std::string_view line, const LineScanner* scanned,
                    const StartPlace* start) {
  ++report_.data_lines;
  if (!line.empty() && line[0] == '#' && declaration(line)) return;
  analyse(line, scanned, start);
}

// A line that is not plain: the scanner tells where its data ends, and what
// is left is looked at.
void Lint::analyse(std::string_view line, const LineScanner* scanned,
                   const StartPlace* start) {
  const auto* b = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::size_t first = 0;  // the first character that is not white space
  while (first < n && is_space(b[first])) ++first;
  if (first == n) return;
  ++lines_with_text_;
  recognise(line.substr(0, kFormPrefix), start);
  // Once no span can take more, a line only counts, and where it surely
  // ignores text, the scanner need not say where.
  if (only_counts() && surely_ignores(line)) {
    ++report_.lines_with_ignored_text;
    return;
  }

  const DataEnd stop = data_end_of(line, first, scanned);
  std::size_t at = stop.at;
  CheckReport::Ignored what = stop.what;
  // Digits that give no byte, before the data ends: the higher ones of a
  // number wider than a byte, or a run too long for 32 bits.
  const std::size_t limit = std::min(stop.data_end, at);
  WideNumbers wide;
  for_each_run_without_crs(
      line.data(), line.data() + n, [&](const char* from, const char* to) {
        for (const char* c = from; c < to && wide.column() == 0; ++c) {
          const auto i = static_cast<std::size_t>(c - line.data());
          wide.take(static_cast<unsigned char>(*c), i + 1, i < limit);
        }
      });
  wide.end();
  if (wide.column() != 0) {
    at = wide.column() - 1;
    what = wide.what();
  }
  // The character where the data ended tells why, for junk only.
  const bool telling =
      what == CheckReport::Ignored::line || what == CheckReport::Ignored::rest;
  if (at < n) note(what, at + 1, telling ? b[stop.data_end] : 0);
}

// Where the scanner ends the line's data, and what the text from there is;
// scanned: the scanner that took the line, else one takes it here.
DataEnd data_end_of(std::string_view line, std::size_t first,
                    const LineScanner* scanned) {
  const auto* b = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  LineScanner own;
  if (scanned == nullptr) {
    // The scanner sees the line as the input gives it, without CRs.
    for_each_run_without_crs(line.data(), line.data() + n,
                             [&](const char* from, const char* to) {
                               if (own.why_stopped() == LineScanner::Stop::none)
                                 own.feed(from, to);
                             });
    own.finish();
  }
  const LineScanner& scanner = scanned != nullptr ? *scanned : own;
  const ByteGroup& group = scanner.result();
  DataEnd end{n, n, CheckReport::Ignored::rest};
  if (scanner.why_stopped() == LineScanner::Stop::none) return end;
  end.data_end = static_cast<std::size_t>(scanner.stopped_at() - line.data());
  switch (scanner.why_stopped()) {
    case LineScanner::Stop::junk:
      end.at = group.count <= 0 ? first : end.data_end;
      end.what =
          group.count <= 0 ? CheckReport::Ignored::line : CheckReport::Ignored::rest;
      break;
    case LineScanner::Stop::sixteen:
      for (end.at = end.data_end; end.at < n && is_space(b[end.at]); ++end.at) {
      }
      end.what = CheckReport::Ignored::past_sixteen;
      break;
    case LineScanner::Stop::nul:
      end.at = end.data_end;
      end.what = CheckReport::Ignored::after_nul;
      break;
    case LineScanner::Stop::none:
      break;
  }
  return end;
}

// Other tools' forms that do not convert, by the start of their lines.
void Lint::recognise(std::string_view line, const StartPlace* place) {
  using Form = CheckReport::Form;
  LineStart start;
  if (place != nullptr && place->get(start) ? !may_be_a_form(line, start)
      : line.size() < LineStart::kLook      ? !may_be_a_form_slowly(line)
                                            : !may_be_a_form(line, line_start(line)))
    return;
  const std::size_t lead = hex_run(line, 0);
  const std::string_view t = trim_blanks(line);
  if (t == "*") {
    repeats_ = true;
    return;
  }
  if (lead >= 8 && lead < line.size() && line[lead] == ':') {
    ++form_lines_[static_cast<std::size_t>(Form::xxd)];
  } else if (lead == 8 && line.substr(8, 2) == "  " &&
             line.find('|') != std::string_view::npos) {
    ++form_lines_[static_cast<std::size_t>(Form::hexdump_text)];
  } else if (lead >= 6 &&
             (lead == line.size() || is_space(static_cast<unsigned char>(line[lead])))) {
    if (lead == t.size() && lead > 8) {
      ++form_lines_[static_cast<std::size_t>(Form::xxd_plain)];
    } else {
      ++form_lines_[static_cast<std::size_t>(Form::od_offsets)];
    }
  } else if (hex_run(t, 0) == t.size() && t.size() > 8) {
    ++form_lines_[static_cast<std::size_t>(Form::xxd_plain)];
  }
  // Words: every number of the line four or eight digits, and no other text.
  std::size_t width = 0;
  bool words = true;
  for (std::size_t i = 0; i < t.size() && words;) {
    if (is_line_space(static_cast<unsigned char>(t[i]))) {
      ++i;
      continue;
    }
    const std::size_t run = hex_run(t, i);
    words = (run == 4 || run == 8) && (width == 0 || run == width);
    width = run;
    i += run;
  }
  if (words && width != 0) ++form_lines_[static_cast<std::size_t>(Form::words)];
}

// Whether a trimmed line is one of hexloom-dump's declarations, well formed
// or not.
bool is_declaration(std::string_view t) {
  return t.starts_with("# ") && t.find("CRC-32") != std::string_view::npos;
}

// hexloom-dump's declarations, each on a line of its own: a block line,
// "# bytes FIRST-LAST, CRC-32 XXXXXXXX", and the last line, "# N bytes,
// CRC-32 XXXXXXXX"; true where the line is one, well formed or not (a
// malformed one is said, and trusted for nothing).
bool Lint::declaration(std::string_view line) {
  const std::string_view t = trim_blanks(line);
  if (!is_declaration(t)) return false;
  // The first malformed one is the one said.
  const auto malformed = [&] {
    if (declared_line_ == 0) declared_line_ = line_;
    return true;
  };
  Declaration d;
  if (!parse_declaration(t, d)) return malformed();
  if (d.of_block) {
    blocks_.block(line_, d.first, d.last, d.crc);
    return true;
  }
  blocks_.last(line_, d.bytes, d.crc);
  trailer_ = true;
  trailer_bytes_ = d.bytes;
  trailer_crc_ = d.crc;
  return true;
}

// hexloom-dump's second line, "Dump of NAME (N bytes)", or without the
// count where it had none.
void Lint::dump_of(int i) {
  const std::string_view t = trim_blanks(reader_.skipped_text(i));
  if (dump_of_line_ != 0 || !t.starts_with("Dump of ")) return;
  dump_of_line_ = reader_.skipped_line(i);
  std::string_view name = t.substr(8);
  const std::size_t open = name.rfind(" (");
  if (name.ends_with(")") && open != std::string_view::npos) {
    if (parse_bytes(name.substr(open + 2, name.size() - open - 3), header_bytes_)) {
      header_count_ = true;
    } else {
      declared_line_ = dump_of_line_;
    }
    name = name.substr(0, open);
  }
  dump_of_name_.assign(name);
}

void Lint::note(CheckReport::Ignored what, std::uint64_t column, unsigned char c) {
  ++report_.lines_with_ignored_text;
  if (each_span_) {
    if (streamed_.first_line != 0 && streamed_.what == what &&
        streamed_.column == column && streamed_.character == c &&
        streamed_.last_line + 1 == line_) {
      ++streamed_.last_line;
    } else {
      if (streamed_.first_line != 0) each_span_(streamed_);
      streamed_ = {line_, line_, column, what, c};
    }
  }
  auto& spans = report_.spans;
  if (!spans.empty()) {
    CheckReport::Span& last = spans.back();
    if (last.what == what && last.column == column && last.character == c &&
        last.last_line + 1 == line_) {
      last.last_line = line_;
      return;
    }
  }
  if (spans.size() < CheckReport::kMaxSpans)
    spans.push_back({line_, line_, column, what, c});
}

// A line too long to hold: the scanner takes it as it comes, and what the
// whole line's evaluation would find is noted as it passes.
void Lint::long_part(std::string_view part, const LineScanner& scanner) {
  blocks_.long_line();
  const std::size_t prefix = std::min(part.size(), kFormPrefix - long_prefix_.size());
  long_prefix_.append(part.substr(0, prefix));
  if (!long_stopped_ && scanner.why_stopped() != LineScanner::Stop::none) {
    // It stopped in this part.
    long_stopped_ = true;
    long_stop_why_ = scanner.why_stopped();
    const char* at = scanner.stopped_at();
    long_stop_column_ = long_bytes_ + static_cast<std::uint64_t>(at - part.data()) + 1;
    long_stop_char_ = static_cast<unsigned char>(*at);
  }
  for_each_run_without_crs(
      part.data(), part.data() + part.size(), [&](const char* from, const char* to) {
        for (const char* c = from; c < to && !long_settled_; ++c)
          long_char(static_cast<unsigned char>(*c),
                    long_bytes_ + static_cast<std::uint64_t>(c - part.data()) + 1);
      });
  long_bytes_ += part.size();
}

// A character of the long line, at column, as the whole line's evaluation
// would see it.
void Lint::long_char(unsigned char c, std::uint64_t column) {
  // Nothing further of the line can change what is noted of it.
  long_settled_ =
      long_first_column_ != 0 && long_stop_column_ != 0 && column > long_stop_column_ &&
      !long_wide_.open() &&
      (long_stop_why_ != LineScanner::Stop::sixteen || long_ignored_column_ != 0);
  if (long_settled_) return;
  if (long_first_column_ == 0 && !is_space(c)) long_first_column_ = column;
  if (long_stop_why_ == LineScanner::Stop::sixteen && long_ignored_column_ == 0 &&
      column > long_stop_column_ && !is_space(c)) {
    long_ignored_column_ = column;
  }
  // A number starts only where the data has not ended.
  long_wide_.take(c, column, long_stop_column_ == 0 || column < long_stop_column_);
}

void Lint::long_end(bool ended, const LineScanner& scanner, std::uint64_t) {
  unended_ = !ended;
  unended_line_ = line_;
  unended_length_ = long_bytes_;
  ++report_.data_lines;
  long_wide_.end();
  if (long_first_column_ != 0) {
    ++lines_with_text_;
    recognise(long_prefix_);
    const ByteGroup& group = scanner.result();
    using Ignored = CheckReport::Ignored;
    Ignored what = Ignored::rest;
    std::uint64_t column = 0;
    unsigned char c = 0;
    switch (scanner.why_stopped()) {
      case LineScanner::Stop::junk:
        what = group.count <= 0 ? Ignored::line : Ignored::rest;
        column = group.count <= 0 ? long_first_column_ : long_stop_column_;
        c = long_stop_char_;
        break;
      case LineScanner::Stop::sixteen:
        what = Ignored::past_sixteen;
        column = long_ignored_column_;
        break;
      case LineScanner::Stop::nul:
        what = Ignored::after_nul;
        column = long_stop_column_;
        break;
      case LineScanner::Stop::none:
        break;
    }
    if (long_wide_.column() != 0 && (column == 0 || long_wide_.column() < column)) {
      what = long_wide_.what();
      column = long_wide_.column();
      c = 0;
    }
    if (column != 0) note(what, column, c);
  }
  ++line_;
  long_stopped_ = false;
  long_stop_why_ = LineScanner::Stop::none;
  long_bytes_ = 0;
  long_prefix_.clear();
  long_first_column_ = 0;
  long_stop_column_ = 0;
  long_stop_char_ = 0;
  long_ignored_column_ = 0;
  long_wide_ = {};
  long_settled_ = false;
}

void Lint::finish() {
  for (int i = 0; i < 2; ++i) {
    report_.skipped_line[i] = reader_.skipped_line(i);
    report_.skipped[i] = reader_.skipped_text(i).substr(0, kShown);
  }
  // A first line thrown away that the text's end ends.
  if (line_ == 0) {
    dump_of(0);
    dump_of(1);
  }
  if (ctrl_z_) {
    line_ = ctrl_z_line_;
    note(CheckReport::Ignored::after_ctrl_z, ctrl_z_column_,
         static_cast<unsigned char>(kCtrlZ));
  }
  if (each_span_ && streamed_.first_line != 0) each_span_(streamed_);
  // The last line's count wins over the second line's; two that disagree
  // are not trusted.
  if (trailer_ && header_count_ && trailer_bytes_ != header_bytes_ && declared_line_ == 0)
    declared_line_ = dump_of_line_;
  report_.malformed_declaration_line = declared_line_;
  if (declared_line_ == 0) {
    report_.has_declared_bytes = trailer_ || header_count_;
    report_.declared_bytes = trailer_ ? trailer_bytes_ : header_bytes_;
    report_.has_declared_crc32 = trailer_;
    report_.declared_crc32 = trailer_crc_;
  }
  using Form = CheckReport::Form;
  for (const Form form :
       {Form::od_offsets, Form::words, Form::xxd, Form::hexdump_text, Form::xxd_plain}) {
    const std::uint64_t count = form_lines_[static_cast<std::size_t>(form)];
    if (count != 0 && 2 * count >= lines_with_text_) report_.forms.push_back(form);
  }
  if (repeats_) report_.forms.push_back(Form::od_repeats);
}

void Lint::judge() {
  look_around();
  look_at_start();
  CheckReport& r = report_;
  const bool name_ok = r.header == CheckReport::Header::named && r.name_refusal.empty();
  const bool bytes_differ = r.has_declared_bytes && r.declared_bytes != r.bytes;
  const bool crc_differs = r.has_declared_crc32 && r.declared_crc32 != r.crc32;
  bool lost = !name_ok || r.bad_block_count != 0 || bytes_differ || crc_differs;
  for (const CheckReport::Note& finding : r.findings)
    lost = lost || CheckReport::is_loss(finding.what);
  // Only a CRC-32 proves the bytes; where none does, text that gives no
  // byte, or another tool's form, shows that some were lost.
  const bool proven = !lost && r.has_declared_crc32 && r.has_declared_bytes &&
                      r.malformed_declaration_line == 0;
  lost = lost || (!proven && (r.lines_with_ignored_text != 0 || !r.forms.empty()));
  r.verdict = proven ? CheckReport::Verdict::whole
              : lost ? CheckReport::Verdict::not_whole
                     : CheckReport::Verdict::unconfirmed;
}

// The header's name against hexloom-dump's second line, the lines thrown
// away, and whether the dump's last line is there.
void Lint::look_around() {
  using Finding = CheckReport::Finding;
  auto& findings = report_.findings;
  if (report_.header == CheckReport::Header::named && !dump_of_name_.empty() &&
      dump_of_name_ != report_.name) {
    // Wrapped: the header's line goes on as the first line thrown away.
    const bool wrapped =
        reader_.skipped_line(0) != 0 && dump_of_line_ != 0 &&
        dump_of_line_ == reader_.skipped_line(1) &&
        report_.name + std::string(trim_blanks(reader_.skipped_text(0))) == dump_of_name_;
    findings.push_back({wrapped ? Finding::header_wrapped : Finding::names_differ, 1});
  }
  // Without a header, the lines thrown away are said with it.
  if (report_.header != CheckReport::Header::missing)
    for (int i = 0; i < 2; ++i) look_at_thrown_away(i);
  if (dump_of_line_ != 0 && !trailer_ && declared_line_ == 0)
    findings.push_back({Finding::cut_short, 0});
  if (report_.header == CheckReport::Header::named &&
      report_.name.find_first_of("/\\") != std::string::npos)
    findings.push_back({Finding::name_with_folder, 1});
}

// A line thrown away that held some of the dump: more than a header's line
// holds, numbers, or a declaration.
void Lint::look_at_thrown_away(int i) {
  using Finding = CheckReport::Finding;
  const std::uint64_t line = reader_.skipped_line(i);
  if (line == 0) return;
  constexpr std::uint64_t kLongest = 1000;  // longer than any header's line
  if (reader_.skipped_size(i) > kLongest) {
    report_.findings.push_back({Finding::line_ends_lost, line});
    return;
  }
  if (line == dump_of_line_) return;
  const std::string_view text = reader_.skipped_text(i);
  if (is_declaration(trim_blanks(text))) {
    report_.findings.push_back({Finding::declaration_thrown_away, line});
    return;
  }
  LineScanner scanner;
  scanner.feed(text.data(), text.data() + text.size());
  if (scanner.finish().count >= 2)
    report_.findings.push_back({Finding::data_thrown_away, line});
}

// What the text met on its way, from its first bytes.
void Lint::look_at_start() {
  using Transit = CheckReport::Transit;
  const std::string_view start = reader_.text_start();
  auto& transits = report_.transits;
  const auto starts = [&](std::string_view prefix) { return start.starts_with(prefix); };
  // A dump in another coding is all that is said of it: undone, the rest
  // may be whole.
  const bool little = starts(std::string_view("F\0i\0l\0", 6));
  const bool big = starts(std::string_view("\0F\0i\0l", 6));
  if (starts("\x1F\x8B")) {
    transits.push_back(Transit::gzip);
  } else if (starts("RmlsZW5hbWU6")) {
    transits.push_back(Transit::base64);
  } else if (starts("\xFF\xFE") || starts("\xFE\xFF") || little || big) {
    transits.push_back(Transit::utf16);
    report_.utf16_marked = !little && !big;
    report_.utf16_big_endian = big;
  }
  if (!transits.empty()) return;
  if (starts("\xEF\xBB\xBF")) transits.push_back(Transit::byte_order_mark);
  if (reader_.lone_crs() != 0) transits.push_back(Transit::crs_alone);
  if (start.find("\xE2\x80\xA8") != std::string_view::npos)
    transits.push_back(Transit::line_separators);
  std::string_view unquoted = start;
  while (unquoted.starts_with(">")) {
    unquoted.remove_prefix(1);
    if (unquoted.starts_with(" ")) unquoted.remove_prefix(1);
  }
  if (unquoted != start && unquoted.starts_with("Filename:"))
    transits.push_back(Transit::mail_quotes);
  const std::size_t number = start.find_first_not_of(' ');
  const std::size_t tab = start.find_first_not_of("0123456789", number);
  if (number != std::string_view::npos && tab != std::string_view::npos && tab > number &&
      start[tab] == '\t' && start.substr(tab + 1).starts_with("Filename:"))
    transits.push_back(Transit::line_numbers);
  bool no_break = start.find("\xC2\xA0") != std::string_view::npos;
  for (const CheckReport::Span& span : report_.spans)
    no_break = no_break || span.character == 0xC2;
  if (no_break) transits.push_back(Transit::no_break_spaces);
}

}  // namespace

// What a check holds while the text comes: the reader, the sink of the
// bytes and what the check adds to the reading.
struct CheckRun::State {
  State(const KernelSet& kernels, const SpanSink& each_span)
      : reader(DumpText::whole, kernels), lint(report, kernels, reader, sink, each_span) {
    reader.watch(&lint);
    reader.mark_declarations();
  }
  CheckReport report;
  DumpReader reader;
  CheckSink sink;
  ByteWriter writer{sink};
  Lint lint;
};

CheckRun::CheckRun(const KernelSet& kernels, const SpanSink& each_span)
    : state_(std::make_unique<State>(kernels, each_span)) {}
CheckRun::~CheckRun() = default;

void CheckRun::feed(std::string_view piece, Slack slack) {
  state_->reader.feed(piece, slack, &state_->writer);
}

bool CheckRun::ended() const { return state_->reader.ended(); }

CheckReport CheckRun::finish(bool failed) {
  State& s = *state_;
  if (failed) {
    s.reader.fail(s.writer);
  } else {
    s.reader.finish(s.writer);
  }
  s.writer.flush();
  s.lint.finish();
  CheckReport& report = s.report;
  const int header = s.reader.header_result();
  report.header = header == 1 ? CheckReport::Header::named
                  : header == -1 && s.reader.header_prefix_matched()
                      ? CheckReport::Header::no_name
                      : CheckReport::Header::missing;
  if (header == 1) {
    const NameBuffer& name = s.reader.name();
    report.name.assign(name.text());
    report.name_cut = name.too_long();
    report.name_refusal = name.too_long() ? kNameTooLong : dump_name_problem(name.text());
  }
  report.bytes = s.sink.bytes;
  report.crc32 = s.sink.crc();
  s.lint.judge();
  return std::move(report);
}

CheckOutcome check_dump(ByteSource& source, const KernelSet& kernels,
                        const SpanSink& each_span) {
  CheckRun run(kernels, each_span);
  TextBlocks blocks(source);
  std::string_view block;
  while (!run.ended() && blocks.next(block)) run.feed(block, Slack::follows);
  CheckOutcome outcome;
  outcome.read_failed = blocks.failed();
  outcome.report = run.finish(blocks.failed());
  return outcome;
}

}  // namespace hexloom
