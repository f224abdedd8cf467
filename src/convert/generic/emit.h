// Writing the fields' bytes of a block through the set's compact8().
// Included inside the set's namespace (see generic/canonical.h), after
// generic/block.h and the set's compact8().
#pragma once

// Included before the namespace is opened, so these only say what is used.
#include <cstddef>
#include <cstdint>

// Writes the byte of each field in ends, from the pairs of its block (which
// it may change), and up to 8 bytes more.  first_pair is what a field that ends at the
// block before's last byte gives.
inline std::size_t emit_fields(BlockClasses& k, unsigned first_pair, std::uint64_t ends,
                               std::uint64_t negated, std::uint8_t* out) {
  std::size_t n = 0;
  if ((ends & 1) != 0) out[n++] = negate_if(first_pair, negated & 1);
  // A field ends at the byte before its mark; those with a minus are
  // negated in place, so that all go out eight at a time.
  const std::uint64_t at = ends >> 1;
  for (std::uint64_t minus = negated >> 1; minus != 0; minus &= minus - 1) {
    std::uint8_t& pair = k.pair[__builtin_ctzll(minus)];
    pair = static_cast<std::uint8_t>(0u - pair);
  }
  for (int g = 0; g < 8; ++g) {
    const unsigned m = static_cast<unsigned>(at >> 8 * g) & 0xFF;
    compact8(k.pair + 8 * g, kCompactIndex.at[m], out + n);
    n += static_cast<std::size_t>(__builtin_popcount(m));
  }
  return n;
}
