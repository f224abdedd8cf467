// CRC-32 as zlib, gzip, PNG, 7-Zip and Python's zlib.crc32 compute it: the
// reflected polynomial 0xEDB88320, the register starting and ending with
// all its bits inverted.  A dump declares the CRC-32 of its bytes, which a
// user can recompute with any of those.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hexloom {

// The CRC-32 of data after that of what came before it, whose CRC-32 is
// crc (0 for nothing), as zlib's crc32() chains it; with the CPU's
// carry-less multiply or CRC instructions where it has them.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size);

// The CRC-32 of bytes A then B, from that of A, that of B and B's size, as
// zlib's crc32_combine() gives it: by multiplying polynomials modulo the
// CRC's, without the bytes.
std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t size_b);

// One byte that, changed, turns bytes whose CRC-32 is one value into bytes
// of the same size whose CRC-32 is another: its offset, and what the change
// XORs into it.
struct Crc32ByteChange {
  std::uint64_t offset;
  std::uint8_t mask;
};
// Each such change of size bytes, the last bytes' first, up to max of them
// in out; returns how many.  The CRC is linear, so each byte costs a step
// of the register backwards, not a recomputation.
std::size_t crc32_byte_changes(std::uint32_t actual, std::uint32_t wanted,
                               std::uint64_t size, Crc32ByteChange* out, std::size_t max);

// The same with tables alone: the reference the others are tested against.
std::uint32_t crc32_portable(std::uint32_t crc, const void* data, std::size_t size);

// A set's own loop, on the inverted register, or null where this CPU has
// none: for the tests, which run it against the tables.
using Crc32Fold = std::uint32_t (*)(std::uint32_t state, const std::uint8_t* data,
                                    std::size_t size);
Crc32Fold crc32_fast_fold();

}  // namespace hexloom
