#include "line_scanner.h"

namespace hexloom {

namespace {

// Past this, one more digit no longer fits in 32 bits.
constexpr std::uint32_t kLastSafeValue = 0x0FFFFFFF;

}  // namespace

void LineScanner::reset() {
  state_ = State::skip;
  negative_ = false;
  value_ = 0;
  fields_ = 0;
  group_.count = 0;
}

void LineScanner::store(std::uint32_t value) {
  group_.slots[fields_++] = static_cast<std::int16_t>(value & 0xFFFF);
  if (fields_ == kMaxFields) {
    group_.count = kMaxFields;
    state_ = State::done;
  } else {
    state_ = State::skip;
  }
}

void LineScanner::end_line() {
  switch (state_) {
    case State::skip:
    case State::sign:
      group_.count = static_cast<std::int16_t>(fields_ == 0 ? -1 : fields_);
      break;
    case State::zero:
    case State::digits:
      store(negative_ ? 0u - value_ : value_);
      group_.count = static_cast<std::int16_t>(fields_);
      break;
    case State::done:
      break;
  }
  state_ = State::done;
}

void LineScanner::feed(const char* begin, const char* end) {
  const char* p = begin;
  while (p != end && state_ != State::done) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == 0) {
      end_line();
      return;
    }
    const unsigned digit = hex_value(c);
    switch (state_) {
      case State::skip:
        if (is_space(c)) {
          ++p;
          continue;
        }
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          state_ = State::sign;
          ++p;
          continue;
        }
        negative_ = false;
        [[fallthrough]];
      case State::sign:
        if (digit < 16) {
          value_ = digit;
          state_ = c == '0' ? State::zero : State::digits;
          ++p;
          continue;
        }
        // Nothing here can start a field: the rest of the line is not data.
        group_.count = static_cast<std::int16_t>(fields_);
        state_ = State::done;
        continue;
      case State::zero:
        if (c == 'x' || c == 'X') {
          state_ = State::digits;
          ++p;
          continue;
        }
        [[fallthrough]];
      case State::digits:
        if (digit < 16) {
          ++p;
          if (value_ > kLastSafeValue) {
            // The overflowing digit is taken; the ones after it start a new field.
            store(negative_ ? 0x80000000u : 0x7FFFFFFFu);
            continue;
          }
          value_ = value_ * 16 + digit;
          state_ = State::digits;
          continue;
        }
        store(negative_ ? 0u - value_ : value_);
        continue;
      case State::done:
        break;
    }
  }
}

const ByteGroup& LineScanner::finish() {
  if (state_ != State::done) end_line();
  return group_;
}

ByteGroup scan_hex_fields(std::string_view line) {
  LineScanner scanner;
  scanner.feed(line.data(), line.data() + line.size());
  return scanner.finish();
}

}  // namespace hexloom
