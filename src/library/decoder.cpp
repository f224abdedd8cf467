// The decoder fed in pieces: api::Decoder over the reader the program runs.
#include <memory>

#include "convert/byte_writer.h"
#include "library/api_internal.h"
#include "read/dump_reader.h"

namespace hexloom::api {

// The one reader of dumps, fed each piece as it comes: it holds the line
// left open for the next.  A sink that throws ends the decoder for good,
// since ended is set while a call runs.
struct Decoder::State {
  explicit State(Text what)
      : reader(what == Text::data_lines ? DumpText::data_lines : DumpText::whole,
               best_kernel_set()) {}

  void take_piece(std::string_view text, ByteSink& sink) {
    with_sink(sink, [&] {
      reader.feed(text, Slack::none, &writer);
      return reader.ended();
    });
  }
  void flush_to(ByteSink& sink) {
    with_sink(sink, [&] {
      reader.flush(writer);
      return false;
    });
  }
  void finish_to(ByteSink& sink) {
    Running::refuse_within(running);
    // Where a sink threw, the name is still settled.
    if (ended) settle_header();
    with_sink(sink, [&] {
      reader.finish(writer);
      return true;
    });
  }

  // Runs a step with its bytes going to sink; ended after it if it says so.
  template <class Step>
  void with_sink(ByteSink& sink, Step step) {
    Running::refuse_within(running);
    if (ended) return;
    const Running call(running);
    ended = true;
    out.to = &sink;
    const bool done = step();
    writer.flush();
    if (reader.header_settled()) settle_header();
    ended = done;
  }

  void settle_header() {
    if (settled) return;
    settled = true;
    settle(decoded, reader.name(), reader.header_result() == 1);
  }

  DumpReader reader;
  // The sink of the call under way.
  ForwardSink out;
  ByteWriter writer{out};
  bool ended = false;  // a Ctrl-Z has come, or finish(), or a sink threw
  bool running = false;
  bool settled = false;
  Decoded decoded;  // its name, once settled
};

Decoder::Decoder(Text what) : state_(std::make_unique<State>(what)) {}
Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

void Decoder::feed(std::string_view piece, Sink& out) {
  ToSink sink(out);
  state_->take_piece(piece, sink);
}

void Decoder::flush(Sink& out) {
  ToSink sink(out);
  state_->flush_to(sink);
}

void Decoder::finish(Sink& out) {
  ToSink sink(out);
  state_->finish_to(sink);
}

void Decoder::feed(std::string_view piece, std::vector<std::uint8_t>& out) {
  AppendSink sink(out);
  state_->take_piece(piece, sink);
}

void Decoder::flush(std::vector<std::uint8_t>& out) {
  AppendSink sink(out);
  state_->flush_to(sink);
}

void Decoder::finish(std::vector<std::uint8_t>& out) {
  AppendSink sink(out);
  state_->finish_to(sink);
}

bool Decoder::has_name() const { return state_->decoded.has_name; }
const std::string& Decoder::name() const { return state_->decoded.name; }
bool Decoder::name_cut() const { return state_->decoded.name_cut; }

// It changes the decoder, through the pointer to its state.
// cppcheck-suppress constParameter
void DecoderAccess::use_kernels(Decoder& decoder, const KernelSet& kernels) {
  decoder.state_->reader.use_kernels(kernels);
}

}  // namespace hexloom::api
