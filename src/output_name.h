// How the output name is settled: the header's name, unless the first
// argument has a word, and whether that name may be opened.
#pragma once

#include <string>
#include <string_view>

#include "dump_input.h"
#include "platform.h"

namespace hexloom {

struct OutputName {
  NameBuffer name;
  // Present, not cut, and, when it comes from the dump, not reaching
  // outside the current directory nor, on Windows, to a device.
  bool usable = false;
  bool from_dump = false;
};

// Scans the header line and settles the name; argument is the first
// command-line argument, or null when there is none.
OutputName settle_output_name(DumpInput& input, const char* argument);

// The name as the echo line shows it: as it is, or, for a terminal, with each
// control character (0x00 to 0x1F and 0x7F) shown as '?', and each byte from
// 0x80 to 0x9F that is no part of a UTF-8 character; UTF-8 stays as it is.
std::string echoed_name(std::string_view name, bool terminal);

// The first run of non-white-space characters of arg, or an empty view.
std::string_view first_word(std::string_view arg);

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

}  // namespace hexloom
