// Names as both programs take them: the buffer a name is scanned into, the
// one rule of names in a dump, and how a name is shown on a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace hexloom {

// The output name as scanned from the header line or the first argument.
class NameBuffer {
 public:
  static constexpr std::size_t kMaxLength = 79;

  void clear();
  void push(char c);
  void assign(std::string_view word);

  // Longer than the buffer holds; the text keeps only its start.
  bool too_long() const { return too_long_; }
  // Holds a NUL byte, which no file name can.
  bool has_nul() const { return has_nul_; }
  std::string_view text() const { return {text_.data(), length_}; }
  const char* c_str() const { return text_.data(); }

 private:
  std::array<char, kMaxLength + 1> text_{};
  std::size_t length_ = 0;
  bool too_long_ = false;
  bool has_nul_ = false;
};

// The name as the echo line shows it: as it is, or, for a terminal, with each
// control character shown as one '?': 0x00 to 0x1F and 0x7F, each byte from
// 0x80 to 0x9F that is no part of a UTF-8 character, and U+0080 to U+009F in
// UTF-8.  Other UTF-8 stays as it is.
std::string echoed_name(std::string_view name, bool terminal);

// A name that would reach outside the current directory: absolute, with a
// drive letter, or with a ".." component (either slash separates).
bool is_unsafe_dump_name(std::string_view name);

// A name that would escape on Windows: one with a ':' (a drive-relative path
// or an alternate data stream), with a component that is a device name
// (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9, LPT0-LPT9, COM and LPT with
// a superscript 1, 2 or 3; in any case, with or without an extension), or
// with a component that ends in a dot or a blank, which Windows strips.
// Names from the dump are refused for it where kWindowsNames holds.
bool escapes_on_windows(std::string_view name);

// Why name cannot stand in a dump's header, as a phrase ("a dump name
// cannot hold white space"), or empty where it can: the one rule of names
// in a dump.  hexloom refuses a name from the dump for it, and hexloom-dump
// writes no dump whose name hexloom would refuse or read as another name.
// windows_names chooses the rules of Windows, where the names go beside
// the rules of every system: no control character, none of " * < > ? |, and
// what escapes_on_windows() finds.
std::string_view dump_name_problem(std::string_view name,
                                   bool windows_names = kWindowsNames);
// The phrase of a name longer than NameBuffer holds.
inline constexpr std::string_view kNameTooLong = "a dump name is at most 79 bytes";

}  // namespace hexloom
