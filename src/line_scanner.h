// Data line scanner: turns one line of a dump into up to sixteen byte values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/char_class.h"

namespace hexloom {

// The result of scanning one data line.
struct ByteGroup {
  // Field values, low 16 bits; only the low 8 bits reach the output.
  std::array<std::int16_t, kMaxFields> slots{};
  // Fields read, 0 to 16, or -1 when the line ends before its first field.
  std::int16_t count = 0;
};

// Scans a line that may arrive in pieces, so that a line of any length is
// read whole in constant memory.  A NUL byte ends the line for scanning.
class LineScanner {
 public:
  void reset() {
    state_ = State::skip;
    negative_ = false;
    value_ = 0;
    fields_ = 0;
    group_.count = 0;
    stop_ = Stop::none;
    stopped_at_ = nullptr;
  }
  void feed(const char* begin, const char* end);
  // Ends the line and yields its fields.
  const ByteGroup& finish() {
    if (state_ != State::done) end_line();
    return group_;
  }

  // Why the line's data ended before the line did, and where: at the
  // character no field starts with, after the sixteenth field, or at a
  // NUL; none where it ran to the line's end.  For a check that tells
  // which text was ignored.
  enum class Stop : std::uint8_t { none, junk, sixteen, nul };
  Stop why_stopped() const { return stop_; }
  // What finish() gave.
  const ByteGroup& result() const { return group_; }
  const char* stopped_at() const { return stopped_at_; }

 private:
  enum class State : std::uint8_t { skip, sign, zero, digits, done };

  void store(std::uint32_t value);
  void end_line();

  State state_ = State::skip;
  bool negative_ = false;
  std::uint32_t value_ = 0;
  int fields_ = 0;
  ByteGroup group_;
  Stop stop_ = Stop::none;
  const char* stopped_at_ = nullptr;
};

// Scans one whole line (without its line feed).
ByteGroup scan_hex_fields(std::string_view line);

}  // namespace hexloom
