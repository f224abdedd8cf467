// The library's calls on whole texts: decode, encode, check and the rule of
// names, over the decoder and the encoder the programs use.
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "check/check.h"
#include "encode/hex_dump.h"
#include "library/api_internal.h"
#include "read/dump_reader.h"
#include "repair/repair.h"

namespace hexloom::api {

Sink::~Sink() = default;

UsageError::UsageError(Kind kind)
    : std::logic_error(kind == Kind::reentered
                           ? "hexloom: a call from inside its own sink"
                       : kind == Kind::finished
                           ? "hexloom: a call after the checker's finish()"
                           : "hexloom: the bytes are not the size the encoder was given"),
      kind_(kind) {}
UsageError::~UsageError() = default;

namespace {

// Decodes a whole text held in memory, in place.
Decoded decode_whole(std::string_view text, Text what, ByteSink& out,
                     const KernelSet& kernels) {
  Decoded decoded;
  DumpReader reader(what == Text::whole_dump ? DumpText::whole : DumpText::data_lines,
                    kernels);
  ByteWriter writer(out);
  reader.feed(text, Slack::none, &writer);
  reader.finish(writer);
  writer.flush();
  settle(decoded, reader.name(), reader.header_result() == 1);
  return decoded;
}

}  // namespace

Decoded decode(std::string_view text, Text what) {
  return decode_with(text, what, best_kernel_set());
}

Decoded decode(std::string_view text, Sink& out, Text what) {
  return decode_with(text, what, out, best_kernel_set());
}

Decoded decode_with(std::string_view text, Text what, Sink& out,
                    const KernelSet& kernels) {
  ToSink sink(out);
  return decode_whole(text, what, sink, kernels);
}

Decoded decode_with(std::string_view text, Text what, const KernelSet& kernels) {
  std::vector<std::uint8_t> bytes;
  // Room for the bytes of most dumps, in address space only until written.
  bytes.reserve(text.size() / 2);
  AppendSink sink(bytes);
  Decoded decoded = decode_whole(text, what, sink, kernels);
  decoded.bytes = std::move(bytes);
  return decoded;
}

namespace {

hexloom::LineEnd line_end_of(LineEnd end) {
  return end == LineEnd::crlf ? hexloom::LineEnd::crlf : hexloom::LineEnd::lf;
}

}  // namespace

std::size_t encoded_size(std::size_t count, std::string_view name, LineEnd end) {
  // Under 3.2 bytes of text a byte: a count beyond a quarter of 64 bits
  // has no size a size_t could hold, and the sum below cannot wrap.
  if (static_cast<std::uint64_t>(count) > std::numeric_limits<std::uint64_t>::max() / 4)
    return std::numeric_limits<std::size_t>::max();
  const hexloom::LineEnd line_end = line_end_of(end);
  const std::uint64_t size =
      dump_header(name, static_cast<long long>(count), line_end).size() +
      data_lines_size(count, line_end) + dump_trailer(count, 0, line_end).size();
  return size > std::numeric_limits<std::size_t>::max()
             ? std::numeric_limits<std::size_t>::max()
             : static_cast<std::size_t>(size);
}

std::string encode(std::span<const std::uint8_t> bytes, std::string_view name,
                   LineEnd end) {
  struct Append : Sink {
    explicit Append(std::string& to) : text(to) {}
    void take(std::span<const std::uint8_t> run) override {
      text.append(reinterpret_cast<const char*>(run.data()), run.size());
    }
    std::string& text;
  };
  std::string text;
  // Its whole size at once: the text is written once, never moved.  A size
  // no size_t holds is more than a string can.
  const std::size_t size = encoded_size(bytes.size(), name, end);
  if (size == std::numeric_limits<std::size_t>::max())
    throw std::length_error("hexloom: the dump is larger than a string holds");
  text.reserve(size);
  Append sink(text);
  Encoder encoder(name, end, bytes.size());
  encoder.feed(bytes, sink);
  encoder.finish(sink);
  return text;
}

struct Encoder::State {
  State(std::string_view name, hexloom::LineEnd line_end,
        std::optional<std::uint64_t> size)
      : header(dump_header(name, size ? static_cast<long long>(*size) : -1, line_end)),
        end(line_end),
        size(size) {}

  // Runs a step with its text going to out, the header first.
  // After the finish, or a sink that threw, nothing more is written.
  // Bytes that the size given cannot take are refused before any is.
  template <class Step>
  void with_sink(Sink& out, Step step, bool finishes, std::uint64_t more) {
    Running::refuse_within(running);
    if (ended) return;
    if (size && (finishes ? writer.bytes() != *size : more > *size - writer.bytes()))
      throw UsageError(UsageError::Kind::size_mismatch);
    const Running call(running);
    ended = true;
    ToSink sink(out);
    to.to = &sink;
    if (!started) {
      started = true;
      sink.write(header.data(), header.size());
    }
    step();
    to.to = nullptr;
    ended = finishes;
  }

  std::string header;
  hexloom::LineEnd end;
  std::optional<std::uint64_t> size;
  bool started = false;
  bool ended = false;
  bool running = false;
  ForwardSink to;
  DataLineEncoder writer{to, end};
};

Encoder::Encoder(std::string_view name, LineEnd end, std::optional<std::uint64_t> size)
    : state_(std::make_unique<State>(name, line_end_of(end), size)) {}
Encoder::~Encoder() = default;
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&&) noexcept = default;

void Encoder::feed(std::span<const std::uint8_t> bytes, Sink& out) {
  state_->with_sink(
      out, [&] { state_->writer.take(bytes.data(), bytes.size()); }, false, bytes.size());
}

void Encoder::finish(Sink& out) {
  state_->with_sink(
      out,
      [&] {
        state_->writer.finish();
        const std::string trailer =
            dump_trailer(state_->writer.bytes(), state_->writer.crc(), state_->end);
        state_->to.write(trailer.data(), trailer.size());
      },
      true, 0);
}

namespace {

// The caller's memory, as long as it lasts.
class SpanSink : public ByteSink {
 public:
  explicit SpanSink(std::span<std::uint8_t> out) : out_(out) {}
  bool write(const char* data, std::size_t size) override {
    if (size > out_.size() - used) {
      failed = true;
      return false;
    }
    if (size > 0) std::memcpy(out_.data() + used, data, size);
    used += size;
    return true;
  }
  std::size_t used = 0;
  bool failed = false;

 private:
  std::span<std::uint8_t> out_;
};

}  // namespace

DecodedInto decode_into(std::string_view text, std::span<std::uint8_t> out, Text what) {
  DecodedInto result;
  SpanSink sink(out);
  const Decoded decoded = decode_whole(text, what, sink, best_kernel_set());
  if (decoded.has_name) {
    result.has_name = true;
    result.name_size = decoded.name.size();
    std::memcpy(result.name, decoded.name.data(), result.name_size);
    result.name_cut = decoded.name_cut;
  }
  result.fits = !sink.failed;
  result.size = sink.used;
  return result;
}

CheckReport check(std::string_view text) {
  MemoryText source(text);
  return check_dump(source, best_kernel_set()).report;
}

struct Checker::State {
  CheckRun run{best_kernel_set()};
  bool finished = false;
  void open() const {
    if (finished) throw UsageError(UsageError::Kind::finished);
  }
};

Checker::Checker() : state_(std::make_unique<State>()) {}
Checker::~Checker() = default;
Checker::Checker(Checker&&) noexcept = default;
Checker& Checker::operator=(Checker&&) noexcept = default;

void Checker::feed(std::string_view piece) {
  state_->open();
  // The caller's piece: nothing past it may be read.
  state_->run.feed(piece, Slack::none);
}

CheckReport Checker::finish() {
  state_->open();
  state_->finished = true;
  return state_->run.finish();
}

std::string_view name_refusal(std::string_view name, Names rules) {
  const bool windows =
      rules == Names::this_system ? kWindowsNames : rules == Names::windows;
  return dump_name_problem(name, windows);
}

namespace {

class TextToString : public Sink {
 public:
  explicit TextToString(std::string& text) : text_(text) {}
  void take(std::span<const std::uint8_t> bytes) override {
    text_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

 private:
  std::string& text_;
};

}  // namespace

RepairReport repair(std::string_view text, Sink& out, const RepairOptions& options) {
  hexloom::RepairOptions how;
  how.name = options.name;
  how.order = options.order == RepairOptions::WordOrder::native ? WordOrder::native
              : options.order == RepairOptions::WordOrder::little ? WordOrder::little
                                                                  : WordOrder::big;
  how.order_given = options.order != RepairOptions::WordOrder::native;
  how.end = options.end == LineEnd::crlf ? hexloom::LineEnd::crlf : hexloom::LineEnd::lf;
  ToSink sink(out);  // the dump's text, a block at a time
  RepairRun run(how, sink);
  // In pieces, as a program reads them: the run holds no more of the text.
  constexpr std::size_t kPiece = 256 * 1024;
  for (std::size_t at = 0; at < text.size(); at += kPiece)
    run.feed(text.substr(at, kPiece));
  return run.finish();
}

Repaired repair(std::string_view text, const RepairOptions& options) {
  Repaired repaired;
  TextToString out(repaired.dump);
  repaired.report = repair(text, out, options);
  return repaired;
}

}  // namespace hexloom::api

