// The C calls (hexloom.h), over the C++ ones.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "hexloom/hexloom.h"
#include "library/api_internal.h"

namespace {

class CSink : public hexloom::api::Sink {
 public:
  CSink(hexloom_sink sink, void* context) : sink_(sink), context_(context) {}
  void take(std::span<const std::uint8_t> bytes) override {
    sink_(context_, bytes.data(), bytes.size());
  }

 private:
  hexloom_sink sink_;
  void* context_;
};

}  // namespace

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

// Runs a step of the decoder with its bytes given to sink.
template <class Step>
int give_out(hexloom_sink sink, void* context, Step step) {
  try {
    CSink out(sink, context);
    step(out);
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
    const hexloom::api::Decoded decoded = hexloom::api::decode(
        {text, size}, data_lines_only != 0 ? hexloom::api::Text::data_lines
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
    const std::string dump = hexloom::api::encode(
        {bytes, size}, {name, name_size},
        crlf != 0 ? hexloom::api::LineEnd::crlf : hexloom::api::LineEnd::lf);
    *text = hexloom::copy_out(dump.data(), dump.size());
    if (*text == nullptr) return -1;
    *text_size = dump.size();
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

static_assert(std::size(hexloom_check_report{}.spans) ==
              hexloom::api::CheckReport::kMaxSpans);

int hexloom_check(const char* text, size_t size, hexloom_check_report* report) {
  *report = hexloom_check_report{};
  try {
    const hexloom::api::CheckReport got = hexloom::api::check({text, size});
    const auto cut_copy = [](std::string_view from, char* to, std::size_t room) {
      const std::size_t size = std::min(from.size(), room - 1);
      if (size > 0) std::memcpy(to, from.data(), size);
      to[size] = '\0';
    };
    report->header = static_cast<int>(got.header);
    cut_copy(got.name, report->name, sizeof report->name);
    report->name_cut = got.name_cut ? 1 : 0;
    // The phrases are static text, ended by a NUL.
    report->name_refusal = got.name_refusal.empty() ? nullptr : got.name_refusal.data();
    for (int i = 0; i < 2; ++i) {
      cut_copy(got.skipped[i], report->skipped[i], sizeof report->skipped[i]);
      report->skipped_line[i] = got.skipped_line[i];
    }
    report->bytes = got.bytes;
    report->crc32 = got.crc32;
    report->has_declared_bytes = got.has_declared_bytes ? 1 : 0;
    report->declared_bytes = got.declared_bytes;
    report->has_declared_crc32 = got.has_declared_crc32 ? 1 : 0;
    report->declared_crc32 = got.declared_crc32;
    report->malformed_declaration_line = got.malformed_declaration_line;
    report->span_count = std::min(got.spans.size(), std::size(report->spans));
    for (std::size_t i = 0; i < report->span_count; ++i) {
      const auto& span = got.spans[i];
      report->spans[i] = {span.first_line, span.last_line, span.column,
                          static_cast<int>(span.what), span.character};
    }
    report->lines_with_ignored_text = got.lines_with_ignored_text;
    report->data_lines = got.data_lines;
    for (const auto form : got.forms) report->forms |= 1u << static_cast<unsigned>(form);
    report->verdict = static_cast<int>(got.verdict);
    report->status = got.status();
    return 0;
  } catch (const std::bad_alloc&) {
    *report = hexloom_check_report{};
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

int hexloom_decoder_feed_to(hexloom_decoder* decoder, const char* piece, size_t size,
                            hexloom_sink sink, void* context) {
  return give_out(sink, context, [&](hexloom::api::Sink& out) {
    decoder->decoder.feed({piece, size}, out);
  });
}

int hexloom_decoder_flush_to(hexloom_decoder* decoder, hexloom_sink sink, void* context) {
  return give_out(sink, context,
                  [&](hexloom::api::Sink& out) { decoder->decoder.flush(out); });
}

int hexloom_decoder_finish_to(hexloom_decoder* decoder, hexloom_sink sink,
                              void* context) {
  return give_out(sink, context,
                  [&](hexloom::api::Sink& out) { decoder->decoder.finish(out); });
}

int hexloom_decoder_flush(hexloom_decoder* decoder, unsigned char** bytes,
                          size_t* count) {
  return hand_out(decoder, bytes, count,
                  [&](std::vector<std::uint8_t>& out) { decoder->decoder.flush(out); });
}

int hexloom_decoder_finish(hexloom_decoder* decoder, unsigned char** bytes,
                           size_t* count) {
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
  const hexloom::api::Names rules = windows_rules < 0 ? hexloom::api::Names::this_system
                                    : windows_rules == 0 ? hexloom::api::Names::posix
                                                         : hexloom::api::Names::windows;
  const std::string_view refusal = hexloom::api::name_refusal({name, size}, rules);
  // Each phrase is a string literal, so it ends in a NUL.
  return refusal.empty() ? nullptr : refusal.data();
}

}  // extern "C"
