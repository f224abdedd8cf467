// Dump text input: reads the dump text in large blocks, with the first Ctrl-Z
// ending the text and one character of push-back.  Carriage returns are
// dropped from every character and line this layer hands out; the fast paths
// take the raw block (buffered()) and drop them themselves.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "byte_io.h"
#include "names.h"

namespace hexloom {

class DumpInput {
 public:
  static constexpr int kEnd = -1;
  static constexpr std::size_t kDefaultCapacity = 64 * 1024;
  // Bytes past the end of buffered() that may be read, and never matter.
  static constexpr std::size_t kReadSlack = 64;

  explicit DumpInput(ByteSource& source, std::size_t capacity = kDefaultCapacity);

  // Next character (0..255), or kEnd.
  int get() {
    for (;;) {
      if (pos_ == end_ && !refill()) return kEnd;
      const char c = *pos_++;
      if (c != kCarriageReturn) return static_cast<unsigned char>(c);
    }
  }

  // Pushes back the character that get() has just returned (not kEnd); it
  // is still in the block, right before pos_.
  void unget() { --pos_; }

  // Feeds the next line, without its line feed and carriage returns, to
  // sink(const char*, size_t), in one or more pieces.  Returns false at the
  // end of the text, and also when reading has failed, even part way through
  // this line.
  template <class Sink>
  bool fetch_line(Sink&& sink) {
    bool got_any = false;
    for (;;) {
      if (pos_ == end_ && !refill()) break;
      const void* newline =
          std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_));
      const char* stop = newline != nullptr ? static_cast<const char*>(newline) : end_;
      got_any |= deliver(pos_, stop, sink);
      if (newline != nullptr) {
        pos_ = stop + 1;
        got_any = true;
        break;
      }
      pos_ = end_;
    }
    return got_any && !failed_;
  }

  // Reads one line exactly as fetch_line does and throws it away.
  void skip_line() {
    fetch_line([](const char*, std::size_t) {});
  }

  // Reading the source has failed; the text ended there.
  bool failed() const { return failed_; }
  // A Ctrl-Z has ended the text.
  bool ctrl_z() const { return ctrl_z_; }

  // Goes on with what the source holds now, as the text's next part (a
  // decoder's next piece): where the last part ended was no end of the
  // text.  After a Ctrl-Z or a failure the text has ended for good.
  void restart() {
    if (ctrl_z_ || failed_) return;
    ended_ = false;
    lending_ = true;
    pos_ = end_ = clear_begin_ = clear_end_ = buffer_.get();
    clear_end_is_cr_ = false;
  }

  // The text read but not yet taken, as it stands in the block: carriage
  // returns are still in it, a Ctrl-Z and what follows it never are.  Empty
  // only once the text has ended.
  std::string_view buffered() {
    if (pos_ == end_) refill();
    return {pos_, static_cast<std::size_t>(end_ - pos_)};
  }
  // Takes the first size characters of buffered().
  void take(std::size_t size) { pos_ += size; }

 private:
  static constexpr char kCarriageReturn = '\r';

  // Feeds [begin, end) without its carriage returns; true if anything was left.
  template <class Sink>
  bool deliver(const char* begin, const char* end, Sink& sink) {
    bool any = false;
    while (begin != end) {
      const char* cr = find_cr(begin, end);
      if (cr == end) {
        sink(begin, static_cast<std::size_t>(end - begin));
        return true;
      }
      if (cr != begin) {
        sink(begin, static_cast<std::size_t>(cr - begin));
        any = true;
      }
      begin = cr + 1;
    }
    return any;
  }

  // The first CR in [from, to), or to.  The text is searched a stretch ahead
  // at a time: lines taken one by one share one search, and a line taken
  // alone between fast-path runs does not pay for the rest of the block.
  const char* find_cr(const char* from, const char* to) {
    if (from < clear_begin_ || from > clear_end_ ||
        (!clear_end_is_cr_ && clear_end_ < to)) {
      // In lengths, so that no pointer past the block is formed.
      const std::ptrdiff_t length =
          std::min(end_ - from, std::max(to - from, kCrLookahead));
      const char* stop = from + length;
      const void* cr =
          std::memchr(from, kCarriageReturn, static_cast<std::size_t>(length));
      clear_begin_ = from;
      clear_end_ = cr != nullptr ? static_cast<const char*>(cr) : stop;
      clear_end_is_cr_ = cr != nullptr;
    }
    return std::min(clear_end_, to);
  }

  bool refill();

  ByteSource& source_;
  // Not zeroed: every byte of it is read into before it is looked at.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool lending_ = true;
  bool ended_ = false;
  bool failed_ = false;
  bool ctrl_z_ = false;
  // No CR stands in [clear_begin_, clear_end_); clear_end_ is one if
  // clear_end_is_cr_.  Empty at the start of each block, and looked for only
  // when a line is delivered, since the fast paths take lines without it.
  static constexpr std::ptrdiff_t kCrLookahead = 2048;
  const char* clear_begin_;
  const char* clear_end_;
  bool clear_end_is_cr_ = false;
};

// The header line "Filename:" NAME and the white space after it, which may
// cross line ends, taken a character at a time (carriage returns dropped),
// so that it can be read from text that comes in pieces.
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

// Gives header the characters of input until it takes no more, which stays
// unread (true), or input ends (false: for a text in pieces, the next may
// go on with it).
bool take_header(DumpInput& input, HeaderScanner& header);

// Reads the header from input, the character after it left unread; as
// HeaderScanner::result().
int scan_header(DumpInput& input, NameBuffer& name);

}  // namespace hexloom
