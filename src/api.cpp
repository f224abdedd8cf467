// The library's public calls, over the decoder and the encoder the programs
// use.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "api_internal.h"
#include "convert/convert.h"
#include "convert/kernels.h"
#include "dump_reader.h"
#include "dump/hex_dump.h"
#include "dump_input.h"
#include "hexloom/hexloom.h"
#include "hexloom/hexloom.hpp"
#include "names.h"
#include "platform.h"

namespace hexloom {

namespace {

// Text in memory, lent in place.  The caller's text has no slack after it,
// so its last ByteSource::kLendSlack bytes are read instead; the decoder's
// own buffer keeps that slack, and is lent whole.
class MemoryText : public ByteSource {
 public:
  enum class Slack { none, follows };
  MemoryText(std::string_view text, Slack slack)
      : text_(text), unlent_(slack == Slack::follows ? 0 : kLendSlack) {}

  long lend(const char*& data) override {
    const std::size_t left = text_.size() - at_;
    if (left <= unlent_) return left == 0 ? 0 : kCannotLend;
    const std::size_t count = std::min(left - unlent_, kMostAtOnce);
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
  std::size_t unlent_;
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

namespace {

// Decodes what source holds, with the header first until it is settled.
void decode_from(ByteSource& source, Decoded& header, bool& header_settled,
                 std::vector<std::uint8_t>& out, const KernelSet& kernels = best_kernel_set()) {
  DumpReader reader(source, kernels);
  if (!header_settled) {
    NameBuffer scanned;
    header.has_name = reader.read_header(scanned);
    header.name.assign(scanned.text());
    header.name_cut = scanned.too_long();
    reader.skip_header_lines();
    header_settled = true;
  }
  AppendSink sink(out);
  reader.read_data(sink);
}

}  // namespace

struct Decoder::State {
  explicit State(Text text) : what(text), header_settled(text == Text::data_lines) {}

  // Decodes the first size bytes of the text.
  void decode(std::size_t size, std::vector<std::uint8_t>& out) {
    MemoryText source({text.data(), size}, MemoryText::Slack::follows);
    decode_from(source, header, header_settled, out);
  }

  // Whether the header and its two lines end before the text does, so that
  // no text still to come could change them.
  bool header_ends() {
    MemoryText source({text.data(), size}, MemoryText::Slack::follows);
    DumpReader reader(source, best_kernel_set());
    NameBuffer scanned;
    reader.read_header(scanned);
    reader.skip_header_lines();
    return !reader.input().buffered().empty();
  }

  void append(std::string_view piece) {
    text.resize(size + piece.size() + ByteSource::kLendSlack);
    if (!piece.empty()) std::memcpy(text.data() + size, piece.data(), piece.size());
    std::memset(text.data() + size + piece.size(), 0, ByteSource::kLendSlack);
    size += piece.size();
  }

  Text what;
  // The text not yet decoded: the header until it is settled, then the
  // line not yet ended; kLendSlack bytes follow it.
  std::vector<char> text = std::vector<char>(ByteSource::kLendSlack);
  std::size_t size = 0;
  bool header_settled;
  bool ended = false;    // a Ctrl-Z has come
  bool finished = false;
  Decoded header;        // its name, once settled
};

Decoder::Decoder(Text what) : state_(std::make_unique<State>(what)) {}
Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

void Decoder::feed(std::string_view piece, std::vector<std::uint8_t>& out) {
  State& s = *state_;
  if (s.ended || s.finished) return;
  if (const std::size_t ctrl_z = piece.find('\x1a'); ctrl_z != std::string_view::npos) {
    piece = piece.substr(0, ctrl_z);
    s.ended = true;
  }
  const std::size_t before = s.size;
  s.append(piece);
  if (!s.header_settled && !s.header_ends()) return;
  // Before the new piece the text holds no line end once the header is
  // settled, so the last one is in the piece, if anywhere; while the header
  // was not, the whole text is searched.
  const std::size_t from = s.header_settled ? before : 0;
  const std::string_view searched(s.text.data() + from, s.size - from);
  const std::size_t newline = searched.rfind('\n');
  if (newline == std::string_view::npos) return;
  const std::size_t lines = from + newline + 1;
  s.decode(lines, out);
  std::memmove(s.text.data(), s.text.data() + lines, s.size - lines + ByteSource::kLendSlack);
  s.size -= lines;
}

void Decoder::finish(std::vector<std::uint8_t>& out) {
  State& s = *state_;
  if (s.finished) return;
  s.finished = true;
  if (s.size > 0 || !s.header_settled) s.decode(s.size, out);
  s.size = 0;
}

bool Decoder::has_name() const { return state_->header.has_name; }
const std::string& Decoder::name() const { return state_->header.name; }
bool Decoder::name_cut() const { return state_->header.name_cut; }

// In place, not through a Decoder, which would copy the text; the tests
// hold the two to the same bytes.
Decoded decode(std::string_view text, Text what) {
  return decode_with(text, what, best_kernel_set());
}

Decoded decode_with(std::string_view text, Text what, const KernelSet& kernels) {
  Decoded decoded;
  // Room for the bytes of most dumps, in address space only until written.
  decoded.bytes.reserve(text.size() / 2);
  bool header_settled = what == Text::data_lines;
  MemoryText source(text, MemoryText::Slack::none);
  decode_from(source, decoded, header_settled, decoded.bytes, kernels);
  return decoded;
}

std::string encode(std::span<const std::uint8_t> bytes, std::string_view name, LineEnd end) {
  const hexloom::LineEnd line_end =
      end == LineEnd::crlf ? hexloom::LineEnd::crlf : hexloom::LineEnd::lf;
  std::string text = dump_header(name, static_cast<long long>(bytes.size()), line_end);
  MemoryText source({reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                    MemoryText::Slack::none);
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

struct hexloom_decoder {
  explicit hexloom_decoder(hexloom::api::Text what) : decoder(what) {}
  hexloom::api::Decoder decoder;
  std::vector<std::uint8_t> bytes;
};

namespace {

// Runs a step of the decoder and hands its bytes out.
template <class Step>
int hand_out(hexloom_decoder* decoder, unsigned char** bytes, size_t* count, Step step) {
  *bytes = nullptr;
  *count = 0;
  try {
    decoder->bytes.clear();
    step(decoder->bytes);
    *bytes = hexloom::copy_out(decoder->bytes.data(), decoder->bytes.size());
    if (*bytes == nullptr) return -1;
    *count = decoder->bytes.size();
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

extern "C" {

hexloom_decoder* hexloom_decoder_new(int data_lines_only) {
  try {
    return new hexloom_decoder(data_lines_only != 0 ? hexloom::api::Text::data_lines
                                                    : hexloom::api::Text::whole_dump);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}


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

int hexloom_decoder_feed(hexloom_decoder* decoder, const char* piece, size_t size,
                         unsigned char** bytes, size_t* count) {
  return hand_out(decoder, bytes, count, [&](std::vector<std::uint8_t>& out) {
    decoder->decoder.feed({piece, size}, out);
  });
}

int hexloom_decoder_finish(hexloom_decoder* decoder, unsigned char** bytes, size_t* count) {
  return hand_out(decoder, bytes, count,
                  [&](std::vector<std::uint8_t>& out) { decoder->decoder.finish(out); });
}

const char* hexloom_decoder_name(const hexloom_decoder* decoder, int* has_name,
                                 int* name_cut) {
  if (has_name != nullptr) *has_name = decoder->decoder.has_name() ? 1 : 0;
  if (name_cut != nullptr) *name_cut = decoder->decoder.name_cut() ? 1 : 0;
  return decoder->decoder.name().c_str();
}

void hexloom_decoder_free(hexloom_decoder* decoder) { delete decoder; }

const char* hexloom_name_refusal(const char* name, size_t size, int windows_rules) {
  const hexloom::api::Names rules = windows_rules < 0    ? hexloom::api::Names::this_system
                                    : windows_rules == 0 ? hexloom::api::Names::posix
                                                         : hexloom::api::Names::windows;
  const std::string_view refusal = hexloom::api::name_refusal({name, size}, rules);
  // Each phrase is a string literal, so it ends in a NUL.
  return refusal.empty() ? nullptr : refusal.data();
}

}  // extern "C"
