// The output block writer: collects converted bytes into large blocks, one
// write each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/buffer.h"
#include "base/byte_io.h"
#include "line_scanner.h"

namespace hexloom {

// After a failed write the rest is dropped, but the failure is remembered.
class ByteWriter {
 public:
  // Below malloc's mmap threshold (128 KiB): from the heap, so that a small
  // run pays no mapping and unmapping of its own.
  static constexpr std::size_t kCapacity = 124 * 1024;

  explicit ByteWriter(ByteSink& sink)
      : sink_(sink), buffer_(make_buffer(kCapacity)) {}

  // The bytes of a scanned line: the low 8 bits of each filled slot.
  void put(const ByteGroup& group) {
    if (room() < kMaxFields) flush();
    // All sixteen, whatever the count: a fixed loop the compiler vectorizes
    // (through a local, which cannot alias the output).
    std::array<std::uint8_t, kMaxFields> bytes;
    for (int i = 0; i < kMaxFields; ++i)
      bytes[i] = static_cast<std::uint8_t>(group.slots[i]);
    std::memcpy(tail(), bytes.data(), bytes.size());
    if (group.count > 0) used_ += static_cast<std::size_t>(group.count);
  }
  void flush();
  bool failed() const { return failed_; }

  // Direct access for writing many bytes at once: room() bytes at tail().
  std::size_t room() const { return kCapacity - used_; }
  std::uint8_t* tail() { return reinterpret_cast<std::uint8_t*>(buffer_.get() + used_); }
  void advance(std::size_t size) { used_ += size; }
  // All the bytes put so far, written or not.
  std::uint64_t total() const { return written_ + used_; }

 private:
  ByteSink& sink_;
  // Not zeroed: only what the kernels and put() wrote is written out.
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;  // before the buffer's
  bool failed_ = false;
};

}  // namespace hexloom
