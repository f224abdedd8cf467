// CRC-32 with the ARMv8 CRC32 instructions, which compute zlib's CRC-32
// (not CRC-32C) eight bytes an instruction.
#include <arm_acle.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "checksum/folds.h"

namespace hexloom {

#if defined(__GNUC__)
__attribute__((target("+crc")))
#endif
std::uint32_t
crc32_arm(std::uint32_t state, const std::uint8_t* p, std::size_t size) {
  for (; size >= 8; p += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    state = __crc32d(state, word);
  }
  return crc32_tail(state, p, size);
}

}  // namespace hexloom
