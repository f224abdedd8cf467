// hexloom as a library: the exact decoder of the hexadecimal dumps the
// hexloom program reads, the encoder of the dumps hexloom-dump writes, and
// the rule of the names in them.  Nothing here opens a file.  No text is
// refused and no call throws but std::bad_alloc: every text decodes to the
// bytes the program writes for it when it takes its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hexloom/hexloom.h"

namespace hexloom::api {

// A whole dump (the header line, two lines thrown away, the data lines), or
// data lines only.
enum class Text { whole_dump, data_lines };

struct Decoded {
  std::vector<std::uint8_t> bytes;
  // The name the header gives, as the program scans it: its first 79 bytes.
  std::string name;
  bool has_name = false;
  // The header's name was longer than 79 bytes, which the program refuses.
  bool name_cut = false;
};

// Where decoded bytes go, a run at a time, in order.  An exception that
// take() throws comes through the call that decoded them, and the decoder
// takes nothing more.
class HEXLOOM_API Sink {
 public:
  virtual ~Sink();
  virtual void take(std::span<const std::uint8_t> bytes) = 0;
};

// Decodes a text fed in pieces of any size, with the fastest kernels this
// CPU runs, as the program does.  The pieces split the text anywhere; the
// bytes are those of the whole text at once.  Small pieces are gathered to
// 64 KiB of text and large ones read in place, so that each pass of the
// kernels is long: the bytes of a line come out once a pass has taken it,
// at flush() or at finish() at the latest.  Memory stays small whatever the
// text, its lines or its pieces (about 200 KiB).  A decoder moved from takes
// only assignment and destruction.
class HEXLOOM_API Decoder {
 public:
  explicit Decoder(Text what = Text::whole_dump);
  ~Decoder();
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;

  // Takes the next piece, and gives out the bytes of the lines decoded.
  // After a Ctrl-Z, which ends the text, pieces change nothing.
  void feed(std::string_view piece, Sink& out);
  // Gives out the bytes of every line ended so far.
  void flush(Sink& out);
  // The text has ended: gives out the bytes of what is left.  The decoder
  // then takes no more.
  void finish(Sink& out);
  // The same, appending the bytes to out.
  void feed(std::string_view piece, std::vector<std::uint8_t>& out);
  void flush(std::vector<std::uint8_t>& out);
  void finish(std::vector<std::uint8_t>& out);

  // The header's name, once the header is settled (at finish() at the
  // latest); as Decoded has it.
  bool has_name() const;
  const std::string& name() const;
  bool name_cut() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole of a text held in memory, decoded in place: the bytes and name
// a Decoder gives for it.
HEXLOOM_API Decoded decode(std::string_view text, Text what = Text::whole_dump);
// The same with the bytes given to out, in small constant memory; the
// result holds the name and no bytes.
HEXLOOM_API Decoded decode(std::string_view text, Sink& out, Text what = Text::whole_dump);

enum class LineEnd { lf, crlf };

// The dump hexloom-dump writes of bytes under name: "Filename:NAME", "Dump of
// NAME (N bytes)", a blank line, then sixteen two-digit numbers a line.  The
// name is written as given: check it with name_refusal() first.
HEXLOOM_API std::string encode(std::span<const std::uint8_t> bytes, std::string_view name,
                               LineEnd end = LineEnd::lf);

// Whose rules of names: POSIX systems', Windows', or this system's.
enum class Names { posix, windows, this_system };

// Why the program refuses name when a dump's header gives it, as a phrase
// ("a dump name cannot have a .. component"); empty when it takes it.  The
// same rule hexloom-dump applies to the names it writes.
HEXLOOM_API std::string_view name_refusal(std::string_view name, Names rules = Names::this_system);

}  // namespace hexloom::api
