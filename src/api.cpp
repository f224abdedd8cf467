// The library's public calls, over the decoder and the encoder the programs
// use.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "convert/convert.h"
#include "dump/hex_dump.h"
#include "dump_input.h"
#include "hexloom/hexloom.h"
#include "hexloom/hexloom.hpp"
#include "names.h"
#include "platform.h"

namespace hexloom {

namespace {

// Bytes in memory, read a block at a time: never lent, since the caller's
// memory has no slack after its end.
class MemoryText : public ByteSource {
 public:
  explicit MemoryText(std::string_view text) : text_(text) {}

  long read(char* buffer, std::size_t size) override {
    constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
    const std::size_t count = std::min({size, text_.size() - at_, kMostAtOnce});
    std::memcpy(buffer, text_.data() + at_, count);
    at_ += count;
    return static_cast<long>(count);
  }

 private:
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

}  // namespace

namespace api {

Decoded decode(std::string_view text, Text what) {
  MemoryText source(text);
  DumpInput input(source);
  Decoded decoded;
  if (what == Text::whole_dump) {
    NameBuffer name;
    decoded.has_name = scan_header(input, name) == 1;
    decoded.name.assign(name.text());
    decoded.name_cut = name.too_long();
    input.skip_line();
    input.skip_line();
  }
  AppendSink sink(decoded.bytes);
  convert_data_lines(input, sink);
  return decoded;
}

std::string encode(std::span<const std::uint8_t> bytes, std::string_view name, LineEnd end) {
  const hexloom::LineEnd line_end =
      end == LineEnd::crlf ? hexloom::LineEnd::crlf : hexloom::LineEnd::lf;
  std::string text = dump_header(name, static_cast<long long>(bytes.size()), line_end);
  MemoryText source({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  AppendSink sink(text);
  write_data_lines(source, sink, line_end);
  return text;
}

std::string_view name_refusal(std::string_view name, Names rules) {
  const bool windows = rules == Names::this_system ? kWindowsNames : rules == Names::windows;
  return dump_name_problem(name, windows);
}

}  // namespace api

}  // namespace hexloom

extern "C" {

int hexloom_decode(const char* text, size_t size, int data_lines_only,
                   hexloom_decoded* out) {
  *out = hexloom_decoded{};
  try {
    const hexloom::api::Decoded decoded =
        hexloom::api::decode({text, size}, data_lines_only != 0
                                               ? hexloom::api::Text::data_lines
                                               : hexloom::api::Text::whole_dump);
    out->bytes = hexloom::copy_out(decoded.bytes.data(), decoded.bytes.size());
    out->name = hexloom::copy_out(decoded.name.data(), decoded.name.size());
    if (out->bytes == nullptr || out->name == nullptr) {
      hexloom_decoded_free(out);
      return -1;
    }
    out->size = decoded.bytes.size();
    out->name_size = decoded.name.size();
    out->has_name = decoded.has_name ? 1 : 0;
    out->name_cut = decoded.name_cut ? 1 : 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

void hexloom_decoded_free(hexloom_decoded* decoded) {
  std::free(decoded->bytes);
  std::free(decoded->name);
  *decoded = hexloom_decoded{};
}

int hexloom_encode(const unsigned char* bytes, size_t size, const char* name,
                   size_t name_size, int crlf, char** text, size_t* text_size) {
  *text = nullptr;
  *text_size = 0;
  try {
    const std::string dump =
        hexloom::api::encode({bytes, size}, {name, name_size},
                             crlf != 0 ? hexloom::api::LineEnd::crlf : hexloom::api::LineEnd::lf);
    *text = hexloom::copy_out(dump.data(), dump.size());
    if (*text == nullptr) return -1;
    *text_size = dump.size();
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

void hexloom_free(void* memory) { std::free(memory); }

const char* hexloom_name_refusal(const char* name, size_t size, int windows_rules) {
  const hexloom::api::Names rules = windows_rules < 0    ? hexloom::api::Names::this_system
                                    : windows_rules == 0 ? hexloom::api::Names::posix
                                                         : hexloom::api::Names::windows;
  const std::string_view refusal = hexloom::api::name_refusal({name, size}, rules);
  // Each phrase is a string literal, so it ends in a NUL.
  return refusal.empty() ? nullptr : refusal.data();
}

}  // extern "C"
