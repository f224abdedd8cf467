// hexloom as a library: the exact decoder of the hexadecimal dumps the
// hexloom program reads, the encoder of the dumps hexloom-dump writes, and
// the rule of the names in them.  Nothing here opens a file.  No text is
// refused, and no call throws but std::bad_alloc (std::length_error for a
// dump larger than a std::string holds) and UsageError, for a call its
// caller got wrong: every text decodes to the bytes the program writes for
// it when it takes its name.
#pragma once

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error \
    "hexloom.hpp needs C++20 (std::span): compile with -std=c++20, or link hexloom::hexloom, which asks for it"
#endif

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hexloom/check_report.hpp"
#include "hexloom/hexloom.h"
#include "hexloom/repair_report.hpp"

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

// What a Decoder or an Encoder refuses of its caller, having done nothing
// of the call: a call to it made from inside its own sink (reentered), or,
// for an Encoder given a size, bytes beyond it, or a finish short of it
// (size_mismatch).
class HEXLOOM_API UsageError : public std::logic_error {
 public:
  enum class Kind {
    reentered,      // a call from inside its own sink
    size_mismatch,  // an encoder's bytes not the size it was given
    finished,       // a checker's call after its finish()
  };
  explicit UsageError(Kind kind);
  ~UsageError() override;
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

// Where decoded bytes go, a run at a time, in order.  An exception that
// take() throws comes through the call that decoded them, and the decoder
// takes nothing more.  take() may not call its own decoder or encoder
// (UsageError), nor destroy it.
class HEXLOOM_API Sink {
 public:
  virtual ~Sink();
  virtual void take(std::span<const std::uint8_t> bytes) = 0;
};

// Decodes a text fed in pieces of any size, with the fastest kernels this
// CPU runs, as the program does.  The pieces split the text anywhere; the
// bytes are those of the whole text at once.  Pieces under 16 KiB are
// gathered to 64 KiB of text and larger ones read in place, so that each
// pass of the kernels is long: the bytes of a line come out once a pass has
// taken it, at flush() or at finish() at the latest.  Memory stays small whatever the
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
  // What the tests use to run each kernel set.
  friend struct DecoderAccess;
  struct State;
  std::unique_ptr<State> state_;
};

// The whole of a text held in memory, decoded in place: the bytes and name
// a Decoder gives for it.
HEXLOOM_API Decoded decode(std::string_view text, Text what = Text::whole_dump);
// The same with the bytes given to out, in small constant memory; the
// result holds the name and no bytes.
HEXLOOM_API Decoded decode(std::string_view text, Sink& out,
                           Text what = Text::whole_dump);

// The most bytes a text of size bytes can give, whatever it holds: every
// number takes a digit, and all but the last a blank, a sign or a line end
// after it (a run too long for a number splits every nine digits).  A text
// of "1" and line ends, as many as there are, gives just that.
constexpr std::size_t decoded_bound(std::size_t size) { return size / 2 + size % 2; }

// What decode_into() gives: the bytes written and the header's name, held
// in the result itself.
struct DecodedInto {
  std::size_t size = 0;
  // The bytes fitted; a buffer of decoded_bound(text.size()) always holds them.
  bool fits = true;
  bool has_name = false;
  bool name_cut = false;
  char name[80] = {};  // NUL-terminated, its first 79 bytes
  std::size_t name_size = 0;
};

// Decodes a whole text into the caller's memory, with no allocation but
// the decoder's few kilobytes, whatever the text: the bytes go to out, as
// far as they fit.
HEXLOOM_API DecodedInto decode_into(std::string_view text, std::span<std::uint8_t> out,
                                    Text what = Text::whole_dump);

enum class LineEnd { lf, crlf };

// The dump hexloom-dump writes of bytes under name: "Filename:NAME", "Dump of
// NAME (N bytes)", a blank line, then sixteen two-digit numbers a line.  The
// name is written as given: check it with name_refusal() first.
// The exact size of encode()'s dump of count bytes under name; SIZE_MAX
// where that is more than a size_t holds.
HEXLOOM_API std::size_t encoded_size(std::size_t count, std::string_view name,
                                     LineEnd end = LineEnd::lf);

HEXLOOM_API std::string encode(std::span<const std::uint8_t> bytes, std::string_view name,
                               LineEnd end = LineEnd::lf);

// Checks a whole dump as hexloom would decode it, through the same decoder,
// in constant memory beside the text.
HEXLOOM_API CheckReport check(std::string_view text);

// A whole dump checked from pieces of any size as they come, in constant
// memory: finish() gives what check() gives of the text they make.  A call
// after finish() throws UsageError.
class HEXLOOM_API Checker {
 public:
  Checker();
  ~Checker();
  Checker(Checker&&) noexcept;
  Checker& operator=(Checker&&) noexcept;

  void feed(std::string_view piece);
  CheckReport finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// hexloom-dump's dump of bytes that come in pieces, as large a file as
// they make, in constant memory: the header at the first call (with the
// count where size is given, which the bytes must then make: a feed past
// it, or a finish short of it, throws UsageError and writes nothing), the
// data lines as the bytes come, to out, and the last line at finish(),
// after which it writes nothing more (nor after a sink that threw).  The
// name is written as given, as encode() writes it.
class HEXLOOM_API Encoder {
 public:
  explicit Encoder(std::string_view name, LineEnd end = LineEnd::lf,
                   std::optional<std::uint64_t> size = std::nullopt);
  ~Encoder();
  Encoder(Encoder&&) noexcept;
  Encoder& operator=(Encoder&&) noexcept;

  void feed(std::span<const std::uint8_t> bytes, Sink& out);
  void finish(Sink& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// How repair() reads a text: the name to write the dump under (else the
// one the text gives), and the byte order of numbers wider than a byte (od
// -tx2, hexdump), the machine's own unless said.
struct RepairOptions {
  std::string name;
  enum class WordOrder { native, little, big };
  WordOrder order = WordOrder::native;
  LineEnd end = LineEnd::lf;
};

// A text in hexloom-dump's form or another tool's (od, hexdump, xxd, bare
// hex, a C array, gdb's x/xb, Format-Hex, a debugger's db), with what mail,
// chat and editors do to a text undone, read back into its bytes: the dump
// hexloom-dump writes of them, to out a piece at a time, in constant
// memory; and what was recognised, undone and proven.  Nothing is written
// where the report has no name (none given, none in the text).
HEXLOOM_API RepairReport repair(std::string_view text, Sink& out,
                                const RepairOptions& options = {});
struct Repaired {
  std::string dump;
  RepairReport report;
};
HEXLOOM_API Repaired repair(std::string_view text, const RepairOptions& options = {});

// Whose rules of names: POSIX systems', Windows', or this system's.
enum class Names { posix, windows, this_system };

// Why the program refuses name when a dump's header gives it, as a phrase
// ("a dump name cannot have a .. component"); empty when it takes it.  The
// same rule hexloom-dump applies to the names it writes.
HEXLOOM_API std::string_view name_refusal(std::string_view name,
                                          Names rules = Names::this_system);

}  // namespace hexloom::api
