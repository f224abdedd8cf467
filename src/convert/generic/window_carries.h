// What crosses windows for a line: its dead tail, a field with a minus,
// and the open line's fields.  Included inside the set's namespace, by
// generic/window.h.
#pragma once

// From each line's first stop to its line feed nothing counts: the stop's
// bit added to the bytes that are no line feeds carries up to the line
// feed.  not_lf 0b0111_1110, stop 0b0000_0100: the sum 0b1000_0010
// differs from not_lf in bits 2 to 7, the rest of the line.  A line still
// dead at the window's end carries into the next.
class DeadTail {
 public:
  // The bytes that count.  not_lf: the taken bytes that are no LF, with the
  // bytes past them (beyond) set, so that the carry passes through.
  std::uint64_t next(std::uint64_t stops, std::uint64_t not_lf) {
    stops = (stops & not_lf) | carry_ << kContext;
    const std::uint64_t sum = not_lf + stops;
    carry_ = sum < not_lf;
    // A second stop in a line reads as a byte the carry did not reach.
    return ~((sum ^ not_lf) | stops);
  }

 private:
  std::uint64_t carry_ = 0;
};

// A minus before a field's start: the bit added there carries through the
// field's body and stops just past it.  Body 0b0111 with its start at bit
// 0 gives 0b1000: the mark, and the bits that changed are the field.  A
// body that reaches the window's end carries into the next.
class MinusCarry {
 public:
  struct Fields {
    std::uint64_t negated;   // the marks of fields with a minus
    std::uint64_t negative;  // their bodies
  };
  bool carrying() const { return carry_ != 0; }
  // body: the taken bytes of bodies, with those past them set.
  Fields next(std::uint64_t body, std::uint64_t starts) {
    const std::uint64_t sum = body + (starts | carry_ << kContext);
    carry_ = sum < body;
    return {sum & ~body, (sum ^ body) & body};
  }

 private:
  std::uint64_t carry_ = 0;
};

// The line not yet whole, and the sixteen-field cap.
class OpenLine {
 public:
  int fields() const { return fields_; }

  // Clears the fields past each line's sixteenth.  starts: each line's
  // first byte.
  template <class W>
  std::uint64_t cap(std::uint64_t fields, std::uint64_t starts) const {
    // Most windows: the open line, and the lines after it together, have
    // no more than a line may.
    // Without starts, every bit.
    const std::uint64_t open_line = (starts & (0 - starts)) - 1;
    if (std::popcount(fields & open_line) <= kMaxFields - fields_ &&
        std::popcount(fields & ~open_line) <= kMaxFields) {
      return fields;
    }
    if constexpr (W::kFastPdep) {
      return cap_by_events(fields, starts, W::extract, W::deposit);
    } else {
      return cap_by_lines(fields, starts);
    }
  }

  // In the order of the events (field ends and line starts), a start
  // allows itself and the sixteen events after it, smeared from each
  // start's place: 0b1 -> 0b11 -> 0b1111 and so on; the open line has what
  // it has not used.  extract gathers the starts' places among the events,
  // deposit takes the verdict back to the bytes.
  template <class Extract, class Deposit>
  std::uint64_t cap_by_events(std::uint64_t fields, std::uint64_t starts, Extract extract,
                              Deposit deposit) const {
    const std::uint64_t events = fields | starts;
    const std::uint64_t at = extract(starts, events);
    std::uint64_t allowed = at | at << 1;
    allowed |= allowed << 2;
    allowed |= allowed << 4;
    allowed |= allowed << 8;
    allowed |= at << 16 | below(kMaxFields - fields_);
    return fields & ~deposit(~allowed, events);
  }

  // The same, line by line.
  std::uint64_t cap_by_lines(std::uint64_t fields, std::uint64_t starts) const {
    std::uint64_t kept = 0;
    int budget = kMaxFields - fields_;
    for (std::uint64_t rest = fields, s = starts;; s &= s - 1, budget = kMaxFields) {
      const std::uint64_t upto = s != 0 ? (s & (0 - s)) - 1 : ~std::uint64_t{0};
      const std::uint64_t line = rest & upto;
      kept |= std::popcount(line) <= budget ? line : lowest_bits(line, budget);
      rest &= ~upto;
      if (s == 0) return kept;
    }
  }

  // After a window: lf its taken line feeds, fields its counted fields.
  void next(std::uint64_t lf, std::uint64_t fields) {
    // Without a branch: whether a window ends a line is a coin toss in
    // ragged dumps.
    const std::uint64_t upto_lf = lf != 0 ? ~std::uint64_t{0} >> std::countl_zero(lf) : 0;
    fields_ = std::popcount(fields & ~upto_lf) + (lf != 0 ? 0 : fields_);
  }

 private:
  int fields_ = 0;
};
