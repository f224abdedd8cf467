// Runs of digits too long for 32 bits, split into their pieces, and the
// bytes of those pieces.  Included inside the set's namespace, by
// generic/window.h.
#pragma once

// Long runs: the ninth digit past a piece's leading zeros overflows 32
// bits and ends the piece, which gives FF (00 for a field's first piece
// with a minus); the digits after it start the next.  The last piece has no
// minus, and a lone digit gives only itself.  A run that reaches a
// window's end is carried into the next.
struct RunSplits {
  std::uint64_t ff = 0;        // marks of pieces that give FF
  std::uint64_t zero = 0;      // and of those that give 00
  std::uint64_t low = 0;       // last pieces of one digit
  std::uint64_t plain = 0;     // marks of last pieces
  std::uint64_t prefixes = 0;  // an x after a last piece 0: a prefix
};
class LongRun {
 public:
  bool carrying() const { return active_; }

  // nine: where nine digits in a row end; digit: the taken digits, take
  // the window's bytes.  "123456789A" (run at bits 8-17): the ninth digit 9
  // at bit 16 overflows, its mark at bit 17 gives FF, and "A" is a last
  // piece of one digit.
  RunSplits next(std::uint64_t nine, std::uint64_t digit, std::uint64_t zero,
                 std::uint64_t x, std::uint64_t negative, int take) {
    RunSplits r;
    if (!active_ && by_masks(nine, digit, zero, negative, take, r)) return r;
    return split(nine, digit, zero, x, negative, take);
  }

  // Most long runs: each starts with a digit that is no 0, as does each of
  // its pieces, has fewer than 27 digits and ends before the window does.
  // Then every piece but the last is nine digits, found for all runs at
  // once: the ninth digit of "123456789AB" marks FF on "A", and "AB" is the
  // last piece.  Whether the window's runs are such, with r their splits.
  static bool by_masks(std::uint64_t nine, std::uint64_t digit, std::uint64_t zero,
                       std::uint64_t negative, int take, RunSplits& r) {
    const std::uint64_t ninth = nine & ~(nine << 1);
    const std::uint64_t eighteenth = nine & ninth << 9;
    // One branch for the three tests.
    if (((zero & (ninth >> 8 | ninth << 1 | eighteenth << 1)) | (nine & ninth << 18) |
         ((nine >> (take - 1)) & 1)) != 0)
      return false;
    const std::uint64_t marks = (ninth | eighteenth) << 1;
    r.zero = (ninth & negative) << 1;
    r.ff = marks & ~r.zero;
    r.plain = ~digit & digit << 1 & nine << 1 & ~marks;
    r.low = r.plain & marks << 1;
    return true;
  }

  // The runs one at a time, a piece at a time: every run, and the one that
  // goes on from the window before.  Out of line: inlined, it costs the
  // common windows registers.
  HEXLOOM_NOINLINE RunSplits split(std::uint64_t nine, std::uint64_t digit,
                                   std::uint64_t zero, std::uint64_t x,
                                   std::uint64_t negative, int take) {
    RunSplits r;
    std::uint64_t todo = nine;
    if (active_) {
      // Goes on at the first new byte, or ended at the context's last.
      active_ = false;
      State run = carried_;
      if (run.mark_at_start) {
        (run.minus && !run.split_before ? r.zero : r.ff) |= kFirstNew;
        run.split = true;
        run.mark_at_start = false;
      }
      const int last = kContext + std::countr_zero(~(digit >> kContext)) - 1;
      follow(r, run, kContext, last, digit, zero, x, take);
      todo &= ~below(last + 1);
    }
    while (todo != 0) {
      const int n = std::countr_zero(todo);
      const std::uint64_t gaps = ~digit & below(n);
      const int first = gaps != 0 ? 64 - std::countl_zero(gaps) : 0;
      const int last = n + std::countr_zero(~(digit >> n)) - 1;
      todo &= ~below(last + 1);
      State run;
      run.minus = ((negative >> n) & 1) != 0;
      run.piece = first;
      follow(r, run, first, last, digit, zero, x, take);
    }
    return r;
  }

 private:
  struct State {
    bool minus = false;          // the field has one
    bool split = false;          // a piece of the run has ended
    bool split_before = false;   // one had before the mark at start
    bool mark_at_start = false;  // a piece ended at the last byte before
    int significant = 0;         // digits of the piece going on, past its zeros
    int piece = 0;               // where that piece began
  };

  // The run's digits from at to last, which may be the window's last.
  void follow(RunSplits& r, State run, int at, int last, std::uint64_t digit,
              std::uint64_t zero, std::uint64_t x, int take) {
    const std::uint64_t nonzero = digit & ~zero;
    for (;;) {
      if (at > last) break;
      if (run.significant == 0) {
        const std::uint64_t lead = nonzero & ~below(at) & below(last + 1);
        if (lead == 0) break;  // zeros to the run's end
        at = std::countr_zero(lead);
      }
      const int over = at + 8 - run.significant;
      if (over > last) {
        run.significant += last - at + 1;
        break;
      }
      run.significant = 0;
      run.piece = at = over + 1;
      if (over + 1 == take) {
        run.mark_at_start = true;
        break;
      }
      (run.minus && !run.split ? r.zero : r.ff) |= std::uint64_t{1} << (over + 1);
      run.split = true;
    }
    if (last == take - 1) {
      // To the window's end: the next goes on with it.
      // The next window's first new byte is this one's byte take.
      run.split_before = run.split;
      run.piece -= take - kContext;
      carried_ = run;
      active_ = true;
      return;
    }
    if (!run.split) return;
    const std::uint64_t end = std::uint64_t{1} << (last + 1);
    r.plain |= end;
    if (run.piece == last) {
      r.low |= end;
      if (((zero >> last) & 1) != 0) r.prefixes |= x & end;
    }
  }

  bool active_ = false;
  State carried_;
};

// The bytes of the pieces of long runs, which the pairs do not give, in
// the bytes a window wrote at out for fields.
inline void patch_pieces(const RunSplits& splits, std::uint64_t fields,
                         std::uint8_t* out) {
  const auto each = [&](std::uint64_t marks, auto change) {
    for (marks &= fields; marks != 0; marks &= marks - 1) {
      std::uint8_t& byte = out[std::popcount(fields & ((marks & (0 - marks)) - 1))];
      byte = change(byte);
    }
  };
  each(splits.ff, [](std::uint8_t) { return std::uint8_t{0xFF}; });
  each(splits.zero, [](std::uint8_t) { return std::uint8_t{0}; });
  each(splits.low, [](std::uint8_t b) { return static_cast<std::uint8_t>(b & 15); });
}
