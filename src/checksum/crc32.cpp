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

// Where each top byte stands among the first table's entries: a CRC-32
// table's top bytes are all different, so a step of the register can be
// taken back.
constexpr std::array<std::uint8_t, 256> make_top_bytes() {
  std::array<std::uint8_t, 256> where{};
  for (unsigned i = 0; i < 256; ++i)
    where[kTables[0][i] >> 24] = static_cast<std::uint8_t>(i);
  return where;
}
constexpr std::array<std::uint8_t, 256> kTopByte = make_top_bytes();
constexpr bool top_bytes_differ() {
  for (unsigned i = 0; i < 256; ++i)
    if (kTopByte[kTables[0][i] >> 24] != i) return false;
  return true;
}
static_assert(top_bytes_differ());

// a times b modulo the polynomial, both with x^0 as their top bit.
constexpr std::uint32_t multiply(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t m = std::uint32_t{1} << 31; m != 0; m >>= 1) {
    if ((a & m) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x to the power 2^k, for k from 0.
using Powers = std::array<std::uint32_t, 64>;
constexpr Powers make_powers() {
  Powers powers{};
  powers[0] = std::uint32_t{1} << 30;  // x
  for (std::size_t k = 1; k < powers.size(); ++k)
    powers[k] = multiply(powers[k - 1], powers[k - 1]);
  return powers;
}
constexpr Powers kPowers = make_powers();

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

std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b,
                            std::uint64_t size_b) {
  // crc_a times x to the power of B's bits.
  std::uint32_t shift = std::uint32_t{1} << 31;  // 1
  for (std::size_t k = 3; size_b != 0; size_b >>= 1, ++k)
    if ((size_b & 1) != 0) shift = multiply(kPowers[k % kPowers.size()], shift);
  return multiply(shift, crc_a) ^ crc_b;
}

std::size_t crc32_byte_changes(std::uint32_t actual, std::uint32_t wanted,
                               std::uint64_t size, Crc32ByteChange* out, std::size_t max) {
  // The XOR of the two is the register that the change alone leaves: a byte
  // m, the bytes after it zeros.  Stepped back a byte at a time, it is m
  // itself once it fits in a byte.
  std::uint32_t state = actual ^ wanted;
  std::size_t found = 0;
  if (state == 0) return 0;
  for (std::uint64_t after = 0; after < size && found < max; ++after) {
    const std::uint8_t low = kTopByte[state >> 24];
    state = (state ^ kTables[0][low]) << 8 | low;
    if (state < 256) out[found++] = {size - 1 - after, static_cast<std::uint8_t>(state)};
  }
  return found;
}

}  // namespace hexloom
