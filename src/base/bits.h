// Bit counts for code built for any CPU of the target.
#pragma once

#include <bit>
#include <cstdint>

namespace hexloom {

// The bits set in x.  Where the build may not assume the instruction (x86
// without POPCNT), a few shifts and a multiply, which beat the library call
// that std::popcount becomes there.
constexpr int count_bits(std::uint64_t x) {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__POPCNT__)
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int>((x * 0x0101010101010101) >> 56);
#else
  return std::popcount(x);
#endif
}

}  // namespace hexloom
