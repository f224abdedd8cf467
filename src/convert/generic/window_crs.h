// The rules of carriage returns in a window: which join what stands on
// either side, and when the raw text before a window is its context.
// Included inside the set's namespace, by generic/window.h.
#pragma once

// Whether a CR of the raw window at p (its first byte the context's), with
// masks m, joins what stands on either side of it, or may: one or two
// between bytes that are no white space, or three or more after such a
// byte.  The two bytes after the window are looked at for a CR in its last
// two.
template <bool kEarly, class W>
HEXLOOM_ALWAYS_INLINE bool crs_join(const W& set, const WindowMasks& m, const char* p) {
  // Most CRs stand after white space, and join nothing: one test for them,
  // the bytes that are no white space being digits, junk, x's and signs.
  // Only in the plain loop: in the others, where messy dumps go, a CR LF
  // after a number in every other window makes the test a coin toss.
  const std::uint64_t some_solid = m.digit | m.junk | m.rare;
  if (kEarly && (m.cr & kNew & some_solid << 1) == 0) return false;
  // A set's rare bytes are exact or every bit (a set that tells only
  // whether there are any), and only the latter asks the set; more bits
  // than the solid ones would only rebuild windows that need not be.
  const std::uint64_t solid = m.rare != ~std::uint64_t{0} ? some_solid : set.solid();
  const std::uint64_t cr = m.cr;
  const std::uint64_t after_solid = cr & kNew & solid << 1;
  std::uint64_t solid1 = solid >> 1, solid2 = solid >> 2, cr1 = cr >> 1, cr2 = cr >> 2;
  if ((after_solid >> 62) != 0) {
    const auto a = static_cast<unsigned char>(p[64]);
    const auto b = static_cast<unsigned char>(p[65]);
    const std::uint64_t solid_a = !is_space(a), solid_b = !is_space(b);
    const std::uint64_t cr_a = a == '\r', cr_b = b == '\r';
    solid1 |= solid_a << 63;
    solid2 |= solid_a << 62 | solid_b << 63;
    cr1 |= cr_a << 63;
    cr2 |= cr_a << 62 | cr_b << 63;
  }
  return (after_solid & (solid1 | (cr1 & (solid2 | cr2)))) != 0;
}

inline std::uint64_t word_at(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether the raw text before q is a window's context: 8 bytes of the text
// (raw_before: with no CR dropped before q) or with no CR at all.
inline bool raw_context(const char* text, const char* q, bool raw_before) {
  if (q - text < kContext) return false;
  if (raw_before) return true;
  const std::uint64_t t = word_at(q - kContext) ^ 0x0D0D0D0D0D0D0D0D;
  return ((t - 0x0101010101010101) & ~t & 0x8080808080808080) == 0;
}
