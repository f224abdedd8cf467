#include "dump_input.h"

#include <algorithm>

#include "buffer.h"
#include "char_class.h"

namespace hexloom {

namespace {

constexpr char kCtrlZ = '\x1a';

}  // namespace

DumpInput::DumpInput(ByteSource& source, std::size_t capacity)
    : source_(source), capacity_(std::max<std::size_t>(capacity, 1)) {
  buffer_ = make_buffer(capacity_ + kReadSlack);
  pos_ = end_ = clear_begin_ = clear_end_ = buffer_.get();
}

bool DumpInput::refill() {
  static_assert(ByteSource::kLendSlack >= kReadSlack);
  while (!ended_ && !failed_) {
    const char* begin = buffer_.get();
    long got = 0;
    if (lending_) {
      got = source_.lend(begin);
      if (got == ByteSource::kCannotLend) {
        lending_ = false;
        continue;
      }
    } else {
      got = source_.read(buffer_.get(), capacity_);
      // The slack after what was read is read too, and must hold values.
      if (got > 0) std::memset(buffer_.get() + got, 0, kReadSlack);
    }
    if (got < 0) {
      failed_ = true;
      break;
    }
    if (got == 0) {
      ended_ = true;
      break;
    }
    const char* end = begin + got;
    if (const void* stop = std::memchr(begin, kCtrlZ, static_cast<std::size_t>(got))) {
      // Nothing at or after the first Ctrl-Z is read, now or later.
      end = static_cast<const char*>(stop);
      ended_ = true;
      ctrl_z_ = true;
    }
    if (end != begin) {
      pos_ = begin;
      end_ = end;
      clear_begin_ = clear_end_ = begin;
      clear_end_is_cr_ = false;
      return true;
    }
  }
  pos_ = end_ = clear_begin_ = clear_end_ = buffer_.get();
  clear_end_is_cr_ = false;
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
  if (gave_name_) return 1;
  return state_ == State::done ? 0 : -1;
}

bool take_header(DumpInput& input, HeaderScanner& header) {
  for (;;) {
    const int c = input.get();
    if (c == DumpInput::kEnd) return false;
    if (!header.take(static_cast<unsigned char>(c))) {
      input.unget();
      return true;
    }
  }
}

int scan_header(DumpInput& input, NameBuffer& name) {
  HeaderScanner header(name);
  take_header(input, header);
  return header.result();
}

}  // namespace hexloom
