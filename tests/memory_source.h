// A dump text in memory, handed out in chunks of a chosen size, that can be
// made to fail once a number of bytes has been read.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "dump_input.h"

namespace hexloom::testing {

class MemorySource : public ByteSource {
 public:
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

  explicit MemorySource(std::string text, std::size_t chunk = 1 << 20,
                        std::size_t fail_at = kNever)
      : text_(std::move(text)), chunk_(chunk), fail_at_(fail_at) {}

  long read(char* buffer, std::size_t size) override {
    ++reads_;
    if (offset_ >= fail_at_) return -1;
    std::size_t n = std::min({size, chunk_, text_.size() - offset_});
    if (fail_at_ != kNever) n = std::min(n, fail_at_ - offset_);
    std::memcpy(buffer, text_.data() + offset_, n);
    offset_ += n;
    return static_cast<long>(n);
  }

  std::size_t offset() const { return offset_; }
  int reads() const { return reads_; }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t fail_at_;
  std::size_t offset_ = 0;
  int reads_ = 0;
};

}  // namespace hexloom::testing
