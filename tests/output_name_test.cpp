#include "output_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_source.h"

namespace hexloom {
namespace {

TEST(FirstWordTest, Cases) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"out.bin", "out.bin"}, {"a b", "a"},
      {"  \tname  ", "name"}, {"", ""},
      {" \t\n ", ""},         {"\xe9t\xe9", "\xe9t\xe9"},
  };
  for (const auto& [arg, word] : cases) EXPECT_EQ(first_word(arg), word) << arg;
}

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
TEST(SettleOutputNameTest, Cases) {
  struct Case {
    std::string dump;
    const char* argument;
    std::string name;
    bool usable;
    bool from_dump;
  };
  const std::string long_name(80, 'n');
  const std::vector<Case> cases = {
      {"Filename:DATA.BIN\n", nullptr, "DATA.BIN", true, true},
      {"Filename:DATA.BIN\n", "out.bin", "out.bin", true, false},
      {"Filename:DATA.BIN\n", " \t", "DATA.BIN", true, true},
      {"Filename:DATA.BIN\n", "a b", "a", true, false},
      {"Filename:../x\n", nullptr, "../x", false, true},
      {"Filename:x\n", "../x", "../x", true, false},
      {"filename:x\n", nullptr, "", false, false},
      {"", "", "", false, false},
      {"Filename:" + long_name + "\n", nullptr, long_name.substr(0, 79), false, true},
      {"Filename:x\n", long_name.c_str(), long_name.substr(0, 79), false, false},
      {std::string("Filename:a\0b\n", 13), nullptr, std::string("a\0b", 3), false, true},
  };
  for (const Case& c : cases) {
    testing::MemorySource source(c.dump);
    DumpInput input(source);
    const OutputName got = settle_output_name(input, c.argument);
    EXPECT_EQ(got.name.text(), c.name) << c.dump;
    EXPECT_EQ(got.usable, c.usable) << c.dump;
    EXPECT_EQ(got.from_dump, c.from_dump) << c.dump;
  }
}

}  // namespace
}  // namespace hexloom
