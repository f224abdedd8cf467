// In-memory ends for the input and output layers: a dump text handed out in
// chunks of a chosen size, lent in place up to a chosen point and read after
// it, that can be made to fail once a number of bytes has been taken, and a
// sink that keeps what is written to it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "base/byte_io.h"

namespace hexloom::testing {

class MemorySource : public ByteSource {
 public:
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

  explicit MemorySource(std::string text, std::size_t chunk = 1 << 20,
                        std::size_t fail_at = kNever, std::size_t lend_until = 0)
      : text_(std::move(text)),
        size_(text_.size()),
        chunk_(chunk),
        fail_at_(fail_at),
        lend_until_(std::min(lend_until, size_)) {
    // What follows a lent piece may be read and must not matter: digits and
    // line ends that would change the bytes if they were taken.
    for (std::size_t i = 0; i < ByteSource::kLendSlack; ++i) text_ += "7A\n"[i % 3];
  }

  long read(char* buffer, std::size_t size) override {
    const std::size_t n = next(size);
    if (n == kNever) return -1;
    std::memcpy(buffer, text_.data() + offset_, n);
    offset_ += n;
    return static_cast<long>(n);
  }

  long lend(const char*& data) override {
    if (offset_ >= lend_until_) return kCannotLend;
    const std::size_t n = next(lend_until_ - offset_);
    if (n == kNever) return -1;
    data = text_.data() + offset_;
    offset_ += n;
    return static_cast<long>(n);
  }

  std::size_t offset() const { return offset_; }

 private:
  // How much the next call hands out, or kNever when it fails.
  std::size_t next(std::size_t size) const {
    if (offset_ >= fail_at_) return kNever;
    std::size_t n = std::min({size, chunk_, size_ - offset_});
    if (fail_at_ != kNever) n = std::min(n, fail_at_ - offset_);
    return n;
  }

  std::string text_;  // followed by the slack
  std::size_t size_;
  std::size_t chunk_;
  std::size_t fail_at_;
  std::size_t lend_until_;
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
