// What the library's files share, and what the tests ask of the library
// beyond its public calls.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/byte_io.h"
#include "convert/kernels.h"
#include "hexloom/hexloom.hpp"
#include "names/names.h"

namespace hexloom {

// Text in memory, lent in place but for its last ByteSource::kLendSlack
// bytes, which are read: the caller's text has no slack after it.
class MemoryText : public ByteSource {
 public:
  explicit MemoryText(std::string_view text) : text_(text) {}

  long lend(const char*& data) override {
    const std::size_t left = text_.size() - at_;
    if (left <= kLendSlack) return left == 0 ? 0 : kCannotLend;
    const std::size_t count = std::min(left - kLendSlack, kMostAtOnce);
    data = text_.data() + at_;
    at_ += count;
    return static_cast<long>(count);
  }

  long read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min({size, text_.size() - at_, kMostAtOnce});
    // An empty text may have no address at all.
    if (count == 0) return 0;
    std::memcpy(buffer, text_.data() + at_, count);
    at_ += count;
    return static_cast<long>(count);
  }

 private:
  // What a long holds on every system.
  static constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  std::string_view text_;
  std::size_t at_ = 0;
};

template <class Bytes>
class AppendSink : public ByteSink {
 public:
  explicit AppendSink(Bytes& bytes) : bytes_(bytes) {}
  bool write(const char* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
  }

 private:
  Bytes& bytes_;
};

// Memory for the C side, from malloc, so that free() would do too.
template <class T>
T* copy_out(const T* data, std::size_t size) {
  auto* copy = static_cast<T*>(std::malloc(size + 1));
  if (copy == nullptr) return nullptr;
  if (size > 0) std::memcpy(copy, data, size);
  copy[size] = T{};
  return copy;
}

namespace api {

// The library's sink as the decoder's.
class ToSink : public ByteSink {
 public:
  explicit ToSink(Sink& sink) : sink_(sink) {}
  bool write(const char* data, std::size_t size) override {
    sink_.take({reinterpret_cast<const std::uint8_t*>(data), size});
    return true;
  }

 private:
  Sink& sink_;
};

inline void settle(Decoded& decoded, const NameBuffer& name, bool has_name) {
  decoded.has_name = has_name;
  decoded.name.assign(decoded.has_name ? name.text() : std::string_view());
  decoded.name_cut = decoded.has_name && name.too_long();
}

// A Decoder that runs the kernels given instead of the fastest.
struct DecoderAccess {
  static void use_kernels(Decoder& decoder, const KernelSet& kernels);
};

// Passes bytes on to the sink of the call under way, for a writer that
// binds its sink once and outlives the calls.
class ForwardSink : public ByteSink {
 public:
  bool write(const char* data, std::size_t size) override {
    return to->write(data, size);
  }
  ByteSink* to = nullptr;
};

// Marks a decoder's or an encoder's call under way, so that a call from
// inside its sink is refused before it changes anything.
class Running {
 public:
  static void refuse_within(bool running) {
    if (running) throw UsageError(UsageError::Kind::reentered);
  }
  explicit Running(bool& running) : running_(running) { running_ = true; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() { running_ = false; }

 private:
  bool& running_;
};

// decode() with the kernels given instead of the fastest.
Decoded decode_with(std::string_view text, Text what, const KernelSet& kernels);
Decoded decode_with(std::string_view text, Text what, Sink& out,
                    const KernelSet& kernels);

}  // namespace api

}  // namespace hexloom
