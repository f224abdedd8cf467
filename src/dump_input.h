// Dump text input: the text conventions of a dump (the first Ctrl-Z ends
// the text, carriage returns are dropped), the header line's scan, and the
// text read from a source in blocks.  The reader of a dump (dump_reader.h)
// applies them once, for the program, the library and the check alike.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/byte_io.h"
#include "base/char_class.h"
#include "names/names.h"

namespace hexloom {

// Where the first Ctrl-Z of [begin, end) stands, or nullptr: the text ends
// there.
inline const char* find_ctrl_z(const char* begin, const char* end) {
  return begin == end ? nullptr
                      : static_cast<const char*>(
                            std::memchr(begin, kCtrlZ, static_cast<std::size_t>(end - begin)));
}

// Gives sink(const char*, const char*) the runs of [begin, end) between its
// carriage returns, which no reader of a line ever sees.
template <class Sink>
void for_each_run_without_crs(const char* begin, const char* end, Sink&& sink) {
  while (begin != end) {
    const void* cr =
        std::memchr(begin, kCarriageReturn, static_cast<std::size_t>(end - begin));
    const char* stop = cr != nullptr ? static_cast<const char*>(cr) : end;
    if (stop != begin) sink(begin, stop);
    if (stop == end) return;
    begin = stop + 1;
  }
}

// The first line of text, without its line feed (its CRs in it), taken off
// text; the last line may have none.
inline std::string_view take_line(std::string_view& text) {
  const std::size_t lf = text.find('\n');
  const std::string_view line = text.substr(0, lf);
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  return line;
}

// The header line "Filename:" NAME and the white space after it, which may
// cross line ends, taken a character at a time (carriage returns dropped
// before it), so that it can be read from text that comes in pieces.
class HeaderScanner {
 public:
  explicit HeaderScanner(NameBuffer& name) : name_(name) {}

  // Takes the next character; false when it is not the header's, which has
  // ended before it: the character stays unread, and result() is settled.
  bool take(unsigned char c);
  bool done() const { return state_ == State::done; }
  // The text started with "Filename:".
  bool prefix_matched() const { return matched_ == kPrefix.size(); }
  // 1 when a name was read into name, 0 when the text does not start with
  // "Filename:", and -1 when the text ends (here, if not done) before a name.
  int result() const;

 private:
  static constexpr std::string_view kPrefix = "Filename:";
  enum class State : unsigned char { prefix, space_before, name, space_after, done };

  NameBuffer& name_;
  State state_ = State::prefix;
  unsigned char matched_ = 0;  // of "Filename:"
  bool gave_name_ = false;
};

// A source's text in blocks, each with kReadSlack readable bytes after it
// that hold values and never matter: lent in place where the source can,
// else read into a buffer of its own.
class TextBlocks {
 public:
  static constexpr std::size_t kDefaultCapacity = 64 * 1024;
  static constexpr std::size_t kReadSlack = 64;

  explicit TextBlocks(ByteSource& source, std::size_t capacity = kDefaultCapacity);

  // The next block, not empty; false at the text's end or once reading has
  // failed.  Valid until the next call.
  bool next(std::string_view& block);
  bool failed() const { return failed_; }

 private:
  ByteSource& source_;
  std::size_t capacity_;
  // Made at the first read: a source that lends never needs it.
  std::unique_ptr<char[]> buffer_;
  bool lending_ = true;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace hexloom
