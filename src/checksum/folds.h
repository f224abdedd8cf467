// Each instruction set's CRC-32 loop, in its own folder, on the inverted
// register; the tables' loop takes what is too short for them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hexloom {

std::uint32_t crc32_tail(std::uint32_t state, const std::uint8_t* data, std::size_t size);
#if defined(HEXLOOM_CRC32_CLMUL)
std::uint32_t crc32_clmul(std::uint32_t state, const std::uint8_t* data,
                          std::size_t size);
#endif
#if defined(HEXLOOM_CRC32_ARM)
std::uint32_t crc32_arm(std::uint32_t state, const std::uint8_t* data, std::size_t size);
#endif

}  // namespace hexloom
