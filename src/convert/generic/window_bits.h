// The window decoder's terms: the window's layout, what an instruction set
// supplies (the concept WindowSet), and the bit arithmetic the rules share.
// Included inside the set's namespace, by generic/window.h.
#pragma once

inline constexpr int kContext = 8;
inline constexpr int kFresh = 64 - kContext;
// The window's bytes that are not context.
inline constexpr std::uint64_t kNew = ~std::uint64_t{0} << kContext;
inline constexpr std::uint64_t kFirstNew = std::uint64_t{1} << kContext;
inline constexpr std::size_t kWindowWrite = 64;
static_assert(kWindowRoom >= kWindowWrite + kMaxFields);

// What an instruction set supplies: a window in registers (Vec) and these.
template <class W>
concept WindowSet = requires(W set, const W& cset, const typename W::Vec& v,
                             const char* p, std::uint64_t m, std::uint8_t* out,
                             WindowMasks& masks) {
  // W::kFastPdep: extract and deposit (pext, pdep) are there and fast.
  requires std::same_as<decltype(W::kFastPdep), const bool>;
  // The 64 bytes at p; and back to memory.
  { W::load(p) } -> std::same_as<typename W::Vec>;
  W::store(v, out);
  // The 8 bytes of context (as memcpy puts them in a word), then v's first 56.
  { W::splice(m, v) } -> std::same_as<typename W::Vec>;
  { W::crs(v) } -> std::same_as<std::uint64_t>;
  // The Ctrl-Zs, the first of which ends the text.
  { W::ctrl_zs(v) } -> std::same_as<std::uint64_t>;
  // v's bytes at the bits of m, in order, to out; writes up to 64 bytes
  // there.  compact<kContext> may take it that m has no bit below 8.
  { W::template compact<0>(v, m, out) } -> std::same_as<std::size_t>;
  { W::template compact<kContext>(v, m, out) } -> std::same_as<std::size_t>;
  // Each byte at the bits of m negated.
  { W::negate(v, m) } -> std::same_as<typename W::Vec>;
  // digit, junk, lf, cr and rare (exact, or every bit where the window has
  // an x or a sign, and exact once classify_rare has given x, sign, minus
  // and zero).
  set.classify(v, masks);
  cset.classify_rare(masks);
  // The bytes that are no white space.
  { cset.solid() } -> std::same_as<std::uint64_t>;
  // At byte i, the values of bytes i - 2 and i - 1 (a non-digit counts 0).
  { cset.pairs() } -> std::convertible_to<typename W::Vec>;
  requires !W::kFastPdep || requires {
    { W::extract(m, m) } -> std::same_as<std::uint64_t>;
    { W::deposit(m, m) } -> std::same_as<std::uint64_t>;
  };
};

// v's bytes at the bits of keep, packed low, the rest 0.
template <class W>
typename W::Vec drop(const typename W::Vec& v, std::uint64_t keep) {
  alignas(64) std::uint8_t packed[64] = {};
  W::template compact<0>(v, keep, packed);
  return W::load(reinterpret_cast<const char*>(packed));
}

// Bits 0 to n - 1, n from 0 to 64.  Without a branch: the long runs' n
// varies from window to window in messy dumps.
inline std::uint64_t below(int n) {
  return ((std::uint64_t{1} << (n & 63)) - 1) | (0 - static_cast<std::uint64_t>(n >> 6));
}

// Where nine digits in a row end: digit 0b1_1111_1111 gives 0b1_0000_0000.
// Built from runs of two, four and eight; most windows of most dumps have
// no run of four (kEarly), in messy ones whether they do is a coin toss.
template <bool kEarly = true>
inline std::uint64_t nine_digit_ends(std::uint64_t digit) {
  std::uint64_t run = digit & digit << 1;
  run &= run << 2;
  if (kEarly && run == 0) return 0;
  run &= run << 4;
  return run & digit << 8;
}

// Bit n of m counted from 0, which m has: pdep where it is fast, else a
// byte's count at a time.  Only windows rebuilt without their CRs ask.
template <class W>
inline int nth_bit(std::uint64_t m, int n) {
  if constexpr (W::kFastPdep) {
    return std::countr_zero(W::deposit(std::uint64_t{1} << n, m));
  } else {
    int base = 0;
    for (int c = std::popcount(m & 0xFF); n >= c; c = std::popcount(m & 0xFF)) {
      n -= c;
      m >>= 8;
      base += 8;
    }
    for (; n > 0; --n) m &= m - 1;
    return base + std::countr_zero(m);
  }
}

// m's lowest n set bits, n from 0 to 16.
inline std::uint64_t lowest_bits(std::uint64_t m, int n) {
  std::uint64_t rest = m;
  for (int i = 0; i < n && rest != 0; ++i) rest &= rest - 1;
  return m & ~rest;
}
