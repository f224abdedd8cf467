// The report of hexloom::api::check() (hexloom.hpp), which the C call
// hexloom_check() gives as hexloom_check_report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hexloom::api {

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

  // hexloom-dump's block lines ("# bytes 4096-8191, CRC-32 XXXXXXXX"), one
  // after every 4096 bytes, each checked against the lines since the one
  // before: how many there were, and each block that does not give what
  // its line declares.
  std::uint64_t blocks = 0;
  struct Block {
    enum class Fault {
      damaged = 0,       // its lines give other bytes (or as many, another CRC-32)
      missing = 1,       // no lines give it: the block line after the gap is first_line
      out_of_order = 2,  // its lines stand after those of a later block
    };
    Fault fault = Fault::damaged;
    std::uint64_t first_byte = 0;  // the bytes declared, from 0
    std::uint64_t last_byte = 0;
    std::uint64_t first_line = 0;  // the lines that give them, from 1
    std::uint64_t last_line = 0;
    std::uint64_t bytes = 0;  // what those lines give, and its CRC-32
    std::uint32_t crc32 = 0;
    // One character that, changed, gives the block's count and CRC-32 (a
    // digit, or a letter that looks like one: O, l, I, S): at mend_line,
    // mend_column (from 1, in bytes), mend_from into mend_to; mend_line 0
    // where none is found.
    std::uint64_t mend_line = 0;
    std::uint64_t mend_column = 0;
    char mend_from = 0;
    char mend_to = 0;
  };
  static constexpr std::size_t kMaxBlocks = 8;
  std::vector<Block> bad_blocks;  // the first kMaxBlocks, in order
  std::uint64_t bad_block_count = 0;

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

  // What the lines around the data show, each at a line (0 where none).
  enum class Finding {
    data_thrown_away = 0,  // a line thrown away gives bytes as a data line would
    declaration_thrown_away = 1,  // a line thrown away holds a declaration
    line_ends_lost = 2,   // a line thrown away runs on, the dump's lines in it
    names_differ = 3,     // the header's name is not the second line's
    header_wrapped = 4,   // and the header's line goes on in the next line
    cut_short = 5,        // hexloom-dump's form without its last line: cut short,
                          // or of version 1.4 or earlier, which had none
    name_with_folder = 6,  // hexloom makes it in that folder, which must be there
  };
  struct Note {
    Finding what = Finding::data_thrown_away;
    std::uint64_t line = 0;
  };
  std::vector<Note> findings;
  // What the text met on its way, each of which a command undoes.
  enum class Transit {
    crs_alone = 0,        // line ends that are CRs alone
    line_separators = 1,  // U+2028 for line ends
    mail_quotes = 2,      // "> " before every line
    line_numbers = 3,     // cat -n's numbers before every line
    byte_order_mark = 4,  // a byte-order mark before the header
    utf16 = 5,            // the text in UTF-16
    no_break_spaces = 6,  // U+00A0 for blanks
    gzip = 7,             // gzip data
    base64 = 8,           // a dump in base64
  };
  std::vector<Transit> transits;
  bool utf16_big_endian = false;  // for Transit::utf16 without a byte-order mark
  bool utf16_marked = false;      // with one

  enum class Verdict {
    whole = 0,      // the bytes are the count and CRC-32 of hexloom-dump's last
                    // line, every block whole, the name one hexloom takes
    not_whole = 1,  // something shows a loss
    unconfirmed = 2,  // nothing shows a loss, and nothing proves the bytes
    unknown = unconfirmed,  // the name before 1.6
  };
  Verdict verdict = Verdict::unconfirmed;

  // What hexloom-dump --check ends with: 0 whole, 1 not whole, 2 unconfirmed.
  int status() const { return static_cast<int>(verdict); }
  // Whether a finding shows a loss.
  static bool is_loss(Finding what) {
    return what != Finding::cut_short && what != Finding::name_with_folder;
  }
};

}  // namespace hexloom::api
