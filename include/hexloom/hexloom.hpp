// hexloom as a library: the exact decoder of the hexadecimal dumps the
// hexloom program reads, the encoder of the dumps hexloom-dump writes, and
// the rule of the names in them.  Nothing here opens a file.  No text is
// refused, and no call throws but std::bad_alloc (std::length_error for a
// dump larger than a std::string holds) and UsageError, for a call its
// caller got wrong: every text decodes to the bytes the program writes for
// it when it takes its name.
#pragma once

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "hexloom.hpp needs C++20 (std::span): compile with -std=c++20, or link hexloom::hexloom, which asks for it"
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

// What a Decoder or an Encoder refuses of its caller, having done nothing
// of the call: a call to it made from inside its own sink (reentered), or,
// for an Encoder given a size, bytes beyond it, or a finish short of it
// (size_mismatch).
class HEXLOOM_API UsageError : public std::logic_error {
 public:
  enum class Kind { reentered, size_mismatch };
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
HEXLOOM_API Decoded decode(std::string_view text, Sink& out, Text what = Text::whole_dump);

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

// What check() finds of a whole dump: what hexloom would make of it, and
// whether that is all the dump says it holds.
struct CheckReport {
  // The values are the C header's (HEXLOOM_HEADER_*), and so are those below.
  enum class Header {
    named = 0,    // "Filename:" and a name
    no_name = 1,  // "Filename:" and the text's end before a name
    missing = 2,  // the text does not start with "Filename:"
  };
  Header header = Header::missing;
  // The name hexloom takes from the header, its first 79 bytes (name_cut:
  // it was longer, which hexloom refuses), and why hexloom refuses it under
  // this system's rules, or empty.
  std::string name;
  bool name_cut = false;
  std::string_view name_refusal;
  // The two lines hexloom throws away: their first bytes (at most 32), and
  // their line numbers (from 1), 0 for a line past the text's end.
  std::string skipped[2];
  std::uint64_t skipped_line[2] = {0, 0};

  // What the data lines give, exactly as hexloom writes it.
  std::uint64_t bytes = 0;
  std::uint32_t crc32 = 0;
  // What the dump declares: the count of hexloom-dump's second line
  // ("Dump of NAME (N bytes)"), the count and CRC-32 of its last line
  // ("# N bytes, CRC-32 XXXXXXXX").  The last line's count wins.
  bool has_declared_bytes = false;
  std::uint64_t declared_bytes = 0;
  bool has_declared_crc32 = false;
  std::uint32_t declared_crc32 = 0;
  // A declaration that is not in its form (or two that disagree), at that
  // line: reported, and not trusted.
  std::uint64_t malformed_declaration_line = 0;

  // Text of the data lines that gives no byte, or digits that give none.
  enum class Ignored {
    line = 0,          // the whole line, from its first character on
    rest = 1,          // the rest of the line, from a character no number starts with
    past_sixteen = 2,  // what follows the sixteenth number
    after_nul = 3,     // what follows a NUL, which ends the line's data
    wide_number = 4,   // digits before a number's last two, which give no byte
    long_run = 5,      // a run too long for 32 bits, split into several numbers
    after_ctrl_z = 6,  // the text from a Ctrl-Z on, which ends it
  };
  struct Span {
    std::uint64_t first_line = 0;  // a run of lines alike, from 1
    std::uint64_t last_line = 0;
    std::uint64_t column = 0;  // from 1, in bytes, of the first line
    Ignored what = Ignored::line;
    unsigned char character = 0;  // where it starts
  };
  static constexpr std::size_t kMaxSpans = 8;
  std::vector<Span> spans;  // the first kMaxSpans runs, in order
  std::uint64_t lines_with_ignored_text = 0;
  std::uint64_t data_lines = 0;

  // Forms of other tools' output that do not convert, recognised on at
  // least half of the data lines that hold anything (a '*' line, on any).
  enum class Form {
    od_offsets = 0,    // od without -An: the offsets become bytes
    od_repeats = 1,    // od without -v: a '*' line stands for lines left out
    words = 2,         // od -tx2 or -tx4: numbers wider than a byte
    xxd = 3,           // xxd: offsets and a text column
    hexdump_text = 4,  // hexdump -C: offsets and a text column
    xxd_plain = 5,     // xxd -p: 60 digits run together into one number
  };
  std::vector<Form> forms;

  enum class Verdict {
    whole = 0,      // the bytes are the count and CRC-32 declared
    not_whole = 1,  // they differ from what is declared
    unknown = 2,    // nothing is declared that they can be compared with
  };
  Verdict verdict = Verdict::unknown;

  // What hexloom-dump --check ends with: 0 when the dump is shown to give
  // the whole file under a name hexloom takes; declaring nothing, when no
  // text was ignored, no form recognised and the header is whole.  Else 1.
  int status() const {
    if (header != Header::named || !name_refusal.empty()) return 1;
    if (malformed_declaration_line != 0 || verdict == Verdict::not_whole) return 1;
    if (verdict == Verdict::whole) return 0;
    return lines_with_ignored_text == 0 && forms.empty() ? 0 : 1;
  }
};

// Checks a whole dump as hexloom would decode it, through the same decoder,
// in constant memory beside the text.
HEXLOOM_API CheckReport check(std::string_view text);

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

// Whose rules of names: POSIX systems', Windows', or this system's.
enum class Names { posix, windows, this_system };

// Why the program refuses name when a dump's header gives it, as a phrase
// ("a dump name cannot have a .. component"); empty when it takes it.  The
// same rule hexloom-dump applies to the names it writes.
HEXLOOM_API std::string_view name_refusal(std::string_view name, Names rules = Names::this_system);

}  // namespace hexloom::api
