// In-memory ends for the input and output layers: a dump text handed out in
// chunks of a chosen size, that can be made to fail once a number of bytes
// has been read, and a sink that keeps what is written to it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "dump_input.h"
#include "platform.h"

namespace hexloom::testing {

class MemorySource : public ByteSource {
 public:
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

  explicit MemorySource(std::string text, std::size_t chunk = 1 << 20,
                        std::size_t fail_at = kNever)
      : text_(std::move(text)), chunk_(chunk), fail_at_(fail_at) {}

  long read(char* buffer, std::size_t size) override {
    if (offset_ >= fail_at_) return -1;
    std::size_t n = std::min({size, chunk_, text_.size() - offset_});
    if (fail_at_ != kNever) n = std::min(n, fail_at_ - offset_);
    std::memcpy(buffer, text_.data() + offset_, n);
    offset_ += n;
    return static_cast<long>(n);
  }

  std::size_t offset() const { return offset_; }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t fail_at_;
  std::size_t offset_ = 0;
};

// Keeps the bytes written; refuses a write that would pass fail_after bytes.
class StringSink : public ByteSink {
 public:
  explicit StringSink(std::size_t fail_after = static_cast<std::size_t>(-1))
      : fail_after_(fail_after) {}
  bool write(const char* data, std::size_t size) override {
    ++writes;
    if (bytes.size() + size > fail_after_) return false;
    bytes.append(data, size);
    return true;
  }
  std::string bytes;
  int writes = 0;

 private:
  std::size_t fail_after_;
};

}  // namespace hexloom::testing
