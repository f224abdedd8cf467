// Conversion driver: the run of the program, from the credit line to the
// exit status, and the conversion of data lines into bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dump_input.h"
#include "fast_lines.h"
#include "line_scanner.h"
#include "platform.h"

namespace hexloom {

inline constexpr int kExitOk = 0;
// The output file was not created: no usable name, or it could not be opened.
inline constexpr int kExitOpenError = 1;
// Output bytes were lost or the dump could not be read to its end.
inline constexpr int kExitIoError = 255;

inline constexpr std::string_view kCreditLine =
    "<<<hexloom by the hexloom developers(see README)>>> Usage: hexloom dstfilename "
    "<dumpfile\n";

// Collects bytes into one large block per write.  After a failed write the
// rest is dropped, but the failure is remembered.
class ByteWriter {
 public:
  static constexpr std::size_t kCapacity = 128 * 1024;

  explicit ByteWriter(ByteSink& sink) : sink_(sink), buffer_(kCapacity) {}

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
  std::size_t room() const { return buffer_.size() - used_; }
  std::uint8_t* tail() { return reinterpret_cast<std::uint8_t*>(buffer_.data() + used_); }
  void advance(std::size_t size) { used_ += size; }

 private:
  ByteSink& sink_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

struct ConvertResult {
  bool write_failed = false;
  bool read_failed = false;
};

// Converts every remaining line of input as a data line, through the fast
// paths in kernels where they take a line and the general scanner otherwise.
ConvertResult convert_data_lines(DumpInput& input, ByteSink& out,
                                 Kernels kernels = best_kernels());

// The first run of non-white-space characters of arg, or an empty view.
std::string_view first_word(std::string_view arg);

// A name that would reach outside the current directory: absolute, with a
// drive letter, or with a ".." component (either slash separates).
bool is_unsafe_dump_name(std::string_view name);

// Whether name can be the output name: present, not cut, and, when it comes
// from the dump, not reaching outside the current directory.
bool name_is_usable(const NameBuffer& name, bool has_name, bool from_dump);

// The whole program; returns the exit status.
int run(int argc, const char* const* argv);

}  // namespace hexloom
