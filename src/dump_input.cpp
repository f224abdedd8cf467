/*
 * Cuts a source's bytes into blocks and recognises the header one character at a time, so that
 * neither needs the whole text in memory. A caller asks TextBlocks for blocks until it gives
 * false, then tells a failed read from the text's end by failed(). HeaderScanner keeps its place
 * between characters, so a header may be split anywhere across blocks.
 */
#include "dump_input.h"

#include <algorithm>

#include "base/buffer.h"
#include "base/char_class.h"

namespace hexloom {

// A capacity of 0 becomes 1: a read of no bytes would look like the end of the text.
TextBlocks::TextBlocks(ByteSource& source, std::size_t capacity)
    : source_(source), capacity_(std::max<std::size_t>(capacity, 1)) {}

bool TextBlocks::next(std::string_view& block) {
  static_assert(ByteSource::kLendSlack >= kReadSlack);
  while (!ended_ && !failed_) {
    const char* begin = nullptr;
    long got = 0;
    if (lending_) {
      got = source_.lend(begin);
      if (got == ByteSource::kCannotLend) {
        lending_ = false;
        continue;
      }
    } else {
      if (!buffer_) buffer_ = make_buffer(capacity_ + kReadSlack);
      got = source_.read(buffer_.get(), capacity_);
      // The slack after what was read is read too, and must hold values.
      if (got > 0) std::memset(buffer_.get() + got, 0, kReadSlack);
      begin = buffer_.get();
    }
    if (got < 0) {
      failed_ = true;
    } else if (got == 0) {
      ended_ = true;
    } else {
      block = {begin, static_cast<std::size_t>(got)};
      return true;
    }
  }
  return false;
}

bool HeaderScanner::take(unsigned char c) {
  switch (state_) {
    case State::prefix:
      if (c != static_cast<unsigned char>(kPrefix[matched_])) {
        state_ = State::done;
        return false;
      }
      if (++matched_ == kPrefix.size()) state_ = State::space_before;
      return true;
    case State::space_before:
      if (is_space(c)) return true;
      // Cleared only here, so a text without a name leaves the caller's buffer as it was. The
      // character falls through to become the name's first.
      name_.clear();
      gave_name_ = true;
      state_ = State::name;
      [[fallthrough]];
    case State::name:
      if (is_space(c)) {
        state_ = State::space_after;
      } else {
        name_.push(static_cast<char>(c));
      }
      return true;
    case State::space_after:
      // The white space after the name, blank lines included, is the header's too.
      if (is_space(c)) return true;
      state_ = State::done;
      return false;
    case State::done:
      break;
  }
  return false;
}

int HeaderScanner::result() const {
  // Set at the name's first character, so a text that ends within the name still gives 1.
  if (gave_name_) return 1;
  return state_ == State::done ? 0 : -1;
}

}  // namespace hexloom
