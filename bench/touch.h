// What the floors do with each byte they read: the least work that still
// brings every byte through the CPU.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace hexloom::bench {

// Folds the bytes into one word, a word at a time, which the compiler
// vectorizes: every byte is loaded once, at the least cost there is.
inline std::uint64_t touch(std::string_view text) {
  std::uint64_t lanes[4] = {};
  std::size_t i = 0;
  for (; i + 32 <= text.size(); i += 32) {
    for (int j = 0; j < 4; ++j) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i + 8 * j, 8);
      lanes[j] ^= word;
    }
  }
  std::uint64_t sum = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
  for (; i < text.size(); ++i) sum += static_cast<unsigned char>(text[i]);
  return sum;
}

}  // namespace hexloom::bench
