// The decoder fed in pieces: api::Decoder over the program's input layer.
#include <cstring>
#include <memory>

#include "convert/byte_writer.h"
#include "convert/convert.h"
#include "dump_input.h"
#include "library/api_internal.h"
#include "line_scanner.h"

namespace hexloom::api {

// Text comes in pieces, each read through the program's input layer, which
// drops its CRs, ends it at a Ctrl-Z and skips lines: the header is taken a
// character at a time and the two lines after it are skipped as they come.
// Data lines are gathered from small pieces to kHeld bytes, so that each
// pass of the kernels is long, and decoded in place from large ones, each
// pass through one input re-pointed at its text; the line left open waits
// for the next piece.  An open line that fills what is held goes through
// the scanner as it comes instead, which holds a line of any length in a
// few bytes and gives what the kernels give.
struct Decoder::State {
  static constexpr std::size_t kHeld = 64 * 1024;

  explicit State(Text what)
      : header_scanned(what == Text::data_lines),
        lines_to_skip(what == Text::data_lines ? 0 : 2) {}

  // Takes the piece that piece_input reads, to its end or a Ctrl-Z.
  void feed() {
    if (!header_scanned) {
      if (!take_header(piece_input, header)) return;
      settle_header();
    }
    while (lines_to_skip > 0) {
      const std::string_view block = piece_input.buffered();
      if (block.empty()) return;
      const std::size_t newline = block.find('\n');
      piece_input.take(newline == std::string_view::npos ? block.size() : newline + 1);
      if (newline != std::string_view::npos) --lines_to_skip;
    }
    for (std::string_view block; !(block = piece_input.buffered()).empty();) {
      piece_input.take(block.size());
      take_data(block);
    }
  }

  // Data lines, raw, without a Ctrl-Z.
  void take_data(std::string_view text) {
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
          run_pass(text.substr(0, lines), MemoryText::Slack::none);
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
  void take_piece(std::string_view text, ByteSink& sink) {
    with_sink(sink, [&] {
      piece.reset(text, MemoryText::Slack::unread);
      piece_input.restart();
      feed();
      if (!piece_input.ctrl_z()) return false;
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
    Running::refuse_within(running);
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
    Running::refuse_within(running);
    if (ended) return;
    const Running call(running);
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
    run_pass(text.substr(0, lines), MemoryText::Slack::follows);
    held_size -= lines;
    std::memmove(held.get(), held.get() + lines, held_size);
  }

  void scan_held() {
    scanner.reset();
    scanning = true;
    scan({held.get(), held_size});
    held_size = 0;
  }

  // Decodes whole lines through the pass input, re-pointed at them.
  void run_pass(std::string_view lines, MemoryText::Slack slack) {
    pass.reset(lines, slack);
    pass_input.restart();
    convert_data_lines(pass_input, writer, *kernels);
  }

  // Feeds part of the open line to the scanner, as the program's input
  // gives a line: without its carriage returns.
  void scan(std::string_view text) {
    pass.reset(text, MemoryText::Slack::unread);
    pass_input.restart();
    pass_input.fetch_line(
        [&](const char* data, std::size_t size) { scanner.feed(data, data + size); });
  }

  void end_scanned_line() {
    scanning = false;
    writer.put(scanner.finish());
  }

  // The piece being fed, read through the program's input layer; each pass
  // over whole lines, and the open line's text, through another, whose
  // block holds a caller's text's last bytes.
  MemoryText piece{{}, MemoryText::Slack::unread};
  DumpInput piece_input{piece, 1};
  MemoryText pass{{}, MemoryText::Slack::follows};
  DumpInput pass_input{pass, ByteSource::kLendSlack};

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
  bool running = false;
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
