/*
 * Turns the text of a dump, as it survived mail, consoles or other tools, back into its bytes and
 * writes them out as a new hexloom-dump, with a report of what was undone, what is wrong and what
 * proves the bytes. Text runs from feed() through decoded(), split() and deliver(); the first
 * lines are held until settle() picks the form and creates its FormReader, and later ones go to
 * that reader directly. Readers put bytes into Output and their findings into Context, both owned
 * by State. RepairRun::finish() flushes these stages in the same order, then checks the declared
 * totals and decides the verdict.
 */
#include "repair/repair.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "base/char_class.h"
#include "check/blocks.h"
#include "checksum/crc32.h"
#include "dump_input.h"
#include "line_scanner.h"
#include "names/names.h"
#include "repair/forms.h"

namespace hexloom {

using api::RepairReport;
using repair::trim_blanks;

namespace {

// The text looked at before its form is settled.
constexpr std::size_t kLookBytes = 256 * 1024;
// Whichever of the two limits is reached first makes look() settle the form; a shorter text is
// settled in RepairRun::finish().
constexpr std::size_t kLookLines = 400;
// Of the decoded text, what tells its line ends.
constexpr std::size_t kHeadBytes = 64 * 1024;
// Notes past this are dropped without a count, unlike problems, which are still counted once their
// list is full.
constexpr std::size_t kMaxNotes = 16;
// A line longer than this is taken in pieces.
constexpr std::size_t kMaxLine = 64 * 1024;

// Eight digits and the closing null fill the nine characters exactly.
std::string hex32(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string lines_text(std::uint64_t first, std::uint64_t last) {
  return first == last ? "line " + std::to_string(first)
                       : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

// Here end is one past the last byte, unlike the last line in lines_text(): 0 and 16 give "bytes
// 0-15", 5 and 6 give "byte 5". It must be greater than first, as end - 1 is what gets printed;
// callers holding an inclusive last byte pass it plus one.
std::string bytes_text(std::uint64_t first, std::uint64_t end) {
  return end == first + 1 ? "byte " + std::to_string(first)
                          : "bytes " + std::to_string(first) + "-" +
                                std::to_string(end - 1);
}

// The dump written: hexloom-dump's header, data lines with their block
// lines, and last line; the bytes gathered so that the encoder takes long
// runs.
class Output {
 public:
  Output(ByteSink& sink, LineEnd end) : sink_(sink), end_(end) {}

  // False until start() has run, and so for a text of no known form or a refused name; finish()
  // may be called only where this is true, since it uses the encoder unchecked.
  bool started() const { return encoder_ != nullptr; }
  // Has to come before the first drain(), which without an encoder empties the buffer and passes
  // nothing on. State keeps that order by creating a reader only after start_output() has
  // succeeded.
  void start(std::string_view name, long long size) {
    const std::string header = dump_header(name, size, end_);
    failed_ = !sink_.write(header.data(), header.size());
    encoder_ = std::make_unique<DataLineEncoder>(sink_, end_);
  }
  // Fills the buffer and drains it the moment it is full, so used_ is below kGather on entry and
  // each pass copies at least one byte. With 65530 bytes gathered, a put of 16 copies 6, drains,
  // then copies the other 10 to the front.
  void put(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const std::size_t part = std::min(size, kGather - used_);
      std::memcpy(gathered_.data() + used_, data, part);
      used_ += part;
      data += part;
      size -= part;
      if (used_ == kGather) drain();
    }
  }
  // The same bytes times times over, as a '*' line says: as they are written.
  void repeat(const std::uint8_t* data, std::size_t size, std::uint64_t times) {
    // With times 0 nothing is written: the caller has already put the line itself and asks here
    // for the repeats alone.
    for (; times > 0; --times) put(data, size);
  }
  // Counts the bytes still gathered as well as those handed on, so a reader can compare it with a
  // declared count before anything is drained.
  std::uint64_t bytes() const { return written_ + used_; }
  void finish(std::uint64_t& bytes, std::uint32_t& crc) {
    // The encoder's count and CRC-32 cover what it has taken, so the rest of the buffer must reach
    // it before it is finished and asked for them.
    drain();
    encoder_->finish();
    bytes = encoder_->bytes();
    crc = encoder_->crc();
    const std::string trailer = dump_trailer(bytes, crc, end_);
    // After a failed write the last line is left out, so that a broken output does not end like a
    // whole one.
    if (!encoder_->failed() && !failed_)
      failed_ = !sink_.write(trailer.data(), trailer.size());
  }
  bool failed() const { return failed_ || (encoder_ && encoder_->failed()); }

 private:
  static constexpr std::size_t kGather = 64 * 1024;
  // written_ grows by used_ just as used_ drops to 0, which keeps bytes() the same before and
  // after.
  void drain() {
    if (used_ > 0 && encoder_) encoder_->take(gathered_.data(), used_);
    written_ += used_;
    used_ = 0;
  }
  ByteSink& sink_;
  LineEnd end_;
  std::unique_ptr<DataLineEncoder> encoder_;
  std::vector<std::uint8_t> gathered_ = std::vector<std::uint8_t>(kGather);
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

// What every form's reader shares: where the bytes go and what is said.
struct Context {
  Output& out;
  RepairReport& report;
  bool unproven = false;  // nothing proves the bytes
  std::string proof;
  // What the dump declares of all its bytes, checked once they are written.
  bool declared = false;
  // These two hold meaning only where declared is true. The reader sets them on the dump's last
  // line, and RepairRun::finish() compares them with what Output really wrote.
  std::uint64_t declared_bytes = 0;
  std::uint32_t declared_crc = 0;

  void problem(std::uint64_t first, std::uint64_t last, std::string what) {
    ++report.problem_count;
    if (report.problems.size() < RepairReport::kMaxProblems)
      report.problems.push_back({first, last, std::move(what)});
  }
  void note(std::string what) {
    if (report.notes.size() < kMaxNotes) report.notes.push_back(std::move(what));
  }
};

// What State needs of a form: lines in rising order of number, then one finish(). The pieces of an
// overlong line all come with the same number, so a reader that reports a line should expect to
// meet its number again.
class FormReader {
 public:
  virtual ~FormReader() = default;
  // A line of the text, without its line end, at number; partial: a piece
  // of a line too long to hold, more of which follows.
  virtual void line(std::string_view text, std::uint64_t number, bool partial) = 0;
  // Runs after the last line and before Output::finish(), so a reader may still put the bytes it
  // held back. It also leaves the proof, and unproven where nothing backs the bytes.
  virtual void finish() = 0;
};

// Lines of text that none of the form's lines are, passed over, said as
// runs.
class PassedOver {
 public:
  // Only a view is kept, so the words must outlive the object; the members below pass string
  // literals.
  explicit PassedOver(std::string_view what) : what_(what) {}
  void add(std::uint64_t line) {
    if (first_ != 0 && line == last_ + 1) {
      last_ = line;
      return;
    }
    flush_runs();
    first_ = last_ = line;
  }
  // Closes the open run first, as it would otherwise be lost. Four runs are named at most and the
  // rest only counted, so that a text full of stray lines does not use up the notes, of which the
  // Context keeps few.
  void flush(Context& c) {
    flush_runs();
    for (const std::string& run : runs_) c.note(run + ": " + std::string(what_));
    if (more_ > 0) c.note(std::to_string(more_) + " more runs of lines passed over");
    runs_.clear();
  }

 private:
  void flush_runs() {
    if (first_ == 0) return;
    if (runs_.size() < 4) {
      runs_.push_back(lines_text(first_, last_));
    } else {
      ++more_;
    }
    first_ = 0;
  }
  std::string_view what_;
  std::uint64_t first_ = 0;
  std::uint64_t last_ = 0;
  std::vector<std::string> runs_;
  std::uint64_t more_ = 0;
};

// ---- hexloom-dump's own form, after what the text met ----

// hexloom's reading of data lines that hold sixteen numbers each: through
// the scanner, the reference.
std::vector<std::uint8_t> decode_lines(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  // take_line() takes each line off the front of text, which is what ends this loop.
  while (!text.empty()) {
    const ByteGroup group = scan_hex_fields(take_line(text));
    for (int i = 0; i < group.count; ++i)
      bytes.push_back(static_cast<std::uint8_t>(group.slots[static_cast<std::size_t>(i)]));
  }
  return bytes;
}

// A letter that stands for a digit in text read by eye or by OCR, which the
// block checks' mends know.
bool looks_like_digit(char c) {
  // The searches for "OolIS" in end_line() and settle() list these same five letters; a letter
  // added here has to be added there too.
  return c == 'O' || c == 'o' || c == 'l' || c == 'I' || c == 'S';
}
// hex_value() gives 16 or more for a character that is no hex digit, hence the comparison.
bool digitish(char c) {
  return hex_value(static_cast<unsigned char>(c)) < 16 || looks_like_digit(c);
}

// Reads hexloom-dump's own form however its lines were broken. Numbers are collected one by one
// into text_, as fresh lines of sixteen, so that the block checks see regular lines whatever the
// text looked like. A declaration ends the block under way: the checks judge text_, settle()
// applies a mend if one fits, writes the bytes and empties text_ for the next block. sources_
// leads from a rebuilt line back to the line of the input, for the messages.
class HexloomReader : public FormReader {
 public:
  HexloomReader(Context& c, std::uint64_t header_line, long long header_size)
      : c_(c), header_line_(header_line), header_size_(header_size) {
    blocks_.begin(1);
  }

  void line(std::string_view text, std::uint64_t number, bool partial) override;
  void finish() override;

 private:
  void data(std::string_view text, std::uint64_t number);
  void add(std::string_view token, std::uint64_t line);
  void end_line();
  std::size_t declaration(std::string_view text, std::uint64_t number);
  void no_declaration(std::uint64_t number);
  void block(std::uint64_t first, std::uint64_t last, std::uint32_t crc,
             std::uint64_t number);
  void last(std::uint64_t bytes, std::uint32_t crc, std::uint64_t number);
  void settle(const api::CheckReport::Block* bad, std::uint32_t crc, bool check_crc);
  void take_odd();

  Context& c_;
  std::uint64_t header_line_;
  long long header_size_;  // the second line's count, -1 where none
  // line() calls itself with the same number for what follows a declaration; without this flag
  // that remainder would lose its first characters as if it were the header again.
  bool header_read_ = false;
  bool dump_of_seen_ = false;
  // Set by the last line's declaration; from then on no data is taken.
  bool ended_ = false;
  // The block under way: hexloom's lines of it, each with the line of the
  // text its first number came from.
  std::string text_;
  // One entry for each line of text_, in step with it: the two are cleared together, and settle()
  // indexes this by the line's place in the block.
  std::vector<std::uint64_t> sources_;
  // Numbers in the open line of text_, 0 to 16. A full line stays open until the next number, a
  // declaration or the end closes it.
  int in_line_ = 0;
  std::string odd_;  // a number's first digit at a line's end
  std::uint64_t odd_line_ = 0;
  // Also advanced for each declaration passed to the checks, so that their line numbers keep
  // rising across blocks.
  std::uint64_t canonical_ = 0;  // lines given to the block checks
  api::CheckReport check_;
  CheckSink sink_;
  // Stands after check_ and sink_ because members are initialized in the order of their
  // declaration and it is built from both.
  BlockChecks blocks_{check_, sink_};
  // Still 0 at the last line means that the dump is one block, checked against the last line's own
  // CRC-32.
  std::uint64_t declared_blocks_ = 0;
  bool has_last_ = false;
  bool reflowed_ = false;
  std::string broken_;  // a declaration that a line end broke
  std::uint64_t broken_line_ = 0;
  std::uint64_t mends_ = 0;
  PassedOver text_lines_{"not data, passed over"};
  PassedOver junk_{"marks that are no number, passed over"};
  std::uint64_t letters_line_ = 0;  // of the first letter read for a digit
  bool letters_unchecked_ = false;  // in text written before its check
  PassedOver after_{"after the dump's last line, passed over"};
};

void HexloomReader::line(std::string_view text, std::uint64_t number, bool partial) {
  // A piece of a long line is cut at a blank: it reads as a line does.
  (void)partial;
  std::string_view t = trim_blanks(text);
  if (number == header_line_ && !header_read_) {
    // What follows the name is the second line and the data, where line
    // ends became blanks.
    header_read_ = true;
    // Nine is the length of "Filename:", which settle() has seen at the start of this line. From
    // "Filename: a.bin Dump of a.bin (3 bytes) 7F 45 4C" this leaves "a.bin Dump of ...", the next
    // step drops the name, and the cut after ')' leaves "7F 45 4C" to be read as data.
    t = trim_blanks(t.substr(9));
    // find_first_of() gives npos where nothing follows the name; the min() turns that into the
    // whole length, so substr() yields an empty view and does not throw.
    t = trim_blanks(t.substr(std::min(t.size(), t.find_first_of(" \t"))));
    if (t.starts_with("Dump of ")) {
      dump_of_seen_ = true;
      const std::size_t close = t.find(')');
      t = close == std::string_view::npos ? std::string_view() : trim_blanks(t.substr(close + 1));
    }
    if (t.empty()) return;
  }
  if (ended_) {
    // Only the first further header is recorded, and from there on lines are skipped without a
    // note, since they belong to the next dump and not to what trails this one.
    if (t.starts_with("Filename:") && c_.report.next_dump_line == 0) {
      c_.report.next_dump_line = number;
    } else if (!t.empty() && c_.report.next_dump_line == 0) {
      after_.add(number);
    }
    return;
  }
  // The second line is recognized only before any number has been taken, and once; its size was
  // already read by settle(). The length test has to come before t[4] is looked at.
  if (!dump_of_seen_ && canonical_ == 0 && text_.empty() && t.starts_with("Dump") &&
      t.size() > 4 && is_space(static_cast<unsigned char>(t[4]))) {
    dump_of_seen_ = true;
    return;
  }
  if (!broken_.empty()) {
    // The declaration kept from an earlier line is tried again with this line joined to it by one
    // blank, as a line end broken into it would have replaced a blank.
    const std::string joined = broken_ + " " + std::string(t);
    const std::size_t broken_size = broken_.size();
    // Cleared before the call of line() below, which would otherwise join the same fragment a
    // second time; its size is saved first for the sum that follows.
    broken_.clear();
    const std::size_t used = declaration(joined, broken_line_);
    if (used != 0) {
      // Turns a position in joined into one in t. With "# bytes 0-255," kept (14 characters) and
      // "CRC-32 1A2B3C4D 7F 45" as this line, the declaration ends at 30, so from is 30 - 14 - 1 =
      // 15 and " 7F 45" is read on as data.
      const std::size_t from = used > broken_size + 1 ? used - broken_size - 1 : 0;
      if (from < t.size()) line(t.substr(from), number, false);
      return;
    }
    no_declaration(broken_line_);
  }
  const std::size_t hash = t.find('#');
  if (hash != std::string_view::npos) {
    // What stands before the '#' is taken first, because the declaration closes the block that
    // these numbers belong to.
    data(t.substr(0, hash), number);
    const std::size_t used = declaration(t.substr(hash), number);
    // Not yet a failure: the rest may stand on the next line. It is reported only if joining that
    // line does not help, or if the text ends.
    if (used == 0) {
      broken_.assign(t.substr(hash));
      broken_line_ = number;
    } else if (hash + used < t.size()) {
      // Lines run together: what follows the declaration is the next line.
      line(t.substr(hash + used), number, false);
    }
    return;
  }
  data(t, number);
}

// Goes over the words twice: first to judge whether the line is data at all, then to take its
// numbers. Nothing is added before the judgement, so a line of prose leaves the block untouched.
void HexloomReader::data(std::string_view text, std::uint64_t number) {
  // Tokens: runs of what is not blank.
  std::size_t tokens = 0;
  std::size_t good = 0;
  std::size_t pairs = 0;
  for_each_word(text, [&](std::string_view token, std::size_t) {
    ++tokens;
    if (std::all_of(token.begin(), token.end(), digitish)) ++good;
    // Two characters of which the first is a hex digit; the second is not looked at, so a number
    // with one misread character still counts as a pair.
    pairs += token.size() == 2 && hex_value(static_cast<unsigned char>(token[0])) < 16;
    return true;
  });
  if (tokens == 0) return;
  // A line of words is text (a greeting, a signature between parts).
  if (pairs == 0 || 4 * good < 3 * tokens) {
    text_lines_.add(number);
    return;
  }
  std::size_t taken = 0;
  for_each_word(text, [&](std::string_view token, std::size_t) {
    ++taken;
    if (token.size() % 2 == 1 && std::all_of(token.begin(), token.end(), digitish)) {
      // A number a line end split: its first digit at one line's end, its
      // second at the next one's start.
      if (!odd_.empty()) {
        // The waiting digit takes the first digit of this word. After a line ending in "4", the
        // word "54C" gives "45", credited to the earlier line, and then "4C".
        add(odd_ + std::string(token.substr(0, 1)), odd_line_);
        reflowed_ = true;
        odd_.clear();
        if (token.size() > 1) add(token.substr(1), number);
        return true;
      }
      // Only the last word of a line can have been split by the line end. "7F4" there adds "7F"
      // and keeps "4" back; a lone "4" is kept whole.
      if (taken == tokens) {
        if (token.size() > 1) add(token.substr(0, token.size() - 1), number);
        odd_.assign(token.substr(token.size() - 1));
        odd_line_ = number;
        return true;
      }
    }
    // A word of even length does not continue the waiting digit, so that digit goes in as a number
    // by itself, ahead of this word to keep the order.
    take_odd();
    add(token, number);
    return true;
  });
}

// Also called before a declaration and at the end of the text, so that a waiting digit lands in
// the block it was read in.
void HexloomReader::take_odd() {
  if (odd_.empty()) return;
  add(odd_, odd_line_);
  odd_.clear();
}

// One number of the text, or numbers run together (two numbers a lost
// blank joined), into hexloom's lines of sixteen.
void HexloomReader::add(std::string_view token, std::uint64_t line) {
  if (!std::all_of(token.begin(), token.end(), digitish)) {
    // No number: a stray mark (a digit it stood for shows in the CRC-32).
    junk_.add(line);
    return;
  }
  // Only the first such line is remembered; it is the one named if no CRC-32 comes to decide what
  // the letter stood for.
  if (std::any_of(token.begin(), token.end(), looks_like_digit) && letters_line_ == 0)
    letters_line_ = line;
  // An even run is cut into pairs, "7F45" into "7F" and "45". An odd one cannot be cut without
  // guessing where the digit is missing, so it goes in whole, as one number of the line.
  const std::size_t step = token.size() % 2 == 0 ? 2 : token.size();
  for (std::size_t at = 0; at < token.size(); at += step) {
    // Has to come before the source is recorded: closing the line resets in_line_ and may clear
    // sources_, and the new line's entry must survive that.
    if (in_line_ == 16) end_line();
    if (in_line_ == 0) sources_.push_back(line);
    if (in_line_ > 0) text_ += ' ';
    text_.append(token.substr(at, step));
    ++in_line_;
  }
  if (step == 2 && token.size() > 2) reflowed_ = true;
}

void HexloomReader::end_line() {
  if (in_line_ == 0) return;
  text_ += '\n';
  ++canonical_;
  // Reset ahead of the size test, so the next number opens a new line whether or not the text so
  // far is written out below.
  in_line_ = 0;
  // A dump without block lines (1.5's) is not held whole: what runs past a
  // block check's keeping is written unmended, the CRC-32 still taken.
  if (text_.size() > BlockChecks::kKept) {
    // The checks get the bytes through sink_ and the lines through blocks_, in the same order as
    // in block() and last(). Once text_ is dropped here, settle() can no longer mend anything in
    // it.
    const std::vector<std::uint8_t> bytes = decode_lines(text_);
    sink_.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    blocks_.text(text_);
    if (text_.find_first_of("OolIS") != std::string::npos && letters_line_ != 0)
      letters_unchecked_ = true;
    c_.out.put(bytes.data(), bytes.size());
    text_.clear();
    sources_.clear();
  }
}

// "# bytes FIRST-LAST, CRC-32 X" and "# N bytes, CRC-32 X", as hexloom-dump
// writes them, with any blanks between their words; the size of text it
// takes, 0 where text does not start with one.
std::size_t HexloomReader::declaration(std::string_view text, std::uint64_t number) {
  // Its words, each run of blanks one space.
  std::string t;
  std::size_t used = 0;
  // "#", "N" (or "bytes"), "bytes," (or "FIRST-LAST,"), "CRC-32", "X".
  std::size_t words = 0;
  // Both kinds of declaration are five words, so reading stops there and used is the end of the
  // fifth, whatever the run of blanks between them. Data after it on the same line stays for the
  // caller.
  for_each_word(text, [&](std::string_view word, std::size_t end) {
    if (!t.empty()) t += ' ';
    t.append(word);
    used = end;
    return ++words < 5;
  });
  Declaration d;
  // Parsed before anything is changed: on 0 the block under way is as it was, and the caller may
  // try again with the next line joined on.
  if (!parse_declaration(t, d)) return 0;
  // The waiting digit first, then the open line: both belong to the block about to be checked.
  take_odd();
  end_line();
  if (d.of_block) {
    block(d.first, d.last, d.crc, number);
  } else {
    last(d.bytes, d.crc, number);
    ended_ = true;
  }
  return used;
}

void HexloomReader::block(std::uint64_t first, std::uint64_t last_byte, std::uint32_t crc,
                          std::uint64_t number) {
  // Counted for a dump's last line too when last() calls this for a single block, which is why
  // last() takes it back.
  ++declared_blocks_;
  const std::vector<std::uint8_t> bytes = decode_lines(text_);
  sink_.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  blocks_.text(text_);
  blocks_.block(++canonical_, first, last_byte, crc);
  blocks_.text("#\n");  // the block line's own, passed over
  const api::CheckReport::Block* bad = nullptr;
  using Fault = api::CheckReport::Block::Fault;
  // The checks may report several things at one declaration. Missing and misplaced bytes are only
  // reported; a damaged block is passed on to settle(), which may mend it.
  for (const auto& b : check_.bad_blocks) {
    if (b.fault == Fault::damaged) {
      bad = &b;
    } else if (b.fault == Fault::missing) {
      c_.problem(number, number,
                 bytes_text(b.first_byte, b.last_byte + 1) + " are missing: no lines give them");
    } else {
      c_.problem(number, number,
                 bytes_text(b.first_byte, b.last_byte + 1) + " stand after later ones");
    }
  }
  settle(bad, crc, true);
  // bad points into this list, so it may be emptied only after settle() has used it. Emptied it
  // must be, or the next block would report these faults again.
  check_.bad_blocks.clear();
}

// The last line: where blocks went before, the bytes after the last one are
// checked against the whole's CRC-32; in a dump of one block, it is the
// block's.
void HexloomReader::last(std::uint64_t bytes, std::uint32_t crc, std::uint64_t number) {
  has_last_ = true;
  c_.declared = true;
  c_.declared_bytes = bytes;
  c_.declared_crc = crc;
  if (declared_blocks_ == 0) {
    // An empty dump has no last byte: bytes - 1 below would wrap around to the largest number.
    if (bytes == 0) {
      settle(nullptr, crc, false);
      return;
    }
    // A last line of 3 bytes is checked as the block 0-2.
    block(0, bytes - 1, crc, number);
    // block() counted it as a block line, of which this dump has none; the proof names their
    // number.
    --declared_blocks_;
    return;
  }
  const std::vector<std::uint8_t> tail = decode_lines(text_);
  sink_.write(reinterpret_cast<const char*>(tail.data()), tail.size());
  blocks_.text(text_);
  blocks_.last(++canonical_, bytes, crc);
  const api::CheckReport::Block* bad =
      check_.bad_blocks.empty() ? nullptr : &check_.bad_blocks.back();
  // This CRC-32 is of the whole dump, while text_ holds only the bytes after the last block line,
  // so settle() must not test the tail alone against it.
  settle(bad, crc, false);
  check_.bad_blocks.clear();
}

// The block under way written out: as its lines give it, or with the mend
// that its CRC-32 shows, where there is one.
void HexloomReader::settle(const api::CheckReport::Block* bad, std::uint32_t crc,
                           bool check_crc) {
  // Decoded before any mend is tried: if the mend fails, these are the bytes written, even though
  // text_ has been changed by then.
  std::vector<std::uint8_t> bytes = decode_lines(text_);
  if (bad == nullptr && !check_crc && crc == 0 && letters_line_ != 0 &&
      text_.find_first_of("OolIS") != std::string::npos) {
    // Unchecked: the letter ends its line's data, as hexloom reads it.
    c_.problem(letters_line_, letters_line_,
               "a letter that looks like a digit, and no CRC-32 to say which");
  }
  if (bad != nullptr) {
    const std::uint64_t first = sources_.empty() ? 0 : sources_.front();
    const std::uint64_t last_line = sources_.empty() ? 0 : sources_.back();
    bool mended = false;
    if (bad->mend_line != 0 && bad->mend_line >= bad->first_line) {
      // The mend's line among the block's, and its character there.
      std::size_t index = static_cast<std::size_t>(bad->mend_line - bad->first_line);
      std::size_t at = 0;
      // Steps over index line ends to reach the start of the mend's line. Sixteen two-digit
      // numbers take 47 characters and a line end, so with index 2 it stops at 96.
      for (std::size_t i = 0; i < index && at != std::string::npos; ++i) {
        at = text_.find('\n', at);
        if (at != std::string::npos) ++at;
      }
      // mend_column counts from 1: column 4 of the line starting at 96 is character 99, the first
      // digit of its second number.
      const std::size_t column = at == std::string::npos
                                     ? std::string::npos
                                     : at + static_cast<std::size_t>(bad->mend_column) - 1;
      // The character must be the one the checks saw, or the mend is meant for text that is not
      // here. An npos column fails the size comparison, so this covers the line not being found as
      // well.
      if (column < text_.size() && text_[column] == bad->mend_from) {
        text_[column] = bad->mend_to;
        std::vector<std::uint8_t> mended_bytes = decode_lines(text_);
        // The block is decoded anew and its CRC-32 taken before the mend is believed. For the tail
        // of a dump no such test is possible here; RepairRun::finish() compares the CRC-32 of the
        // whole.
        if (!check_crc || crc32(0, mended_bytes.data(), mended_bytes.size()) == crc) {
          bytes = std::move(mended_bytes);
          mended = true;
          ++mends_;
          const std::uint64_t source =
              index < sources_.size() ? sources_[index] : last_line;
          const char from[2] = {bad->mend_from, 0};
          const char to[2] = {bad->mend_to, 0};
          c_.note("line " + std::to_string(source) + ": '" + from + "' mended into '" +
                  to + "', as the CRC-32 of " +
                  bytes_text(bad->first_byte, bad->last_byte + 1) + " shows");
        }
      }
    }
    if (!mended)
      c_.problem(first, last_line,
                 bytes_text(bad->first_byte, bad->last_byte + 1) +
                     ": not the CRC-32 declared, and no one change mends it");
  }
  // Written even when the block stays damaged: the problem recorded above keeps the verdict from
  // calling it recovered, and the blocks after it are still read.
  c_.out.put(bytes.data(), bytes.size());
  text_.clear();
  sources_.clear();
}

// A '#' line that is no declaration, even with the line after it.
void HexloomReader::no_declaration(std::uint64_t number) {
  // A note and not a problem, so such a line does not by itself change the verdict.
  c_.note("line " + std::to_string(number) +
          ": a '#' line that is none of hexloom-dump's declarations, trusted for nothing");
}

void HexloomReader::finish() {
  if (!broken_.empty()) no_declaration(broken_line_);
  // The waiting digit and the open line are completed first, so that text_ holds all that was
  // read. After a last line it is empty here, as settle() cleared it and later lines are not
  // taken.
  take_odd();
  end_line();
  if (!text_.empty()) {
    // Cut short, or a dump of before the last line: nothing proves these.
    settle(nullptr, 0, false);
    c_.unproven = true;
  }
  text_lines_.flush(c_);
  junk_.flush(c_);
  after_.flush(c_);
  if (reflowed_) c_.report.undone.push_back("reflowed lines, numbers joined or split");
  if (!has_last_ && letters_unchecked_)
    c_.problem(letters_line_, letters_line_,
               "a letter that looks like a digit, and no CRC-32 to say which");
  // The second line's size is consulted only where no last line gives a count; -1 means that it
  // gave none. Testing for that first also keeps the cast from turning -1 into a huge number.
  if (!has_last_ && header_size_ >= 0 &&
      c_.out.bytes() != static_cast<std::uint64_t>(header_size_)) {
    c_.problem(0, 0,
               std::to_string(c_.out.bytes()) + " bytes recovered, " +
                   std::to_string(header_size_) +
                   " declared by the second line; no last line: cut short?");
  }
  if (!has_last_) {
    c_.unproven = true;
    c_.proof = "nothing proves them: no last line (\"# N bytes, CRC-32 ...\"), and the "
               "dump may be cut short";
    return;
  }
  // Only says what the bytes rest on; whether the count and CRC-32 agree is found in
  // RepairRun::finish(), once the output is complete.
  c_.proof = "the last line's count and CRC-32";
  if (declared_blocks_ > 0)
    c_.proof += " and the " + std::to_string(declared_blocks_) + " block lines' CRC-32s";
  if (mends_ > 0) c_.proof += ", with " + std::to_string(mends_) + " mended";
}


// ---- forms with offsets ----

const char* kind_name(repair::Kind kind) {
  switch (kind) {
    case repair::Kind::od: return "od (or hexdump without -C)";
    case repair::Kind::hexdump_text: return "hexdump -C";
    case repair::Kind::xxd: return "xxd";
    case repair::Kind::gdb: return "gdb's x/xb";
    case repair::Kind::format_hex: return "PowerShell's Format-Hex";
    case repair::Kind::debugger: return "a debugger's db view";
  }
  return "";
}

// Maps each form with offsets onto the report's own enum, so that neither depends on the order of
// the other's values.
RepairReport::Form form_of(repair::Kind kind) {
  switch (kind) {
    case repair::Kind::od: return RepairReport::Form::od;
    case repair::Kind::hexdump_text: return RepairReport::Form::hexdump_text;
    case repair::Kind::xxd: return RepairReport::Form::xxd;
    case repair::Kind::gdb: return RepairReport::Form::gdb;
    case repair::Kind::format_hex: return RepairReport::Form::format_hex;
    case repair::Kind::debugger: return RepairReport::Form::debugger;
  }
  return RepairReport::Form::none;
}

// Each line's bytes at its offset, held until the next offset says how
// many of them there are (od pads its last word) and what a '*' line
// before it stands for.
class OffsetReader : public FormReader {
 public:
  // The quick reading is for the two default layouts in hexadecimal with bytes in order. For xxd,
  // text_column is where the two blanks before the text begin: an offset of eight digits, a colon
  // and a blank take 10 characters, eight groups of four digits with seven blanks between them 39,
  // which makes 49.
  OffsetReader(Context& c, const repair::Layout& layout)
      : c_(c),
        layout_(layout),
        places_(layout.radix == 16 && !layout.reversed &&
                (layout.kind == repair::Kind::hexdump_text ||
                 (layout.kind == repair::Kind::xxd && layout.text_column == 49))) {}

  void line(std::string_view text, std::uint64_t number, bool partial) override {
    std::uint64_t offset = 0;
    // A '*' waiting for its count needs the offset checks in at(), and after the last offset
    // nothing more is data, so both go the general way.
    if (places_ && !partial && !ended_ && !star_ &&
        repair::sixteen_at_places(text, layout_.kind, offset, sixteen_)) {
      // The usual case, one line right after another: the held line is written as it is, with the
      // same effect as at() and emit(). The first line has nothing pending and goes through at(),
      // which sets the base.
      if (has_pending_ && offset == pending_offset_ + pending_.size()) {
        c_.out.put(pending_.data(), pending_.size());
        next_ = offset;
      } else {
        at(offset, number, false);
      }
      // The new line now waits in its turn. This has to follow the writing of the old one, whose
      // bytes it replaces.
      pending_.assign(sixteen_, sixteen_ + 16);
      pending_offset_ = offset;
      pending_line_ = number;
      has_pending_ = true;
      const bool xxd = layout_.kind == repair::Kind::xxd;
      // xxd's text starts at 51, after the two blanks at 49. hexdump -C's starts at 61, after its
      // opening bar at 60, and one character less is taken to leave out the closing bar.
      check_text(text.substr(xxd ? 51 : 61, text.size() - (xxd ? 51 : 62)), number);
      return;
    }
    if (partial) {
      // The pieces share one number, so the line is reported once and not for each piece.
      if (number != partial_line_) c_.problem(number, number, "a line too long, passed over");
      partial_line_ = number;
      return;
    }
    if (trim_blanks(text).empty()) return;
    repair::OffsetLine parts;
    bytes_.clear();
    std::size_t width = 0;
    if (!repair::split_offset_line(text, layout_, parts) ||
        (parts.what == repair::OffsetLine::What::data &&
         !repair::numbers_bytes(parts.numbers, layout_, bytes_, width))) {
      (ended_ ? after_ : other_).add(number);
      return;
    }
    using What = repair::OffsetLine::What;
    // Headers carry no bytes. Once the last offset has been seen, even well-formed lines are only
    // noted as coming after it.
    if (parts.what == What::header || ended_) {
      if (ended_) after_.add(number);
      return;
    }
    if (parts.what == What::star) {
      if (!has_pending_) {
        c_.problem(number, number, "a '*' line with no line before it to repeat");
      } else {
        // Nothing is written yet: how often the held line repeats is known only from the next
        // offset, in at().
        star_ = true;
        star_line_ = number;
      }
      return;
    }
    if (!repair::offset_value(parts.offset, layout_.radix, offset)) {
      c_.problem(number, number, "an offset that is not one");
      return;
    }
    // A line without bytes must not become the pending one: at() divides by the pending size.
    if (parts.what == What::data && bytes_.empty()) {
      other_.add(number);
      return;
    }
    // Settles the line before this one, so it must run while pending_ still holds that line.
    at(offset, number, parts.what == What::end);
    if (parts.what == What::end) {
      ended_ = true;
      return;
    }
    // A swap and not a copy: bytes_ gets the old buffer back, to be cleared and reused for the
    // next line.
    pending_.swap(bytes_);
    pending_offset_ = offset;
    pending_line_ = number;
    has_pending_ = true;
    if (layout_.kind == repair::Kind::xxd || layout_.kind == repair::Kind::hexdump_text)
      check_text(parts.text, number);
  }

  // The line's text column against the bytes its numbers give: a digit
  // changed shows where its byte is printable.
  void check_text(std::string_view text, std::uint64_t number) {
    const std::size_t k = repair::text_contradicts(pending_.data(), pending_.size(), text);
    if (k == 0) return;
    char what[96];
    // snprintf() keeps the message within its buffer, and a character that would not print, or a
    // blank, is shown as '?'.
    std::snprintf(what, sizeof what,
                  "byte %llu: its digits give %02X, its text column shows '%c'",
                  static_cast<unsigned long long>(pending_offset_ + k - 1),
                  static_cast<unsigned>(pending_[k - 1]),
                  text[k - 1] > ' ' && text[k - 1] < 0x7F ? text[k - 1] : '?');
    c_.problem(number, number, what);
  }

  void finish() override {
    if (has_pending_) {
      // No offset follows to shorten the last line, so it is written whole.
      emit(pending_.size());
      if (star_)
        c_.problem(star_line_, star_line_,
                   "a '*' line at the end: how many times it repeats, no offset says");
    }
    other_.flush(c_);
    after_.flush(c_);
    if (!started_) return;
    // Of these forms only od and hexdump -C close with a line of the offset alone; for the others
    // a missing end leaves no trace that could be reported.
    const bool has_end = layout_.kind == repair::Kind::od ||
                         layout_.kind == repair::Kind::hexdump_text;
    c_.proof = "the offsets, " + std::to_string(base_) + " to " + std::to_string(next_);
    if (c_.report.problem_count == 0) c_.proof += ", one line after another";
    if (has_end && !ended_) {
      c_.unproven = true;
      c_.proof += "; but the last line, of the offset alone, is missing: the text may "
                  "end early";
    } else if (has_end) {
      c_.proof += ", to the last line's";
    }
  }

 private:
  // A line, or the last one's offset alone, at offset: what it says of the
  // line before.
  void at(std::uint64_t offset, std::uint64_t number, bool end) {
    if (!started_) {
      started_ = true;
      // Views of memory may start at any address, so the first one is taken as the base. A file's
      // dump counts from 0: if it starts at 256, bytes 0-255 are reported missing.
      const bool addresses =
          layout_.kind == repair::Kind::gdb || layout_.kind == repair::Kind::debugger;
      base_ = next_ = addresses ? offset : 0;
      if (offset != base_) {
        c_.problem(1, number, bytes_text(0, offset) + " are missing: the text starts at " +
                                  std::to_string(offset));
        next_ = offset;
      }
    }
    if (!has_pending_) {
      if (offset > next_) gap(offset, number);
      return;
    }
    const std::uint64_t size = pending_.size();
    const std::uint64_t expected = pending_offset_ + size;
    if (star_) {
      star_ = false;
      // Held line of 16 bytes at 0, '*', next offset 64: expected is 16, and (64 - 16) / 16 gives
      // 3 repeats after the line itself. A remainder means that the offsets and the line length do
      // not fit together. size is not 0, as lines without bytes are turned away in line().
      if (offset >= expected && (offset - expected) % size == 0) {
        emit(size);
        c_.out.repeat(pending_.data(), pending_.size(), (offset - expected) / size);
        next_ = offset;
        return;
      }
      // The line is written once, and counting goes on from the offset given, so that one bad '*'
      // does not make each later line a problem too.
      emit(size);
      c_.problem(star_line_, number,
                 "a '*' line whose repeats the offsets do not count in whole lines");
      next_ = std::max(next_, offset);
      return;
    }
    if (offset == expected) {
      emit(size);
    } else if (end && offset >= pending_offset_ && offset < expected) {
      // od's last word, filled out with zeros past the end.
      emit(static_cast<std::size_t>(offset - pending_offset_));
    } else if (offset > expected) {
      // emit() moves next_ to the end of the line, which is where the gap starts, so it has to
      // come first.
      emit(size);
      gap(offset, number);
    } else {
      // The held bytes are still written and the text is read on from the lower offset; the
      // problem keeps it from passing as recovered.
      emit(size);
      c_.problem(number, number,
                 "the offset " + std::to_string(offset) + " goes back, before " +
                     std::to_string(expected));
    }
  }
  // Reports the hole and moves next_ past it; no filler is written for the missing bytes.
  void gap(std::uint64_t offset, std::uint64_t number) {
    c_.problem(pending_line_ != 0 ? pending_line_ : number, number,
               bytes_text(next_, offset) + " are missing: no line gives them");
    next_ = offset;
  }
  // Writes the first size bytes of the held line. pending_ keeps its content, which at() relies on
  // to repeat the line after this call.
  void emit(std::size_t size) {
    c_.out.put(pending_.data(), size);
    next_ = pending_offset_ + size;
    has_pending_ = false;
  }

  Context& c_;
  repair::Layout layout_;
  // Fixed when the reader is made, so that dumps of other layouts do not try the quick reading on
  // each line.
  const bool places_;  // whose lines are mostly sixteen_at_places()'s
  std::uint8_t sixteen_[16] = {};
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t pending_offset_ = 0;
  std::uint64_t pending_line_ = 0;
  bool has_pending_ = false;
  bool star_ = false;
  std::uint64_t star_line_ = 0;
  bool started_ = false;
  bool ended_ = false;
  std::uint64_t base_ = 0;
  // The offset that the next byte written should have; finish() names it as the end of the range.
  std::uint64_t next_ = 0;
  std::uint64_t partial_line_ = 0;
  PassedOver other_{"not lines of the form, passed over"};
  PassedOver after_{"after the last offset, passed over"};
};

// ---- forms without offsets ----

class PlainReader : public FormReader {
 public:
  explicit PlainReader(Context& c) : c_(c) {}

  void line(std::string_view text, std::uint64_t number, bool partial) override {
    using What = repair::PlainLine::What;
    // Without offsets nothing tells how many lines it stands for, so it is a problem, where
    // OffsetReader can work it out.
    if (trim_blanks(text) == "*") {
      c_.problem(number, number,
                 "a '*' line stands for repeated lines, and no offset says how many "
                 "(od without -v): dump again with od -v");
      return;
    }
    const repair::PlainLine p = repair::plain_line(text);
    (void)partial;  // a piece of a long line is cut between numbers
    if (p.what == What::string) {
      // Digits run together, two a byte, across line ends.
      const std::string_view t = trim_blanks(text);
      if (!std::all_of(t.begin(), t.end(),
                       [](char c) { return hex_value(static_cast<unsigned char>(c)) < 16; })) {
        c_.problem(number, number, "not hex digits alone, passed over");
        return;
      }
      string(t, number);
      strings_ = true;
      return;
    }
    switch (p.what) {
      case What::blank:
        return;
      case What::c_header:
        // The header may come after the lines settle() looked at, so the form is set here as well.
        c_.report.form = RepairReport::Form::c_array;
        array_name_.assign(p.name);
        return;
      case What::c_end:
        return;
      case What::c_count:
        has_count_ = true;
        count_ = p.count;
        return;
      case What::other:
        other_.add(number);
        return;
      default:
        break;
    }
    // Width 0 means that the numbers differ in length. "042577" has six digits, all below 8: it
    // may be an octal word, while 2, 4, 8 or 16 hex digits are whole bytes. The line is reported
    // and none of its bytes are written, as a guess would give wrong ones silently.
    if (p.odd || (p.decimal && p.width != 2 && p.width != 4 && p.width != 8 &&
                  p.width != 16)) {
      c_.problem(number, number,
                 p.decimal ? "numbers that may be octal or decimal (od without -tx and "
                             "without offsets): which, nothing says"
                           : "a number of an odd count of digits: which digit is "
                             "missing, nothing says");
      return;
    }
    // od -An's words, in the order said; other numbers as they read.
    const bool wide = p.leading_blank && p.width > 2;
    bytes_.clear();
    repair::for_each_number(trim_blanks(text), [&](std::string_view n) {
      // Marks where this number's bytes begin, so that only they are turned around: " 464c457f" is
      // stored as 46 4C 45 7F and, read as little-endian, becomes 7F 45 4C 46.
      const std::size_t first = bytes_.size();
      for (std::size_t d = 0; d + 1 < n.size(); d += 2)
        bytes_.push_back(static_cast<std::uint8_t>(
            hex_value(static_cast<unsigned char>(n[d])) << 4 |
            hex_value(static_cast<unsigned char>(n[d + 1]))));
      if (wide && reversed_)
        std::reverse(bytes_.begin() + static_cast<std::ptrdiff_t>(first), bytes_.end());
    });
    // A digit left over from a line of digits run together cannot be completed by separate
    // numbers, so it is reported and dropped before these are written.
    odd_flush(number);
    numbers_ = true;
    c_.out.put(bytes_.data(), bytes_.size());
  }

  void finish() override {
    other_.flush(c_);
    // settle() judged from the first lines alone; by now it is known that the whole text held no
    // separate numbers.
    if (strings_ && !numbers_ && c_.report.form == RepairReport::Form::hex_numbers) {
      c_.report.form = RepairReport::Form::hex_string;
      c_.report.form_text = "hex digits run together (xxd -p, bytes.hex(), basenc)";
    }
    if (odd_ != 0)
      c_.problem(odd_line_, odd_line_,
                 "an odd count of digits run together: which digit is missing, nothing "
                 "says");
    // The count that a C array declares is the only proof this reader can find. If it differs, the
    // problem is recorded and no proof is given.
    if (has_count_) {
      if (count_ == c_.out.bytes()) {
        c_.proof = "the array's count (" + array_name_ + "_len = " +
                   std::to_string(count_) + ")";
        return;
      }
      c_.problem(0, 0,
                 std::to_string(c_.out.bytes()) + " bytes recovered, " +
                     std::to_string(count_) + " declared by " + array_name_ + "_len");
      return;
    }
    c_.unproven = true;
    c_.proof = "nothing proves them: the form has no offsets, count or CRC-32";
  }

  void set_reversed(bool reversed) { reversed_ = reversed; }

 private:
  // Pairs digits without regard to line ends: "7f4" followed by a line "54c" gives 7F, 45 and 4C,
  // as the lone 4 waits in odd_ for the 5.
  void string(std::string_view digits, std::uint64_t number) {
    for (const char c : digits) {
      if (odd_ == 0) {
        odd_ = c;
        odd_line_ = number;
        continue;
      }
      const auto byte = static_cast<std::uint8_t>(
          hex_value(static_cast<unsigned char>(odd_)) << 4 |
          hex_value(static_cast<unsigned char>(c)));
      odd_ = 0;
      string_bytes_[string_used_++] = byte;
      if (string_used_ == string_bytes_.size()) {
        c_.out.put(string_bytes_.data(), string_used_);
        string_used_ = 0;
      }
    }
    // Emptied at the end of each line, so that these bytes stand before those of a following line
    // of separate numbers.
    c_.out.put(string_bytes_.data(), string_used_);
    string_used_ = 0;
  }
  void odd_flush(std::uint64_t number) {
    if (odd_ == 0) return;
    c_.problem(odd_line_, number,
               "an odd count of digits run together: which digit is missing, nothing "
               "says");
    odd_ = 0;
  }

  Context& c_;
  std::vector<std::uint8_t> bytes_;
  std::array<std::uint8_t, 4096> string_bytes_{};
  std::size_t string_used_ = 0;
  // The digit itself as a character, so a waiting '0' is not mistaken for 0, which means none.
  char odd_ = 0;
  std::uint64_t odd_line_ = 0;
  bool reversed_ = false;
  bool strings_ = false;  // lines of digits run together
  bool numbers_ = false;  // lines of numbers apart
  std::string array_name_;
  bool has_count_ = false;
  std::uint64_t count_ = 0;
  PassedOver other_{"not numbers, passed over"};
};

// ---- what the text met on its way ----

// What is undone of every line before its form reads it.
struct Cleaning {
  // Decided once by settle() and then applied to each line, so a line that merely looks quoted or
  // numbered in another text is left alone.
  bool quotes = false;
  bool numbers = false;
  bool no_break = false;
};

// "> ", ">> ", "> > " before a line.
std::string_view unquoted(std::string_view line) {
  std::size_t at = 0;
  std::size_t end = 0;
  while (true) {
    // Up to three blanks may stand before each '>'. In "> > 7F" the second mark is found past one
    // blank and end becomes 3.
    std::size_t i = at;
    while (i < line.size() && i < at + 3 && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '>') break;
    at = i + 1;
    end = at;
  }
  // Only one blank belongs to the quote. Any further ones are the line's own, and PlainReader
  // tells od -An's words by such a leading blank.
  if (end > 0 && end < line.size() && line[end] == ' ') ++end;
  return line.substr(end);
}

// cat -n's number and tab.
bool numbered(std::string_view line, std::string_view& rest) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  // Without the tab it is not cat -n's number but perhaps an offset or data, and rest is left as
  // it was.
  if (i == digits || i >= line.size() || line[i] != '\t') return false;
  rest = line.substr(i + 1);
  return true;
}

// The result is a view of line or of scratch, so it holds only until scratch is used again;
// settle() copies it for that reason.
std::string_view cleaned(std::string_view line, const Cleaning& how, std::string& scratch) {
  if (how.numbers) {
    std::string_view rest;
    // The number is looked for behind the quotes, and quotes are removed once more from what
    // follows it, so "> 1", a tab and "7F" is cleaned as well as a number standing before "> 7F".
    if (numbered(how.quotes ? unquoted(line) : line, rest)) line = rest;
  }
  if (how.quotes) line = unquoted(line);
  if (how.no_break && line.find('\xC2') != std::string_view::npos) {
    scratch.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
      // U+00A0 is the two bytes C2 A0 in UTF-8 and becomes one blank; a C2 followed by anything
      // else is kept.
      if (line[i] == '\xC2' && i + 1 < line.size() && line[i + 1] == '\xA0') {
        scratch += ' ';
        ++i;
      } else {
        scratch += line[i];
      }
    }
    line = scratch;
  }
  return line;
}

// CR LF counts as lf: split() cuts at the LF and removes a CR left before it.
enum class Ends { lf, cr, separators };

}  // namespace

// ---- the run ----

struct RepairRun::State {
  // out and report are declared ahead of context, which refers to both. The values for context
  // follow the order of its fields, so a field added in the middle of Context has to be added here
  // as well.
  State(const RepairOptions& o, ByteSink& sink)
      : options(o), out(sink, o.end), context{out, report, false, {}, false, 0, 0} {}

  void feed(std::string_view piece);
  void decoded(std::string_view text);
  void split(std::string_view text);
  void give_pieces();
  void deliver(std::string_view line, bool partial);
  void look(std::string_view line, bool partial);
  void settle();
  void take(std::string_view line, std::uint64_t number, bool partial);
  bool start_output(std::string name, std::string from, long long size);

  RepairOptions options;
  Output out;
  RepairReport report;
  Context context;

  // The coding: settled from the first bytes.
  bool coding_settled = false;
  std::string first_bytes;
  bool utf16 = false;
  bool big = false;
  int unit_bytes = 0;
  std::uint8_t unit_first = 0;
  // Kept between calls, like the half unit above, because a piece of input may end between the two
  // halves of a pair.
  std::uint32_t high_surrogate = 0;
  std::string converted;
  // The line ends: settled from the first kHeadBytes of text.
  bool ends_settled = false;
  std::string head;
  Ends ends = Ends::lf;
  bool crs = false;  // CR LF, or a CR before the LF
  // The beginning of a line whose end has not arrived yet.
  std::string open;
  // Part of this line has already been given out, so deliver() must not count it as a new one.
  bool open_partial = false;
  std::uint64_t line_number = 0;
  // The lines looked at before the form is settled.
  bool looking = true;
  std::string looked;
  struct Looked {
    // A position in looked and not a view, since looked moves in memory as it grows.
    std::size_t at, size;
    bool partial;
  };
  std::vector<Looked> looked_lines;
  Cleaning cleaning;
  std::string scratch;
  // Null while the form is open, and for good where none is found or the name is refused; take()
  // then drops the lines.
  std::unique_ptr<FormReader> reader;
  bool refused = false;
  std::string refusal;
};

void RepairRun::State::feed(std::string_view piece) {
  if (!coding_settled) {
    first_bytes.append(piece);
    // Four bytes are needed to tell UTF-16 without a mark: the pattern below compares two units.
    if (first_bytes.size() < 4) return;
    coding_settled = true;
    std::string_view start = first_bytes;
    const auto starts = [&](std::string_view p) { return start.starts_with(p); };
    if (starts("\xEF\xBB\xBF")) {
      report.undone.push_back("a byte-order mark");
      start.remove_prefix(3);
    } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
      utf16 = true;
      big = starts("\xFE\xFF");
      // Plain characters have a zero high byte, so "7F" in little-endian UTF-16 is 37 00 46 00;
      // zeros at the first and third place mean big-endian.
      start.remove_prefix(2);
    } else if (start[0] != 0 && start[1] == 0 && start[2] != 0 && start[3] == 0) {
      utf16 = true;
    } else if (start[0] == 0 && start[1] != 0 && start[2] == 0 && start[3] != 0) {
      utf16 = big = true;
    }
    if (utf16)
      report.undone.push_back(big ? "UTF-16 (big-endian)" : "UTF-16 (little-endian)");
    // Copied, because start looks into first_bytes, which is cleared next. coding_settled is
    // already true, so the call below goes straight on to the conversion.
    const std::string rest(start);
    first_bytes.clear();
    feed(rest);
    return;
  }
  if (!utf16) {
    decoded(piece);
    return;
  }
  // UTF-16 into UTF-8, a unit at a time.
  converted.clear();
  for (const char ch : piece) {
    const auto b = static_cast<std::uint8_t>(ch);
    // The first byte of a unit waits here, if need be until the next piece of input.
    if (unit_bytes == 0) {
      unit_first = b;
      unit_bytes = 1;
      continue;
    }
    unit_bytes = 0;
    std::uint32_t unit = big ? (std::uint32_t{unit_first} << 8 | b)
                             : (std::uint32_t{b} << 8 | unit_first);
    if (unit >= 0xD800 && unit < 0xDC00) {
      high_surrogate = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit < 0xE000) {
      if (high_surrogate == 0) continue;
      // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in hexadecimal. A low half with no
      // high one before it is dropped.
      unit = 0x10000 + ((high_surrogate - 0xD800) << 10) + (unit - 0xDC00);
      high_surrogate = 0;
    }
    // UTF-8 by the size of the value: U+00A0 becomes C2 A0 and U+2028 becomes E2 80 A8, the very
    // bytes that cleaned() and split() look for.
    if (unit < 0x80) {
      converted += static_cast<char>(unit);
    } else if (unit < 0x800) {
      converted += static_cast<char>(0xC0 | unit >> 6);
      converted += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit < 0x10000) {
      converted += static_cast<char>(0xE0 | unit >> 12);
      converted += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      converted += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      converted += static_cast<char>(0xF0 | unit >> 18);
      converted += static_cast<char>(0x80 | (unit >> 12 & 0x3F));
      converted += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      converted += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  const std::string text = std::move(converted);
  converted = std::string();
  decoded(text);
}

void RepairRun::State::decoded(std::string_view text) {
  if (!ends_settled) {
    head.append(text);
    // Whether a CR ends a line can only be said once a good stretch is known to hold no LF, so the
    // text waits here. A shorter text gets the same decision in RepairRun::finish().
    if (head.size() < kHeadBytes) return;
    ends_settled = true;
    const bool lf = head.find('\n') != std::string::npos;
    const bool cr = head.find('\r') != std::string::npos;
    const bool ls = head.find("\xE2\x80\xA8") != std::string::npos;
    // The separators come first, as a text that has them may hold LFs too, and split() then cuts
    // at both.
    if (ls) {
      ends = Ends::separators;
      report.undone.push_back("U+2028 line separators for line ends");
    } else if (!lf && cr) {
      ends = Ends::cr;
      report.undone.push_back("line ends that are CRs alone");
    }
    const std::string all = std::move(head);
    head = std::string();
    split(all);
    return;
  }
  split(text);
}

void RepairRun::State::split(std::string_view text) {
  const char end = ends == Ends::cr ? '\r' : '\n';
  while (!text.empty()) {
    std::size_t at = std::string_view::npos;
    std::size_t skip = 1;
    if (ends == Ends::separators) {
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
          at = i;
          break;
        }
        if (text[i] == '\xE2' && text.substr(i, 3) == "\xE2\x80\xA8") {
          at = i;
          skip = 3;
          break;
        }
      }
    } else {
      const void* found = std::memchr(text.data(), end, text.size());
      if (found != nullptr)
        at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    }
    if (at == std::string_view::npos) {
      // No end in this piece: the rest waits for the next one, and give_pieces() keeps it from
      // growing without limit.
      open.append(text);
      give_pieces();
      return;
    }
    std::string_view line = text.substr(0, at);
    text.remove_prefix(at + skip);
    // An ordinary line is passed on as a view of the input, without a copy; only one begun earlier
    // or too long goes through open.
    if (!open.empty() || line.size() >= kMaxLine) {
      open.append(line);
      give_pieces();
      line = open;
    }
    if (!line.empty() && line.back() == '\r' && ends != Ends::cr) {
      line.remove_suffix(1);
      crs = true;
    }
    deliver(line, false);
    // line may be a view of open, so it is cleared only after the line has been delivered.
    open.clear();
    open_partial = false;
  }
}

// A line that runs on: held to kMaxLine, then given in pieces, each cut at
// a blank or a separator where there is one, so that no number is split.
void RepairRun::State::give_pieces() {
  while (open.size() >= kMaxLine) {
    // The separator found starts the next piece. A cut in the first half would give many small
    // pieces, so there, as with no separator at all, the full kMaxLine is taken; being even, it
    // does not split a pair in an unbroken run of digits that starts the piece.
    std::size_t cut = open.find_last_of(" \t,;:", kMaxLine - 1);
    if (cut == std::string::npos || cut < kMaxLine / 2) cut = kMaxLine;
    deliver(std::string_view(open).substr(0, cut), true);
    open.erase(0, cut);
  }
}

void RepairRun::State::deliver(std::string_view line, bool partial) {
  // The pieces of one line share its number, so only the first raises the count.
  if (!open_partial) ++line_number;
  open_partial = partial;
  if (looking) {
    look(line, partial);
    return;
  }
  take(line, line_number, partial);
}

void RepairRun::State::look(std::string_view line, bool partial) {
  // The position is taken before the append, when the size of looked is where this line will
  // start.
  looked_lines.push_back({looked.size(), line.size(), partial});
  looked.append(line);
  if (looked.size() >= kLookBytes || looked_lines.size() >= kLookLines) settle();
}

void RepairRun::State::take(std::string_view line, std::uint64_t number, bool partial) {
  if (reader == nullptr) return;
  reader->line(cleaned(line, cleaning, scratch), number, partial);
}

bool RepairRun::State::start_output(std::string name, std::string from, long long size) {
  // A name from the options wins over one found in the text. A name that is missing or not usable
  // stops here, before a byte is written, so a refusal leaves no half-made dump behind.
  if (!options.name.empty()) {
    name = options.name;
    from = "given";
  }
  if (name.empty()) {
    refused = true;
    refusal = "the text gives no name: give NAME";
    return false;
  }
  const std::string_view problem = dump_name_problem(name);
  if (!problem.empty()) {
    refused = true;
    refusal = "\"" + name + "\": " + std::string(problem) + "; give another NAME";
    return false;
  }
  report.name = name;
  report.name_from = from;
  out.start(echoed_name(name, options.terminal), size);
  return true;
}

// The form, from the lines looked at; then they are read as it reads them.
void RepairRun::State::settle() {
  looking = false;
  const auto line_at = [&](std::size_t i) {
    return std::string_view(looked).substr(looked_lines[i].at, looked_lines[i].size);
  };
  const std::size_t n = looked_lines.size();
  // What the lines met: quotes and numbers before most of them.
  std::size_t text_lines = 0;
  std::size_t quoted = 0;
  std::size_t numbers = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view line = line_at(i);
    std::string_view rest;
    // The number must be the line's own, counted from 1; data that happens to hold digits and a
    // tab seldom runs in step with that. Both the raw and the unquoted line are tried.
    const auto counts = [&](std::string_view l) {
      return numbered(l, rest) && trim_blanks(l.substr(0, l.size() - rest.size())) ==
                                      std::to_string(i + 1);
    };
    if (counts(line) || counts(unquoted(line))) ++numbers;
    if (trim_blanks(line).empty()) continue;
    ++text_lines;
    if (unquoted(line).size() != line.size()) ++quoted;
  }
  // Four fifths of the lines must carry their number: 8 of 10 is enough. For quotes, half of the
  // lines that are not blank will do, as a reply often mixes in lines of its own.
  cleaning.numbers = n > 0 && 5 * numbers >= 4 * n;
  cleaning.quotes = quoted > 0 && 2 * quoted >= text_lines;
  cleaning.no_break = looked.find("\xC2\xA0") != std::string::npos;
  if (cleaning.quotes) report.undone.push_back("mail quotes before the lines");
  if (cleaning.numbers) report.undone.push_back("cat -n's numbers before the lines");
  if (cleaning.no_break) report.undone.push_back("no-break spaces (U+00A0) for blanks");
  if (crs && ends == Ends::lf) report.undone.push_back("CR LF line ends");

  std::vector<std::string> lines(n);
  // Copied into strings, as the next call of cleaned() may overwrite scratch.
  for (std::size_t i = 0; i < n; ++i) lines[i] = std::string(cleaned(line_at(i), cleaning, scratch));
  std::size_t start = n;
  RepairReport::Form form = RepairReport::Form::none;
  repair::Layout layout;
  std::string name;
  std::string name_from;
  long long size = -1;
  // hexloom-dump's own: its header, wherever the greeting before it ends.
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::string_view(lines[i]).starts_with("Filename:")) continue;
    start = i;
    form = RepairReport::Form::hexloom;
    const std::string_view t = trim_blanks(std::string_view(lines[i]).substr(9));
    name.assign(t.substr(0, t.find_first_of(" \t")));
    name_from = "the dump's header";
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::string_view d = trim_blanks(lines[j]);
      if (d.empty()) continue;
      // The last " (" is the one before the size, so a name with a parenthesis of its own does not
      // mislead it.
      const std::size_t open_paren = d.rfind(" (");
      if (d.starts_with("Dump of ") && open_paren != std::string_view::npos &&
          d.ends_with(" bytes)")) {
        // Nine is " (" and " bytes)" together: from "Dump of a.bin (48 bytes)" it leaves "48".
        const std::string_view digits = d.substr(open_paren + 2, d.size() - open_paren - 9);
        // Fewer than 18 digits always fit a long long, so stoll() cannot throw for being out of
        // range.
        if (!digits.empty() && digits.size() < 18 &&
            std::all_of(digits.begin(), digits.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
          size = std::stoll(std::string(digits));
      }
      break;
    }
    break;
  }
  if (form == RepairReport::Form::none) {
    // Every line votes for the form it is most particularly a line of.
    std::array<std::size_t, 7> votes{};
    std::array<std::size_t, 7> first{};
    first.fill(n);
    for (std::size_t i = 0; i < n; ++i) {
      // A line too long to hold is no line of an offset form, so it speaks for digits run
      // together.
      if (looked_lines[i].partial) {
        ++votes[6];
        first[6] = std::min(first[6], i);
        continue;
      }
      int kind = repair::offset_kind_of(lines[i]);
      if (kind < 0) {
        const repair::PlainLine p = repair::plain_line(lines[i]);
        using What = repair::PlainLine::What;
        if (p.what == What::other || p.what == What::blank) continue;
        kind = 6;
      }
      ++votes[static_cast<std::size_t>(kind)];
      first[static_cast<std::size_t>(kind)] =
          std::min(first[static_cast<std::size_t>(kind)], i);
    }
    // In a tie max_element() gives the first, so a form with offsets wins over plain numbers.
    const auto best = static_cast<std::size_t>(
        std::max_element(votes.begin(), votes.end()) - votes.begin());
    if (votes[best] > 0) {
      start = first[best];
      if (best < 6) {
        layout.kind = static_cast<repair::Kind>(best);
        form = form_of(layout.kind);
      } else {
        form = RepairReport::Form::hex_numbers;
      }
    }
  }
  std::string detail;
  if (form != RepairReport::Form::hexloom && form != RepairReport::Form::none &&
      form != RepairReport::Form::hex_numbers) {
    // The offsets' radix: the one in which each line's offset is the one
    // before it and its bytes.
    struct Seen {
      std::string offset;
      std::size_t bytes;
      bool star;
    };
    std::vector<Seen> seen;
    // The lines are probed with the layout as it was at the start, while layout itself collects
    // what they show.
    repair::Layout probe = layout;
    std::vector<std::uint8_t> bytes;
    std::size_t width = 0;
    std::size_t widest = 0;
    for (std::size_t i = start; i < n; ++i) {
      repair::OffsetLine parts;
      bytes.clear();
      if (!repair::split_offset_line(lines[i], probe, parts)) continue;
      if (parts.what == repair::OffsetLine::What::header) {
        if (parts.text.starts_with("Path:") || parts.text.starts_with("Label:")) {
          std::string_view path = trim_blanks(parts.text.substr(parts.text.find(':') + 1));
          const std::size_t slash = path.find_last_of("\\/");
          if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
          name.assign(path);
          name_from = "the form's path";
        }
        continue;
      }
      if (parts.what == repair::OffsetLine::What::data &&
          !repair::numbers_bytes(parts.numbers, probe, bytes, width))
        continue;
      widest = std::max(widest, width);
      if (layout.kind == repair::Kind::xxd && layout.text_column == 0 &&
          parts.what == repair::OffsetLine::What::data) {
        const std::size_t colon = lines[i].find(": ");
        const std::size_t gap = lines[i].find("  ", colon + 2);
        // In xxd's default layout this is 49, the value that lets OffsetReader read lines at fixed
        // places.
        if (gap != std::string::npos) layout.text_column = gap;
        // xxd -e: words whose last byte is first, told by the text column.
        if (width > 2) {
          std::size_t straight = 0;
          std::size_t turned = 0;
          repair::Layout turned_layout = layout;
          turned_layout.reversed = true;
          std::vector<std::uint8_t> other;
          std::size_t w = 0;
          repair::numbers_bytes(parts.numbers, turned_layout, other, w);
          // The text column stands at its end: a short line's is padded.
          const std::size_t skip =
              parts.text.size() > bytes.size() ? parts.text.size() - bytes.size() : 0;
          for (std::size_t k = 0; k + skip < parts.text.size() && k < bytes.size(); ++k) {
            const char c = parts.text[k + skip];
            // A '.' may stand for many bytes, and blanks may be padding, so neither says anything
            // about the order.
            if (c <= ' ' || c >= 0x7F || c == '.') continue;
            straight += bytes[k] == static_cast<std::uint8_t>(c);
            turned += other[k] == static_cast<std::uint8_t>(c);
          }
          layout.reversed = turned > straight;
          if (turned == straight) {
            layout.reversed = options.order_given && options.order == WordOrder::little;
            // Which order, only the one who made the text knows.
            context.unproven = !options.order_given;
            detail += "; its text column cannot tell the groups' byte order: read as "
                      "written (--endian=little for xxd -e)";
          }
        }
      }
      seen.push_back({std::string(parts.offset), bytes.size(),
                      parts.what == repair::OffsetLine::What::star});
    }
    // These forms have no text column to tell the order of wider numbers, so it comes from the
    // options, and the report says which was used and how to ask for the other.
    if ((layout.kind == repair::Kind::od || layout.kind == repair::Kind::gdb) && widest > 2) {
      const bool little =
          options.order == WordOrder::native ? std::endian::native == std::endian::little
                                             : options.order == WordOrder::little;
      layout.reversed = little;
      detail += std::string("; numbers of ") + std::to_string(widest / 2) +
                " bytes, read " + (little ? "little" : "big") + "-endian" +
                (options.order == WordOrder::native ? ", as this machine's" : "") +
                " (--endian=" + (little ? "big" : "little") + " for the other)";
    }
    unsigned best_radix = 16;
    if (layout.kind == repair::Kind::od || layout.kind == repair::Kind::xxd) {
      // A tie goes to the form's own radix: xxd's hex, od's octal for its
      // seven digits (hexdump's seven are hex, which its lines' offsets tell).
      const unsigned own = layout.kind == repair::Kind::od && !seen.empty() &&
                                   seen[0].offset.size() == 7
                               ? 8
                               : 16;
      std::size_t best_score = 0;
      bool any = false;
      for (const unsigned radix : {16u, 8u, 10u}) {
        if (layout.kind == repair::Kind::xxd && radix == 8) continue;
        std::size_t score = 0;
        bool valid = true;
        std::uint64_t expected = 0;
        bool has = false;
        std::size_t last_bytes = 0;
        bool after_star = false;
        for (const Seen& s : seen) {
          if (s.star) {
            after_star = true;
            continue;
          }
          std::uint64_t v = 0;
          // One digit outside a radix rules it out for the whole text: an offset with an "a"
          // leaves only hexadecimal.
          if (!repair::offset_value(s.offset, radix, v)) {
            valid = false;
            break;
          }
          // A point for each offset that follows from the one before. For 0000000, 0000020 and
          // 0000040 with 16 bytes a line, octal reads 0, 16, 32 and scores 2; hexadecimal reads 0,
          // 32, 64 and decimal 0, 20, 40, which score 0. After a '*' any whole number of lines
          // further on counts as well.
          if (has && (v == expected || (after_star && last_bytes > 0 && v > expected &&
                                        (v - expected) % last_bytes == 0)))
            ++score;
          has = true;
          expected = v + s.bytes;
          last_bytes = s.bytes;
          after_star = false;
        }
        if (!valid) continue;
        // A text of one line scores 0 in each radix that can read it, and then own decides.
        if (!any || score > best_score || (score == best_score && radix == own)) {
          best_score = score;
          best_radix = radix;
          any = true;
        }
      }
    }
    layout.radix = best_radix;
    const char* radix_name =
        best_radix == 16 ? "hexadecimal" : best_radix == 8 ? "octal" : "decimal";
    detail = std::string(kind_name(layout.kind)) + ", " + radix_name + " offsets" + detail;
  }
  report.form = form;
  switch (form) {
    case RepairReport::Form::none:
      break;
    case RepairReport::Form::hexloom:
      report.form_text = "hexloom-dump's own";
      // The output is started before its reader exists, so a refused name leaves reader null and
      // the lines unread. Lines count from 1, hence start + 1.
      if (start_output(name, name_from, size))
        reader = std::make_unique<HexloomReader>(context, start + 1, size);
      break;
    case RepairReport::Form::hex_numbers: {
      auto p = std::make_unique<PlainReader>(context);
      const bool little =
          options.order == WordOrder::native ? std::endian::native == std::endian::little
                                             : options.order == WordOrder::little;
      p->set_reversed(little);
      // The array's name, from its first line.
      for (std::size_t i = start; i < n && name.empty(); ++i) {
        const repair::PlainLine line = repair::plain_line(lines[i]);
        if (line.what == repair::PlainLine::What::c_header) {
          name.assign(line.name);
          name_from = "the C array's name";
          report.form = RepairReport::Form::c_array;
        }
      }
      bool apart = false;
      for (std::size_t i = start; i < n; ++i)
        apart = apart || repair::plain_line(lines[i]).what == repair::PlainLine::What::numbers;
      if (!apart && report.form == RepairReport::Form::hex_numbers)
        report.form = RepairReport::Form::hex_string;
      report.form_text = report.form == RepairReport::Form::c_array ? "a C array (xxd -i)"
                         : apart ? "hex numbers without offsets"
                                 : "hex digits run together (xxd -p, bytes.hex(), basenc)";
      if (start_output(name, name_from, -1)) reader = std::move(p);
      break;
    }
    default:
      report.form_text = detail;
      if (start_output(name, name_from, -1))
        reader = std::make_unique<OffsetReader>(context, layout);
      break;
  }
  // start is an index from 0, so the lines before it are numbers 1 to start.
  if (reader != nullptr && start > 0)
    context.note(lines_text(1, start) + ": before the dump, passed over");
  // The lines held so far are now read with their original numbers; those that come later go
  // through take().
  for (std::size_t i = start; i < n && reader != nullptr; ++i)
    reader->line(lines[i], i + 1, looked_lines[i].partial);
  looked.clear();
  looked.shrink_to_fit();
  looked_lines.clear();
  looked_lines.shrink_to_fit();
}

RepairRun::RepairRun(const RepairOptions& options, ByteSink& out)
    : state_(std::make_unique<State>(options, out)) {}
// Defined here, where State is complete, as the unique_ptr needs that to destroy it.
RepairRun::~RepairRun() = default;

void RepairRun::feed(std::string_view piece) { state_->feed(piece); }

bool RepairRun::write_failed() const { return state_->out.failed(); }

// Pushes through what each stage still holds, in the order the text travels: first bytes, head,
// open line, lines looked at, reader, output. Each step may feed the next, so none can be moved
// ahead of an earlier one. It moves the report out of the state and so is to be called once, at
// the end.
RepairReport RepairRun::finish(bool failed) {
  State& s = *state_;
  if (!s.coding_settled) {
    s.coding_settled = true;
    const std::string rest = std::move(s.first_bytes);
    if (rest.size() >= 2 && (rest.starts_with("\xFF\xFE") || rest.starts_with("\xFE\xFF"))) {
      s.feed(rest);
    } else {
      s.decoded(rest);
    }
  }
  if (!s.ends_settled) {
    s.ends_settled = true;
    const std::string all = std::move(s.head);
    const bool lf = all.find('\n') != std::string::npos;
    if (all.find("\xE2\x80\xA8") != std::string::npos) {
      s.ends = Ends::separators;
      s.report.undone.push_back("U+2028 line separators for line ends");
    } else if (!lf && all.find('\r') != std::string::npos) {
      s.ends = Ends::cr;
      s.report.undone.push_back("line ends that are CRs alone");
    }
    s.split(all);
  }
  // The last line may have no line end, and would otherwise stay in open.
  if (!s.open.empty()) {
    const std::string last = std::move(s.open);
    s.open.clear();
    std::string_view line = last;
    if (!line.empty() && line.back() == '\r' && s.ends != Ends::cr) line.remove_suffix(1);
    s.deliver(line, false);
  }
  if (s.looking) s.settle();
  RepairReport& r = s.report;
  Context& c = s.context;
  if (s.reader != nullptr) s.reader->finish();
  if (failed) c.problem(s.line_number, s.line_number, "reading the text failed here");
  // False where no form was found or the name was refused; there is then no encoder to finish.
  if (s.out.started()) {
    s.out.finish(r.bytes, r.crc32);
    // The final test for hexloom's own form, made on what was really written, so it also catches
    // faults that the checks of single blocks did not show.
    if (c.declared && (r.bytes != c.declared_bytes || r.crc32 != c.declared_crc)) {
      c.problem(0, 0,
                std::to_string(r.bytes) + " bytes of CRC-32 " + hex32(r.crc32) +
                    " recovered; the last line declares " +
                    std::to_string(c.declared_bytes) + " of " + hex32(c.declared_crc));
    }
  }
  if (r.form == RepairReport::Form::none) {
    r.proof = "nothing proves them: the text is in none of the forms known";
  } else if (s.refused) {
    r.proof = s.refusal;
    r.form_text += "; " + s.refusal;
  } else {
    r.proof = c.proof;
  }
  // One problem is enough for not_recovered, even if the bytes are otherwise proven; unproven is
  // for a text in which nothing is wrong but nothing vouches for it either.
  r.verdict = r.form == RepairReport::Form::none || s.refused || r.problem_count != 0
                  ? RepairReport::Verdict::not_recovered
              : c.unproven ? RepairReport::Verdict::unproven
                           : RepairReport::Verdict::proven;
  return std::move(r);
}

}  // namespace hexloom
