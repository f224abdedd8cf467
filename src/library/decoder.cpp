// The decoder fed in pieces: api::Decoder over the program's input layer.
#include <cstring>
#include <memory>

#include "convert/byte_writer.h"
#include "dump_input.h"
#include "dump_reader.h"
#include "library/api_internal.h"
#include "line_scanner.h"

namespace hexloom::api {

namespace {

// Passes bytes on to the sink of the call under way.
class ForwardSink : public ByteSink {
 public:
  bool write(const char* data, std::size_t size) override {
    return to->write(data, size);
  }
  ByteSink* to = nullptr;
};

}  // namespace

// Text comes in pieces, so the header is taken a character at a time and
// the two lines after it are skipped by their line ends.  Data lines are
// gathered from small pieces to kHeld bytes, so that each pass of the
// kernels is long, and decoded in place from large ones; the line left open
// waits for the next piece.  An open line that fills what is held goes
// through the scanner as it comes instead, which holds a line of any length
// in a few bytes and gives what the kernels give.
struct Decoder::State {
  static constexpr std::size_t kHeld = 64 * 1024;

  explicit State(Text what)
      : header_scanned(what == Text::data_lines),
        lines_to_skip(what == Text::data_lines ? 0 : 2) {}

  void feed(std::string_view text) {
    if (!header_scanned) {
      std::size_t at = 0;
      for (; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c != '\r' && !header.take(c)) break;
      }
      if (!header.done()) return;
      text.remove_prefix(at);
      settle_header();
    }
    for (; lines_to_skip > 0; --lines_to_skip) {
      const std::size_t newline = text.find('\n');
      if (newline == std::string_view::npos) return;
      text.remove_prefix(newline + 1);
    }
    while (!text.empty()) {
      if (scanning) {
        const std::size_t newline = std::min(text.find('\n'), text.size());
        scan(text.substr(0, newline));
        if (newline == text.size()) return;
        end_scanned_line();
        text.remove_prefix(newline + 1);
      } else if (text.size() < kHeld) {
        const std::size_t part = std::min(kHeld - held_size, text.size());
        std::memcpy(held.get() + held_size, text.data(), part);
        held_size += part;
        text.remove_prefix(part);
        if (held_size == kHeld) decode_held(false);
      } else if (held_size > 0) {
        // Decodes the lines held, ends the open line, then goes on in place.
        decode_held(false);
        if (held_size == 0) continue;
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos || held_size + newline + 1 > kHeld) {
          scan_held();
        } else {
          std::memcpy(held.get() + held_size, text.data(), newline + 1);
          held_size += newline + 1;
          text.remove_prefix(newline + 1);
          decode_held(true);
        }
      } else {
        const std::size_t lines = text.rfind('\n') + 1;
        if (lines > 0) {
          // Only the unlent end of it is read into a block.
          MemoryText source(text.substr(0, lines), MemoryText::Slack::none);
          DumpReader(source, *kernels, ByteSource::kLendSlack).read_data(writer);
          text.remove_prefix(lines);
        }
        if (text.size() >= kHeld) {
          scanner.reset();
          scanning = true;
        }
      }
    }
  }

  void finish() {
    if (!header_scanned) settle_header();
    if (scanning) end_scanned_line();
    decode_held(true);
  }

  // The public calls, their bytes going to sink.  A piece's Ctrl-Z ends the
  // text; a sink that throws ends the decoder for good, since ended is set
  // while a call runs.
  void take_piece(std::string_view piece, ByteSink& sink) {
    with_sink(sink, [&] {
      const std::size_t ctrl_z = piece.find('\x1a');
      feed(piece.substr(0, ctrl_z));
      if (ctrl_z == std::string_view::npos) return false;
      finish();
      return true;
    });
  }
  void flush_to(ByteSink& sink) {
    with_sink(sink, [&] {
      if (header_scanned && lines_to_skip == 0) decode_held(false);
      return false;
    });
  }
  void finish_to(ByteSink& sink) {
    // Where a sink threw, the name is still settled.
    if (ended && !header_scanned) settle_header();
    with_sink(sink, [&] {
      finish();
      return true;
    });
  }

  // Runs a step with its bytes going to sink; ended after it if it says so.
  template <class Step>
  void with_sink(ByteSink& sink, Step step) {
    if (ended) return;
    ended = true;
    out.to = &sink;
    const bool done = step();
    writer.flush();
    ended = done;
  }

  void settle_header() {
    header_scanned = true;
    settle(decoded, name, header.result() == 1);
  }

  // Decodes the lines held, through the last line end, or all of them at
  // the end of the text; keeps the rest.  A whole hold with no line end in
  // it is the start of a long line, which goes to the scanner.
  void decode_held(bool all) {
    const std::string_view text(held.get(), held_size);
    const std::size_t lines = all ? held_size : text.rfind('\n') + 1;
    if (lines == 0) {
      if (held_size == kHeld) scan_held();
      return;
    }
    // The slack after the lines lets them be lent whole; the text after
    // them is read past end too, and never matters.
    MemoryText source(text.substr(0, lines), MemoryText::Slack::follows);
    DumpReader(source, *kernels, kNoBlock).read_data(writer);
    held_size -= lines;
    std::memmove(held.get(), held.get() + lines, held_size);
  }

  void scan_held() {
    scanner.reset();
    scanning = true;
    scan({held.get(), held_size});
    held_size = 0;
  }

  // Feeds text to the scanner without its carriage returns, as a line
  // through the program's input reaches it.
  void scan(std::string_view text) {
    while (!text.empty()) {
      const std::size_t cr = std::min(text.find('\r'), text.size());
      if (cr > 0) scanner.feed(text.data(), text.data() + cr);
      text.remove_prefix(std::min(cr + 1, text.size()));
    }
  }

  void end_scanned_line() {
    scanning = false;
    writer.put(scanner.finish());
  }

  // A source lent whole needs no block of its own.
  static constexpr std::size_t kNoBlock = 1;

  // The program's choice, unless the tests choose another.
  const KernelSet* kernels = &best_kernel_set();
  NameBuffer name;
  HeaderScanner header{name};
  bool header_scanned;
  int lines_to_skip;
  // Data lines and the open line, followed by room for
  // ByteSource::kLendSlack; zeroed once, so that what is read past the
  // text always holds values.
  std::unique_ptr<char[]> held = std::make_unique<char[]>(kHeld + ByteSource::kLendSlack);
  std::size_t held_size = 0;
  // The open line, once it is long, goes through it.
  LineScanner scanner;
  bool scanning = false;
  // The sink of the call under way.
  ForwardSink out;
  ByteWriter writer{out};
  bool ended = false;  // a Ctrl-Z has come, or finish(), or a sink threw
  Decoded decoded;     // its name, once settled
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
  decoder.state_->kernels = &kernels;
}

}  // namespace hexloom::api
