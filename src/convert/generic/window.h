// The window decoder: every rule of a data line, once, as mask arithmetic
// over 64-byte windows of the text, written over a few primitives that each
// instruction set supplies (class W, below).  Included inside the set's
// namespace (see generic/canonical.h), after convert/classes.h and W.
//
// A window is 8 bytes of context, already decoded, and up to 56 new ones.
// Every look back is a shift inside the window, so a field's end is marked
// on the byte after its last digit, and so is the stop that a byte makes.
// What crosses windows is owned by small carries: a line's dead tail
// (DeadTail), a field with a minus (MinusCarry), the open line's fields
// (OpenLine), in window_carries.h, and a run of digits that goes on
// (LongRun), in long_runs.h.
//
// Carriage returns: one that stands between two bytes that are no white
// space joins them ("4\r1" is 41), since the text's CRs are dropped; so
// may a run of them.  A window with one is built again from the raw text
// with every CR dropped (drop): a window's worth of kept bytes, and the
// raw position moves past them.  Any other CR reads as the white space it
// is, and costs nothing (window_crs.h).
//
// Long runs: the ninth digit past a piece's leading zeros ends the piece
// (LongRun), with masks for all runs at once where no piece starts with 0,
// a piece at a time otherwise; a run that reaches the window's end is
// carried into the next.  A run split so that its last piece is a lone 0
// with an x after it is a new field with a prefix, which the masks of a
// window cannot see: that window is worked out again with the prefix given.
//
// It stops at a line over kWindowLineMax bytes, and at the end of the text
// or its first Ctrl-Z, for the scanner; it declines nothing else.  What a set supplies is the
// concept WindowSet (window_bits.h); this file holds the decoder's steps.
#pragma once

// Included before the namespace is opened, so these only say what is used.
#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/compiler.h"
#include "convert/classes.h"
#include "convert/kernels.h"

#include "convert/generic/window_bits.h"
#include "convert/generic/window_carries.h"
#include "convert/generic/long_runs.h"
#include "convert/generic/window_crs.h"

// What the masks of a window give: where its fields end (marked on the
// byte after), where its lines' data stops, and which fields have a minus.
// taken: the bytes the window takes; beyond: those after them; prefixes:
// x's known to be prefixes that the window alone cannot see.
struct FieldMasks {
  std::uint64_t ends;
  std::uint64_t stops;
  std::uint64_t negated = 0;   // marks of fields with a minus
  std::uint64_t negative = 0;  // their bodies
  bool rare = false;           // the rare masks were needed, and are in m
};
// Without an x or a sign: a field ends after its digits, and junk stops.
inline FieldMasks plain_field_masks(const WindowMasks& m) {
  return {~m.digit & m.digit << 1, m.junk << 1};
}
template <class W>
inline FieldMasks field_masks(W& set, WindowMasks& m, MinusCarry& minus,
                              std::uint64_t taken, std::uint64_t beyond,
                              std::uint64_t prefixes) {
  if ((m.rare | static_cast<std::uint64_t>(minus.carrying())) == 0)
    return plain_field_masks(m);
  // An x right after a field's lone first digit 0 belongs to the field,
  // but not one two after such an x: in "0x0x" the second 0 goes on with
  // the field, and its x is junk.  Junk, an x that is no prefix, and a
  // sign with no digit after it stop the line's data.
  set.classify_rare(m);
  const std::uint64_t first = m.digit & ~(m.digit << 1);
  const std::uint64_t candidate = m.x & (m.zero & first) << 1;
  const std::uint64_t prefix_x = (candidate & ~((candidate | prefixes) << 2)) | prefixes;
  const std::uint64_t body = m.digit | prefix_x;
  const std::uint64_t starts = first & ~(prefix_x << 1) & m.minus << 1 & taken;
  // A prefix after a split starts a field of its own, with no minus.
  const MinusCarry::Fields f = minus.next((body & ~prefixes & taken) | beyond, starts);
  return {~body & body << 1, (m.junk | (m.x & ~prefix_x)) << 1 | (~m.digit & m.sign << 1),
          f.negated & taken, f.negative & taken, true};
}

// The 8 bytes of w from from, as memcpy puts them in a word: the context of
// the window after a rebuilt one.
template <class W>
std::uint64_t context_of(const typename W::Vec& w, int from) {
  alignas(64) std::uint8_t bytes[64];
  W::store(w, bytes);
  std::uint64_t context;
  std::memcpy(&context, bytes + from, sizeof context);
  return context;
}

inline constexpr std::ptrdiff_t kAllLinesLeft = PTRDIFF_MAX;

// What goes from one window to the next.
struct WindowRun {
  const char* q;              // the raw text where the next window's new bytes start
  const char* line;           // where the line not yet whole starts
  std::uint8_t* o;            // where the next window's bytes go
  std::uint8_t* line_out;     // and where that line's went
  std::ptrdiff_t lines_left;  // to take before the decoder may stop, or kAllLinesLeft
  DeadTail dead;
  MinusCarry minus;
  OpenLine open;
  LongRun runs;
  // The context where the text before q is not it (a CR was dropped there,
  // or at the start, where it reads as line feeds).
  std::uint64_t context = 0x0A0A0A0A0A0A0A0A;
  bool raw_before = false;     // the raw text before q is the context
  std::uint64_t prefixes = 0;  // after a split, in the next window's context
};

// Which windows a loop of run_windows() takes.
enum class Windows {
  // Raw (the context is the text before q) and whole, with no CR that
  // joins, no prefix that a split gives, no x, no sign and no long run: most
  // windows of most dumps.
  plain,
  // Whole: raw, or rebuilt without its CRs from 64 raw bytes that keep a
  // window's worth, with no prefix that a split gives.
  whole,
  // One window, whatever it holds.
  any,
};

// One window as loaded.
template <class W>
struct Window {
  typename W::Vec w;
  WindowMasks m;
  std::uint64_t keep = ~std::uint64_t{0};  // the raw bytes at q kept, if rebuilt
  int take = 64;                           // the window's bytes up to here
  bool raw = true;       // straight from the text, its context the text before q
  bool rebuilt = false;  // without the CRs of its new bytes
  bool last = false;     // the text's last window
  std::uint64_t lf = 0;  // its taken line feeds, once decoded
};

// How a step ends: the window goes on to the next step, or the loop ends
// without it (left: for another loop; stopped: for the decoder's caller),
// or the window held nothing but CRs.
enum class Step { go_on, left, stopped, empty };

// The decoder's three steps over one window, load(), decode() and
// advance(), each the same for every loop kind, with what is constant in
// a kind folded away.
template <WindowSet W, Windows kKind>
class WindowSteps {
  static constexpr bool kPlain = kKind == Windows::plain;
  static constexpr bool kAny = kKind == Windows::any;
  // The bytes of long runs' pieces (FF, 00 and the low nibble alone, at the
  // bits of three masks of them), which the pairs do not give: set in the
  // window before it is written where the set can (pieces: AVX-512, whose
  // window is one register); else, with pdep, patched in the n bytes a
  // window wrote without a loop, together with the negation where negating
  // the pairs costs more than patching every window with a minus (AVX2);
  // else one at a time (patch_pieces).
  static constexpr bool kPiecesBefore =
      requires(const typename W::Vec& v, std::uint64_t m) { W::pieces(v, m, m, m); };
  static constexpr bool kPatchesNegation =
      !kPiecesBefore && W::kFastPdep &&
      requires(std::uint8_t * out, std::size_t n, std::uint64_t m) {
        W::patch(out, n, m, m, m, m);
      };

 public:
  WindowSteps(const WindowRun& run, const char* text, const char* end,
              std::uint8_t* o_end, WindowStop& stop)
      : r_(run),
        text_(text),
        end_(end),
        o_end_(o_end),
        // In the loops of whole windows, a window takes at least kFresh raw
        // bytes and writes no more than it takes: one test of q keeps both
        // the text and the room for the window's writing.
        // (As integers: the limit may stand before the text.)
        limit_(address(run.q) + std::min(end - run.q - kFresh - 1,
                                         o_end - run.o - std::ptrdiff_t{kWindowWrite})),
        stop_(stop) {}
  const WindowRun& run() const { return r_; }

  // The window at q: raw where the text before q is its context, else its
  // context and its new bytes without their CRs.
  HEXLOOM_ALWAYS_INLINE Step load(Window<W>& win) {
    const std::ptrdiff_t left = end_ - r_.q;
    if (kAny || address(r_.q) > limit_) [[unlikely]] {
      if (o_end_ - r_.o < static_cast<std::ptrdiff_t>(kWindowWrite))
        return stop_at(WindowStop::limit);
      if (left <= (kAny ? 0 : kFresh)) return stop_at(WindowStop::not_whole);
      if (!kAny) return Step::left;  // taken on with a new limit
    }
    // The loops of whole windows are entered where this holds, and left
    // where it does not.
    win.raw = !kAny || raw_context(text_, r_.q, r_.raw_before);
    if (win.raw) {
      win.w = W::load(r_.q - kContext);
      set_.classify(win.w, win.m);
      win.take = kAny && left < kFresh ? kContext + static_cast<int>(left) : 64;
      win.last = kAny && left <= kFresh;
      if (!crs_join<kPlain>(set_, win.m, r_.q - kContext)) [[likely]]
        return ends_text(win);
      if (kPlain) return Step::left;
    }
    // Rebuilt; in the loop of whole windows only when it keeps a window's
    // worth of 64 raw bytes.
    const std::uint64_t context = win.raw ? word_at(r_.q - kContext) : r_.context;
    typename W::Vec fresh = W::load(r_.q);
    const std::uint64_t in_text =
        below(static_cast<int>(std::min<std::ptrdiff_t>(left, 64)));
    win.keep = ~W::crs(fresh) & in_text;
    const int kept = std::popcount(win.keep);
    if (!kAny && (left <= 64 || kept < kFresh)) return Step::left;
    r_.context = context;
    win.raw = false;
    if (win.keep == 0) {  // CRs alone: the context stays
      r_.q += 64;
      r_.raw_before = false;
      return Step::empty;
    }
    win.rebuilt = win.keep != in_text;
    if (win.rebuilt) fresh = drop<W>(fresh, win.keep);
    win.take = kContext + std::min(kept, kFresh);
    win.last = kAny && left <= 64 && kept <= kFresh;
    win.w = W::splice(context, fresh);
    set_.classify(win.w, win.m);
    return ends_text(win);
  }

  // A Ctrl-Z ends the text: a window with one is taken up to it, in the loop
  // of any window, and is the last.  Looked for in every window, without a
  // branch on its junk: in messy dumps whether a window has junk is a coin
  // toss, which cost more than the compare.
  HEXLOOM_ALWAYS_INLINE Step ends_text(Window<W>& win) {
    const std::uint64_t z = W::ctrl_zs(win.w) & kNew & below(win.take);
    if (z == 0) [[likely]]
      return Step::go_on;
    if (!kAny) return Step::left;
    win.take = std::countr_zero(z);
    win.last = true;
    return win.take == kContext ? stop_at(WindowStop::not_whole) : Step::go_on;
  }

  // The window's fields, written at o.
  HEXLOOM_ALWAYS_INLINE Step decode(Window<W>& win) {
    WindowMasks& m = win.m;
    const std::uint64_t nine = nine_digit_ends<kPlain>(m.digit) & kNew & below(win.take);
    if (kPlain && (m.rare | nine) != 0) [[unlikely]]
      return Step::left;
    const std::uint64_t taken = kAny ? kNew & below(win.take) : kNew;
    const std::uint64_t beyond = kAny ? ~below(win.take) : 0;
    // Prefixes after a split, which the masks of a window alone cannot see:
    // the window is worked out again with them.
    std::uint64_t prefixes = kAny ? r_.prefixes : 0;
    LongRun runs = r_.runs;
    Fields f = fields(win, nine, taken, beyond, prefixes, runs);
    while ((f.splits.prefixes & ~prefixes) != 0) {
      if (!kAny) return Step::left;
      prefixes |= f.splits.prefixes;
      runs = r_.runs;
      f = fields(win, nine, taken, beyond, prefixes, runs);
    }
    if (kAny) r_.prefixes = prefixes >> (win.take - kContext);
    if constexpr (!kPlain) {
      r_.minus = f.minus;
      if (f.long_runs) r_.runs = runs;
    }
    win.lf = m.lf & taken;
    const std::uint64_t alive =
        r_.dead.next(f.masks.stops & taken, (~m.lf & taken) | beyond) & taken;
    std::uint64_t at = (f.masks.ends | f.splits.ff | f.splits.zero) & alive;
    at = r_.open.template cap<W>(at, m.lf << 1 & taken);
    r_.open.next(win.lf, at);
    typename W::Vec pairs = set_.pairs();
    if constexpr (!kPlain && !kPatchesNegation) pairs = W::negate(pairs, f.negated & at);
    if constexpr (kPiecesBefore) {
      if (f.long_runs) pairs = W::pieces(pairs, f.splits.ff, f.splits.zero, f.splits.low);
    }
    std::uint8_t* const out = r_.o;
    const std::size_t written = W::template compact<kContext>(pairs, at, out);
    r_.o += written;
    // The marks' places among the fields are the bytes' places.
    if constexpr (kPatchesNegation) {
      if (f.long_runs || (f.negated & at) != 0) {
        W::patch(out, written, W::extract(f.splits.ff & at, at),
                 W::extract(f.splits.zero & at, at), W::extract(f.splits.low & at, at),
                 W::extract(f.negated & at, at));
      }
    } else if (!kPiecesBefore && f.long_runs) {
      patch_pieces(f.splits, at, out);
    }
    return Step::go_on;
  }

  // Past the window: the line's start, the raw position, the stops.
  HEXLOOM_ALWAYS_INLINE Step advance(const Window<W>& win) {
    // Raw positions: byte i of a rebuilt window is the text's i-th kept byte.
    const auto raw_at = [&](int i) { return win.rebuilt ? nth_bit<W>(win.keep, i) : i; };
    // Without a branch: whether a window ends a line is a coin toss in
    // ragged dumps.
    const char* const after_lf =
        r_.q + raw_at(63 - std::countl_zero(win.lf | kFirstNew) - kContext) + 1;
    r_.line = win.lf != 0 ? after_lf : r_.line;
    r_.line_out = win.lf != 0 ? r_.o - r_.open.fields() : r_.line_out;
    r_.q += raw_at(win.take - kContext - 1) + 1;
    // After a window with CRs dropped, the raw text before q is the context
    // only if no CR was dropped there.
    r_.raw_before = win.raw || raw_context(text_, r_.q, false);
    if (!r_.raw_before) r_.context = context_of<W>(win.w, win.take - kContext);
    // Lines are counted only where there is a count: most calls take all.
    if (r_.lines_left != kAllLinesLeft) [[unlikely]] {
      r_.lines_left -= std::popcount(win.lf);
      if (r_.lines_left <= 0) return stop_at(WindowStop::limit, true);
    }
    // Rarely passes; a line that ended here is not too long.
    if (r_.q - r_.line > static_cast<std::ptrdiff_t>(kWindowLineMax)) [[unlikely]]
      return stop_at(WindowStop::too_long, true);
    if (kAny) return win.last ? stop_at(WindowStop::not_whole) : Step::left;
    return r_.raw_before ? Step::go_on : Step::left;
  }

 private:
  // What the masks give, and the minus carry after the window; runs: the
  // long runs' carry, after it where there are long runs.
  struct Fields {
    FieldMasks masks;
    std::uint64_t negated;
    RunSplits splits;
    MinusCarry minus;
    bool long_runs;
  };
  HEXLOOM_ALWAYS_INLINE Fields fields(Window<W>& win, std::uint64_t nine,
                                      std::uint64_t taken, std::uint64_t beyond,
                                      std::uint64_t prefixes, LongRun& runs) {
    Fields f{{}, 0, {}, r_.minus, false};
    f.masks = kPlain ? plain_field_masks(win.m)
                     : field_masks(set_, win.m, f.minus, taken, beyond, prefixes);
    f.negated = f.masks.negated;
    // A window with an x or a sign, whose rare masks are there, goes through
    // the runs' masks whether it has a long run or not (they then give
    // nothing): in messy dumps half the windows have one, and a branch on
    // it would miss as often.
    f.long_runs =
        !kPlain &&
        (f.masks.rare || (nine | static_cast<std::uint64_t>(r_.runs.carrying())) != 0);
    if (f.long_runs) {
      if (!f.masks.rare) set_.classify_rare(win.m);
      f.splits = runs.next(nine, win.m.digit & below(win.take), win.m.zero, win.m.x,
                           f.masks.negative, win.take);
      f.negated &= ~(f.splits.ff | f.splits.zero | f.splits.plain);
    }
    return f;
  }

  Step stop_at(WindowStop why, bool always = false) {
    if (!kAny && !always) return Step::left;
    stop_ = why;
    return Step::stopped;
  }

  W set_;
  WindowRun r_;
  const char* const text_;
  const char* const end_;
  std::uint8_t* const o_end_;
  const std::uintptr_t limit_;  // where the loops of whole windows look again
  static std::uintptr_t address(const char* p) {
    return reinterpret_cast<std::uintptr_t>(p);
  }
  WindowStop& stop_;
};

// Decodes windows while they are of the kind, each kind in a loop of its
// own with what is constant there folded, out of line, with registers of
// its own.  Returns true, with stop set, where the decoder stops; false at
// the first window it does not take.
template <WindowSet W, Windows kKind>
HEXLOOM_NOINLINE bool run_windows(WindowRun& run, const char* text, const char* end,
                                  std::uint8_t* o_end, WindowStop& stop) {
  WindowSteps<W, kKind> steps(run, text, end, o_end, stop);
  Step step;
  for (;;) {
    Window<W> win;
    step = steps.load(win);
    if (step == Step::empty) continue;
    if (step == Step::go_on) step = steps.decode(win);
    if (step == Step::go_on) step = steps.advance(win);
    if (step != Step::go_on) break;
  }
  run = steps.run();
  return step == Step::stopped;
}

// Raw windows in the loops for whole ones, the plain loop while it pays,
// and one window of any kind where they stop.
template <WindowSet W>
WindowResult decode_windows(const char*& text, const char* end, std::uint8_t* out,
                            std::size_t room, std::size_t max_lines) {
  WindowRun run{text,
                text,
                out,
                out,
                max_lines == kAllLines
                    ? kAllLinesLeft
                    : static_cast<std::ptrdiff_t>(
                          std::min<std::size_t>(max_lines, kAllLinesLeft - 1)),
                {},
                {},
                {},
                {}};
  std::uint8_t* const o_end = out + room;
  WindowStop stop = WindowStop::not_whole;
  Backoff plain;
  for (;;) {
    bool stopped = false;
    if (run.prefixes == 0 && raw_context(text, run.q, run.raw_before)) {
      if (!run.minus.carrying() && !run.runs.carrying() && plain.due()) {
        const char* const q = run.q;
        stopped = run_windows<W, Windows::plain>(run, text, end, o_end, stop);
        if (run.q == q) {
          plain.miss();
        } else {
          plain.hit();
          // Where it stopped at its limit, which counts every window as
          // writing all it takes, it goes on with a new one: the loop of
          // whole windows costs more a window.
          for (const char* from = q; !stopped && run.q != from;) {
            from = run.q;
            stopped = run_windows<W, Windows::plain>(run, text, end, o_end, stop);
          }
        }
      }
      if (!stopped) stopped = run_windows<W, Windows::whole>(run, text, end, o_end, stop);
    }
    if (!stopped) stopped = run_windows<W, Windows::any>(run, text, end, o_end, stop);
    if (stopped) break;
  }
  text = run.line;
  return {static_cast<std::size_t>(run.line_out - out), stop};
}

// The set's masks of the 64 bytes at p, all of them, for the tests and the
// check.
template <class W>
void classify_window(const char* p, WindowMasks& m, std::uint8_t* pairs) {
  W set;
  set.classify(W::load(p), m);
  set.classify_rare(m);
  if (pairs != nullptr) W::store(set.pairs(), pairs);
}

// A set's window() and classify() (see convert/kernels.h), over its class W.
#define HEXLOOM_DEFINE_WINDOW_KERNELS(W)                                       \
  WindowResult window(const char*& text, const char* end, std::uint8_t* out,   \
                      std::size_t room, std::size_t max_lines) {               \
    return decode_windows<W>(text, end, out, room, max_lines);                 \
  }                                                                            \
  void classify(const char* p, WindowMasks& masks, std::uint8_t* pairs) {     \
    classify_window<W>(p, masks, pairs);                                       \
  }
