// The report of hexloom::api::repair() (hexloom.hpp): what a text was read
// as, what was undone of what it met on its way, and what proves the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hexloom::api {

struct RepairReport {
  // The form the text was read in.  The values are the C header's
  // (HEXLOOM_FORM_*).
  enum class Form {
    none = 0,         // none that is known: nothing was recovered
    hexloom = 1,      // hexloom-dump's own
    od = 2,           // od, or hexdump without -C: offsets and numbers
    hexdump_text = 3,  // hexdump -C
    xxd = 4,          // xxd with its offsets and text column
    hex_numbers = 5,  // numbers without offsets: od -An, xxd -p -c1, ...
    hex_string = 6,   // digits run together: xxd -p, bytes.hex(), basenc
    c_array = 7,      // xxd -i
    gdb = 8,          // gdb's x/xb
    format_hex = 9,   // PowerShell's Format-Hex
    debugger = 10,    // a debugger's db memory view
  };
  Form form = Form::none;
  std::string form_text;  // the form in words, with what was settled of it

  // What the text met on its way and was undone, each in words.
  std::vector<std::string> undone;
  // The name the dump was written under, and where it came from.
  std::string name;
  std::string name_from;

  std::uint64_t bytes = 0;  // written to the dump
  std::uint32_t crc32 = 0;

  enum class Verdict {
    proven = 0,         // every byte, by the dump's count and CRC-32s, or by
                        // the offsets of another tool's form, to its last
    not_recovered = 1,  // some bytes could not be recovered (problems)
    unproven = 2,       // recovered, but nothing proves them
  };
  Verdict verdict = Verdict::not_recovered;
  std::string proof;  // what proves the bytes, or why nothing does

  // What could not be recovered, at lines of the text (from 1).
  struct Problem {
    std::uint64_t first_line = 0;
    std::uint64_t last_line = 0;
    std::string what;
  };
  static constexpr std::size_t kMaxProblems = 8;
  std::vector<Problem> problems;  // the first kMaxProblems
  std::uint64_t problem_count = 0;
  // What else was done or passed over: mends, lines before or after.
  std::vector<std::string> notes;
  // Where a further dump starts in the text (0: none), which was not read.
  std::uint64_t next_dump_line = 0;

  // hexloom-dump --repair's status: 0 proven, 1 not recovered, 2 unproven.
  int status() const { return static_cast<int>(verdict); }
};

}  // namespace hexloom::api
