#include "checksum/crc32.h"

#include <array>

#include "checksum/folds.h"
#include "cpu/cpu_features.h"

namespace hexloom {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;

// Slicing by eight: table k gives a byte's effect k bytes further on.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr Tables make_tables() {
  Tables t{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ kPolynomial : crc >> 1;
    t[0][byte] = crc;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t byte = 0; byte < 256; ++byte)
      t[k][byte] = (t[k - 1][byte] >> 8) ^ t[0][t[k - 1][byte] & 0xFF];
  }
  return t;
}
constexpr Tables kTables = make_tables();

std::uint32_t fold_portable(std::uint32_t state, const std::uint8_t* p,
                            std::size_t size) {
  for (; size >= 8; size -= 8, p += 8) {
    // Byte by byte, so that the order is the same on every machine.
    const std::uint32_t low =
        state ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                 std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    state = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^
            kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^ kTables[3][p[4]] ^
            kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
  }
  for (; size > 0; --size, ++p) state = (state >> 8) ^ kTables[0][(state ^ *p) & 0xFF];
  return state;
}

Crc32Fold find_fast_fold() {
#if defined(HEXLOOM_CRC32_CLMUL)
  if ((cpu_features() & kCpuClmul) != 0) return crc32_clmul;
#endif
#if defined(HEXLOOM_CRC32_ARM)
  if ((cpu_features() & kCpuCrc32) != 0) return crc32_arm;
#endif
  return nullptr;
}

}  // namespace

Crc32Fold crc32_fast_fold() {
  static const Crc32Fold fold = find_fast_fold();
  return fold;
}

std::uint32_t crc32_portable(std::uint32_t crc, const void* data, std::size_t size) {
  return ~fold_portable(~crc, static_cast<const std::uint8_t*>(data), size);
}

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size) {
  const Crc32Fold fold = crc32_fast_fold();
  const auto* p = static_cast<const std::uint8_t*>(data);
  return ~(fold != nullptr ? fold(~crc, p, size) : fold_portable(~crc, p, size));
}

// For the sets' loops, whose short ends are the tables'.
std::uint32_t crc32_tail(std::uint32_t state, const std::uint8_t* data,
                         std::size_t size) {
  return fold_portable(state, data, size);
}

}  // namespace hexloom
