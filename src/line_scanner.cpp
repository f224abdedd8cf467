#include "line_scanner.h"

#include <array>

namespace hexloom {

namespace {

// Past this, one more digit no longer fits in 32 bits.
constexpr std::uint32_t kLastSafeValue =
    (std::uint32_t{1} << (4 * (kNumberDigits - 1))) - 1;
static_assert(kLastSafeValue == 0x0FFFFFFF);

}  // namespace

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

// What a byte is to the scanner: a digit's value 0..15, or one of these.
constexpr unsigned kSpace = 16;
constexpr unsigned kPlus = 17;
constexpr unsigned kMinus = 18;
constexpr unsigned kNul = 19;
constexpr unsigned kOther = 20;

constexpr std::array<std::uint8_t, 256> make_kinds() {
  std::array<std::uint8_t, 256> kinds{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    const unsigned digit = hex_value(byte);
    kinds[c] = static_cast<std::uint8_t>(digit < 16       ? digit
                                         : is_space(byte) ? kSpace
                                         : byte == '+'    ? kPlus
                                         : byte == '-'    ? kMinus
                                         : byte == '\0'   ? kNul
                                                          : kOther);
  }
  return kinds;
}
constexpr std::array<std::uint8_t, 256> kKinds = make_kinds();

// The states, and where a piece that ends in each resumes:
//
//   skip --sign--> sign --digit--> first_digit
//     |                               |
//     +-----------digit---------------+
//                                     |
//            +--------- "0" ----------+---- other digit ---+
//            v                                             v
//          zero --"x" or digit or other (not taken)--> digits --end of field--> skip
//
// Junk in skip or sign ends the line's data (done), as do a NUL and the
// sixteenth field.  Labels follow each other in this order, so several
// fall through into the next.
void LineScanner::feed(const char* begin, const char* end) {
  // Locals, not members, in the loop: a store through this could alias the
  // text and would force everything to be reloaded after it.
  bool negative = negative_;
  std::uint32_t value = value_;
  int fields = fields_;
  std::int16_t* const slots = group_.slots.data();
  const auto* p = reinterpret_cast<const unsigned char*>(begin);
  const auto* const stop = reinterpret_cast<const unsigned char*>(end);
  unsigned kind = kOther;
  State state = state_;
  bool at_nul = false;

  switch (state_) {
    case State::skip:
      goto skip;
    case State::sign:
      goto sign;
    case State::zero:
      goto zero;
    case State::digits:
      goto digits;
    case State::done:
      return;
  }

skip:
  for (;;) {
    if (p == stop) {
      state = State::skip;
      goto out;
    }
    kind = kKinds[*p];
    if (kind != kSpace) break;
    ++p;
  }
  negative = false;
  if (kind < 16) goto first_digit;
  if (kind == kPlus || kind == kMinus) {
    negative = kind == kMinus;
    ++p;
    goto sign;
  }
  state = State::skip;
  if (kind == kNul) goto nul;
  goto junk;

sign:
  if (p == stop) {
    state = State::sign;
    goto out;
  }
  kind = kKinds[*p];
  if (kind >= 16) {
    state = State::sign;
    if (kind == kNul) goto nul;
    goto junk;
  }
  // Falls through: a digit after the sign.

first_digit:
  value = kind;
  if (*p++ != '0') goto digits;
  // Falls through: a field that starts with 0 may go on with x.

zero:
  if (p == stop) {
    state = State::zero;
    goto out;
  }
  if ((*p | 0x20) == 'x') ++p;
  // Falls through.

digits:
  for (;;) {
    if (p == stop) {
      state = State::digits;
      goto out;
    }
    kind = kKinds[*p];
    if (kind >= 16) break;
    ++p;
    if (value > kLastSafeValue) {
      // The overflowing digit is taken; the ones after it start a new field.
      slots[fields++] = static_cast<std::int16_t>(negative ? 0x0000 : 0xFFFF);
      if (fields == kMaxFields) goto full;
      goto skip;
    }
    value = value * 16 + kind;
  }
  slots[fields++] = static_cast<std::int16_t>((negative ? 0u - value : value) & 0xFFFF);
  if (fields == kMaxFields) goto full;
  if (kind == kNul) {
    state = State::skip;
    goto nul;
  }
  goto skip;

junk:
  // Nothing here can start a field: the rest of the line is not data.
  group_.count = static_cast<std::int16_t>(fields);
  state = State::done;
  stop_ = Stop::junk;
  stopped_at_ = reinterpret_cast<const char*>(p);
  goto out;

full:
  group_.count = kMaxFields;
  state = State::done;
  stop_ = Stop::sixteen;
  stopped_at_ = reinterpret_cast<const char*>(p);
  goto out;

nul:
  // A NUL ends the line, as the line buffer's terminator does.
  at_nul = true;
  stop_ = Stop::nul;
  stopped_at_ = reinterpret_cast<const char*>(p);
  // Falls through.

out:
  state_ = state;
  negative_ = negative;
  value_ = value;
  fields_ = fields;
  if (at_nul) end_line();
}

ByteGroup scan_hex_fields(std::string_view line) {
  LineScanner scanner;
  scanner.feed(line.data(), line.data() + line.size());
  return scanner.finish();
}

}  // namespace hexloom
