// The rule of names in dumps, for both programs and the library, and how a
// name is shown on a terminal.
#include "names/names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hexloom/hexloom.hpp"

namespace hexloom {
namespace {

TEST(UnsafeDumpNameTest, Cases) {
  for (const char* name : {"/etc/passwd", "\\x", "C:x", "c:\\x", "..", "../x", "a/../b",
                           "a\\..\\b", "a/..", "..\\x"}) {
    EXPECT_TRUE(is_unsafe_dump_name(name)) << name;
  }
  for (const char* name : {"DATA.BIN", "dir/file", "./x", "..x", "x..", "a/...", "1:x",
                           "ab:c", ".hidden", "a//b"}) {
    EXPECT_FALSE(is_unsafe_dump_name(name)) << name;
  }
}

TEST(EscapesOnWindowsTest, Cases) {
  for (const char* name :
       {"CON",         "con",         "nul.txt",  "Aux.tar.gz",   "dir/prn",
        "a\\COM1.x",   "lpt9",        "CON .txt", "C:x",          "x:y",
        "file:stream", "COM0",        "lpt0.bin", "CONOUT$",      "conout$",
        ".\\CONOUT$",  "CONOUT$.txt", "conin$",   "dir/CONIN$.x", "COM\xB9",
        "lpt\xB2.txt", "COM\xC2\xB3", "aux.",     "x.bin ",       "dir./x",
        "sub /x",      "x.."}) {
    EXPECT_TRUE(escapes_on_windows(name)) << name;
  }
  for (const char* name :
       {"DATA.BIN", "console", "nul2", "COM10", "xCON", "dir/x", "LPT", "a.con", "./x",
        "x/./y", "COM\xB4", "COM\xC2\xB4", "CONOUT", "CONIN$x", ".hidden", "a b"}) {
    EXPECT_FALSE(escapes_on_windows(name)) << name;
  }
}

// The header's name unless the argument has a word; a name from the dump
// must stay in the current directory, and no name may be cut or hold a NUL.
// The one rule of dump names, with the rules of POSIX systems and of Windows,
// as the programs and the library's name_refusal() apply it.  Each refusal
// names the one rule the name breaks.
TEST(DumpNameProblemTest, EachPlatformsRules) {
  const std::string long_name(80, 'n');
  const std::string space = "a dump name cannot hold white space";
  const std::string end = "a dump name cannot end in a separator or .";
  const std::string drive = "a dump name cannot start with a drive letter";
  const std::string control = "a dump name cannot hold a control character on Windows";
  const std::string colon =
      "a dump name cannot hold ':' on Windows, where it names a drive or a stream";
  const std::string device = "a dump name cannot name a device on Windows";
  const std::string dot = "a dump name cannot end a component in a dot on Windows";
  const auto character = [](const char* c) {
    return std::string("a dump name cannot hold '") + c + "' on Windows";
  };
  struct Case {
    std::string name;
    std::string posix;
    std::string windows;
  };
  const std::vector<Case> cases = {
      {"DATA.BIN", "", ""},
      {"sub/x", "", ""},
      {"./x", "", ""},
      {"sub\\x", "", ""},
      {"a\\.\\b", "", ""},
      {long_name.substr(0, 79), "", ""},
      {"\xc3\xa9t\xc3\xa9", "", ""},
      {"\xe9t\xe9", "", ""},
      {"", "a dump name cannot be empty", "a dump name cannot be empty"},
      {"my file.bin", space, space},
      {"tab\there", space, space},
      {"cr\rx", space, space},
      {std::string("a\0b", 3), "a dump name cannot hold a NUL byte",
       "a dump name cannot hold a NUL byte"},
      {"ctl\x1az", "a dump name cannot hold a Ctrl-Z, which ends a dump",
       "a dump name cannot hold a Ctrl-Z, which ends a dump"},
      {long_name, "a dump name is at most 79 bytes", "a dump name is at most 79 bytes"},
      {"/etc/x", "a dump name cannot be absolute", "a dump name cannot be absolute"},
      {"\\x", "a dump name cannot be absolute", "a dump name cannot be absolute"},
      {"C:x", drive, drive},
      {"a:b", drive, drive},
      {"a/../b", "a dump name cannot have a .. component",
       "a dump name cannot have a .. component"},
      {"a\\..\\b", "a dump name cannot have a .. component",
       "a dump name cannot have a .. component"},
      {".", end, end},
      {"./", end, end},
      {"x/", end, end},
      {"sub/.", end, end},
      // A backslash separates on every system.
      {"x\\", end, end},
      {"a\\.", end, end},
      {".\\", end, end},
      {"sub\\.", end, end},
      // Legal on POSIX systems, where hexloom makes these files.
      {"esc\x1b[31m", "", control},
      {"del\x7f", "", ""},
      {"x*y", "", character("*")},
      {"x?y", "", character("?")},
      {"x<y", "", character("<")},
      {"x>y", "", character(">")},
      {"x|y", "", character("|")},
      {"x\"y", "", character("\"")},
      {"ab:c", "", colon},
      {"1:x", "", colon},
      {"CON", "", device},
      {"dir/nul.txt", "", device},
      {"aux.", "", device},
      {"x.", "", dot},
      {"dir./x", "", dot},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump_name_problem(c.name, false), c.posix) << c.name;
    EXPECT_EQ(dump_name_problem(c.name, true), c.windows) << c.name;
    EXPECT_EQ(api::name_refusal(c.name, api::Names::posix), c.posix) << c.name;
    EXPECT_EQ(api::name_refusal(c.name, api::Names::windows), c.windows) << c.name;
  }
}

// On a terminal, the echo shows control characters as '?', C1 ones both as
// bytes alone and in UTF-8; other UTF-8 stays as it is.
TEST(EchoedNameTest, MasksWhatATerminalWouldObey) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain.bin", "plain.bin"},
      {"red\x1b[31m\x7f", "red?[31m?"},
      {"csi\x9b" "31m", "csi?31m"},
      {"\x80\x9f\xa0\xe9", "??\xa0\xe9"},
      // U+0080 to U+009F, the C1 controls in UTF-8, are one '?' each;
      // U+00A0 next to them is kept.
      {"\xc2\x9b" "31m", "?31m"},
      {"\xc2\x80\xc2\x85\xc2\x9f\xc2\xa0", "???\xc2\xa0"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xe6\x97", "\xe6?"},                // cut inside a character
      {"\xed\xa0\x80", "\xed\xa0?"},          // a surrogate is no UTF-8
      {"\xc0\x9b", "\xc0?"},                // nor an overlong form
      {"\xf4\x90\x80\x80", "\xf4???"},    // nor past U+10FFFF
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(echoed_name(name, true), shown) << name;
    EXPECT_EQ(echoed_name(name, false), name) << name;
  }
}

}  // namespace
}  // namespace hexloom
