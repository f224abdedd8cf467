/*
 * Checks which output name results from a dump's Filename line and an optional argument, and how
 * the argument is cut to its first word. An argument holding a word wins; a null or blank one
 * falls back to the dump.
 */
#include "output_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/kernels.h"
#include "read/dump_reader.h"

namespace hexloom {
namespace {

TEST(FirstWordTest, Cases) {
  // Bytes such as 0xE9, negative where char is signed, must not count as blanks.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"out.bin", "out.bin"}, {"a b", "a"},
      {"  \tname  ", "name"}, {"", ""},
      {" \t\n ", ""},         {"\xe9t\xe9", "\xe9t\xe9"},
  };
  for (const auto& [arg, word] : cases) EXPECT_EQ(first_word(arg), word) << arg;
}

TEST(SettleOutputNameTest, Cases) {
  struct Case {
    std::string dump;
    const char* argument;
    std::string name;
    bool usable;
    bool from_dump;
  };
  // One character over the 79 that are kept: a cut name is unusable from either source.
  const std::string long_name(80, 'n');
  // "../x" is refused from the dump but accepted as an argument. The explicit length 13 (9 + 4)
  // carries the text past its NUL.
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
    DumpReader reader(DumpText::whole, best_kernel_set());
    reader.feed(c.dump, Slack::none, nullptr);
    const OutputName got = settle_output_name(reader, c.argument);
    EXPECT_EQ(got.name.text(), c.name) << c.dump;
    EXPECT_EQ(got.usable, c.usable) << c.dump;
    EXPECT_EQ(got.from_dump, c.from_dump) << c.dump;
  }
}

}  // namespace
}  // namespace hexloom
