// The two ends of a conversion: where the dump text comes from and where the
// bytes go.  The platform layer implements them for descriptors, the tests
// in memory.
#pragma once

#include <cstddef>

namespace hexloom {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to size bytes; returns the count, 0 at the end, -1 on failure.
  virtual long read(char* buffer, std::size_t size) = 0;

  static constexpr long kCannotLend = -2;
  // At least this many readable bytes follow whatever is lent.
  static constexpr std::size_t kLendSlack = 4096;
  // Lends bytes in place instead of copying them, where the source can:
  // sets data and returns the count (0 at the end, -1 on failure), valid
  // until the next call.  Returns kCannotLend once it cannot, and read()
  // goes on from there.
  virtual long lend(const char*& data) {
    (void)data;
    return kCannotLend;
  }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of data; returns false if any of it could not be written.
  virtual bool write(const char* data, std::size_t size) = 0;
};

}  // namespace hexloom
