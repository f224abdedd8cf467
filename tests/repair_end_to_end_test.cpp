// hexloom-dump --repair end to end: a real binary, with a run of zeros,
// through other tools' forms and through what mail, chat and editors do to
// a dump, then --repair | hexloom, the file compared byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "test_env.h"

namespace hexloom {
namespace {

using testing::EndToEnd;
using testing::quote;

class RepairTest : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    std::string system = read_file("/bin/true").value_or("");
    if (system.size() < 8000) system = read_file(HEXLOOM_SAMPLE_BINARY).value_or("");
    ASSERT_GE(system.size(), 8000u);
    // A system file's start, a run of zeros that the tools print as '*',
    // and a tail that ends mid-line and mid-word.
    data_ = system.substr(0, 6000) + std::string(4096, '\0') +
            system.substr(system.size() - 1001);
    std::ofstream(root_ + "/data.bin", std::ios::binary) << data_;
  }

  // Runs command in the work directory; its status.
  int shell(const std::string& command) const {
    const int raw = std::system(("cd " + quote(work_) + " && " + command).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // --repair of form.txt (with NAME where given), then hexloom on what it
  // wrote: the status, and the file hexloom made where it was to.
  void expect_repair(const std::string& name, int status, const std::string& made,
                     const std::string& options = "") {
    const std::string command = quote(HEXLOOM_DUMP_BINARY) + " --repair " + options +
                                " form.txt" +
                                (name.empty() ? "" : " " + name) + " >../repaired 2>../report";
    EXPECT_EQ(shell(command), status) << slurp("report");
    EXPECT_TRUE(slurp("report").starts_with("hexloom-dump: form.txt: ")) << slurp("report");
    if (status == 1) return;
    EXPECT_EQ(run({}, "<../repaired").status, 0);
    EXPECT_TRUE(same_bytes(read(made), data_)) << slurp("report");
    shell("rm -f " + quote(made));
  }

  std::string data_;
};

std::string hex2(unsigned char c, bool upper) {
  char text[3];
  std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", c);
  return text;
}

std::string shown(unsigned char c) {
  return c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : ".";
}

// Lines of sixteen bytes: the offset's text, the numbers (width wide, two
// blanks apart between blocks of eight where split is given), the text.
std::string lines_of(const std::string& bytes, const std::function<std::string(std::size_t)>& offset,
                     const std::string& before, char split, std::size_t width,
                     const std::string& after, bool upper, std::size_t per = 16) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += per) {
    std::string numbers;
    std::string column;
    for (std::size_t i = at; i < at + per && i < bytes.size(); ++i) {
      if (i > at) numbers += i - at == 8 && split != 0 ? split : ' ';
      numbers += hex2(static_cast<unsigned char>(bytes[i]), upper);
      column += shown(static_cast<unsigned char>(bytes[i]));
    }
    numbers.resize(std::max(numbers.size(), width), ' ');
    text += offset(at) + before + numbers + after + column + "\n";
  }
  return text;
}

std::string hex_offset(std::size_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*zX", digits, value);
  return text;
}

// PowerShell 5.1's Format-Hex, by its documented layout.
std::string format_hex_5(const std::string& bytes) {
  return "\n           Path: C:\\Users\\me\\data.bin\n\n"
         "           00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n\n" +
         lines_of(bytes, [](std::size_t at) { return hex_offset(at, 8); }, "   ", 0, 47,
                  "  ", true) +
         "\n\n";
}

// PowerShell 7's.
std::string format_hex_7(const std::string& bytes) {
  return "   Label: C:\\Users\\me\\data.bin\n\n"
         "          Offset Bytes                                           Ascii\n"
         "                 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
         "          ------ ----------------------------------------------- -----\n" +
         lines_of(bytes, [](std::size_t at) { return hex_offset(at, 16); }, " ", 0, 47, " ",
                  true);
}

// WinDbg's db: a 64-bit address with its backtick, a '-' after the eighth.
std::string windbg_db(const std::string& bytes) {
  return lines_of(
      bytes,
      [](std::size_t at) { return "00000001`" + hex_offset(0x40000000 + at, 8); }, "  ",
      '-', 47, "  ", false);
}

// DEBUG's d: segment and offset.
std::string dos_debug_d(const std::string& bytes) {
  return lines_of(
      bytes.substr(0, 4000),
      [](std::size_t at) { return "0B3D:" + hex_offset(0x100 + at, 4); }, "  ", '-', 47,
      "   ", true);
}

// gdb's x/xb: eight bytes a line, each 0x and two digits after a tab.
std::string gdb_xb(const std::string& bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 8) {
    char address[64];
    std::snprintf(address, sizeof address, "0x%llx <buf%s%zu>:",
                  0x555555558040ULL + static_cast<unsigned long long>(at), at == 0 ? "" : "+",
                  at);
    text += at == 0 ? "0x555555558040 <buf>:" : address;
    for (std::size_t i = at; i < at + 8 && i < bytes.size(); ++i)
      text += "\t0x" + hex2(static_cast<unsigned char>(bytes[i]), false);
    text += "\n";
  }
  return text;
}

std::string bare_hex(const std::string& bytes, const std::string& separator, bool upper) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    text += (i == 0 ? "" : separator) + hex2(static_cast<unsigned char>(bytes[i]), upper);
  return text + "\n";
}

// Each form of another tool, from the real tool where the machine has it,
// else from its documented layout, and what --repair must prove of it.
TEST_F(RepairTest, OtherToolsForms) {
  struct Case {
    std::string tool;     // the tool that makes it; empty for a generator
    std::string command;  // writes form.txt of ../data.bin
    std::function<std::string(const std::string&)> make;
    int status;
    std::string name;  // given, else the form's
    bool words = false;  // numbers wider than a byte, in the tools' byte order
  };
  // The tools' byte order, which under an emulator is not the program's.
  std::string order;
  if (has_tool("od")) {
    write("ab", "AB");
    ASSERT_EQ(shell("od -An -tx2 ab >order"), 0);
    order = read("order").value_or("").find("4241") != std::string::npos
                ? "--endian=little"
                : "--endian=big";
  }
  const std::vector<Case> cases = {
      {"od", "od ../data.bin", {}, 1, "copy.bin"},  // octal words: not read
      {"od", "od -tx1 ../data.bin", {}, 0, "copy.bin"},
      {"od", "od -Ax -tx1 ../data.bin", {}, 0, "copy.bin"},
      {"od", "od -Ad -tx1 ../data.bin", {}, 0, "copy.bin"},
      {"od", "od -tx2 ../data.bin", {}, 0, "copy.bin", true},
      {"od", "od -x ../data.bin", {}, 0, "copy.bin", true},
      {"od", "od -Ax -tx4 ../data.bin", {}, 0, "copy.bin", true},
      {"od", "od -tx8 -w32 ../data.bin", {}, 0, "copy.bin", true},
      {"od", "od -tx1z -v ../data.bin", {}, 0, "copy.bin"},
      {"od", "od -Ad -tx1z ../data.bin", {}, 0, "copy.bin"},
      {"od", "od -An -tx1 -v ../data.bin", {}, 2, "copy.bin"},
      {"od", "od -An -tx1 ../data.bin", {}, 1, "copy.bin"},  // '*' without offsets
      {"od", "od -An ../data.bin", {}, 1, "copy.bin"},       // octal without offsets
      {"hexdump", "hexdump ../data.bin", {}, 0, "copy.bin", true},
      {"hexdump", "hexdump -C ../data.bin", {}, 0, "copy.bin"},
      {"hexdump", "hexdump -v -C ../data.bin", {}, 0, "copy.bin"},
      {"hexdump", "hexdump -C ../data.bin | sed '$d'", {}, 2, "copy.bin"},
      {"hexdump", "hexdump -C ../data.bin | sed '5d'", {}, 1, "copy.bin"},
      {"xxd", "xxd ../data.bin", {}, 0, "copy.bin"},
      {"xxd", "xxd -a ../data.bin", {}, 0, "copy.bin"},
      {"xxd", "xxd -c 24 -g 1 -u ../data.bin", {}, 0, "copy.bin"},
      {"xxd", "xxd -c 7 ../data.bin", {}, 0, "copy.bin"},
      {"xxd", "xxd -s 16 ../data.bin", {}, 1, "copy.bin"},
      {"xxd", "xxd -g 8 ../data.bin", {}, 0, "copy.bin"},
      {"xxd", "xxd -e ../data.bin", {}, 0, "copy.bin"},
      {"xxd", "xxd -e -g 2 ../data.bin", {}, 0, "copy.bin"},
      {"xxd", "xxd -d ../data.bin", {}, 0, "copy.bin"},
      {"xxd", "xxd -p ../data.bin", {}, 2, "copy.bin"},
      {"xxd", "xxd -p -c1 ../data.bin", {}, 2, "copy.bin"},
      {"xxd", "xxd -i ../data.bin", {}, 0, "copy.bin"},
      {"xxd", "xxd ../data.bin | sed '30d'", {}, 1, "copy.bin"},
      // A digit changed where the text column shows the byte.
      {"xxd", "xxd ../data.bin | sed '1s/7f45/7f44/'", {}, 1, "copy.bin"},
      {"hexdump", "hexdump -C ../data.bin | sed '1s/ 45 / 44 /'", {}, 1, "copy.bin"},
      {"basenc", "basenc --base16 ../data.bin", {}, 2, "copy.bin"},
      {"", "", [](const std::string& b) { return bare_hex(b, "", false); }, 2, "copy.bin"},
      {"", "", [](const std::string& b) { return bare_hex(b, ":", false); }, 2, "copy.bin"},
      {"", "", [](const std::string& b) { return bare_hex(b, ", 0x", true); }, 2, "copy.bin"},
      {"", "", [](const std::string& b) { return bare_hex(b, "", false).substr(1); }, 1,
       "copy.bin"},
      {"", "", format_hex_5, 0, ""},
      {"", "", format_hex_7, 0, ""},
      {"", "", windbg_db, 0, "copy.bin"},
      {"", "", gdb_xb, 0, "copy.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.empty() ? "a generated form" : c.command);
    if (!c.tool.empty() && !has_tool(c.tool)) {
      std::printf("skipped: %s is not on this machine\n", c.tool.c_str());
      continue;
    }
    if (c.make) {
      write("form.txt", c.make(data_));
    } else {
      ASSERT_EQ(shell(c.command + " >form.txt"), 0);
    }
    expect_repair(c.name, c.status, c.name.empty() ? "data.bin" : c.name,
                  c.words ? order : "");
  }
  // DEBUG's segments hold 64 KiB: a short file.
  const std::string whole = data_;
  data_ = whole.substr(0, 4000);
  write("form.txt", dos_debug_d(data_));
  expect_repair("copy.bin", 0, "copy.bin");
}

std::string each_line(const std::string& text,
                      const std::function<std::string(const std::string&, std::size_t)>& f) {
  std::string out;
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out += f(text.substr(at, end - at), ++number);
    at = end + 1;
  }
  return out;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::string utf16(const std::string& text, bool big, bool mark) {
  std::string out = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (const char c : text) {
    out += big ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

// Changes the n-th character c of the data lines (after the header) into to.
std::string change(const std::string& dump, char c, char to, std::size_t n) {
  std::string out = dump;
  std::size_t at = out.find("\n\n") + 2;
  for (std::size_t seen = 0; at < out.size(); ++at) {
    if (out[at] == c && ++seen == n) {
      out[at] = to;
      return out;
    }
  }
  return out;
}

// hexloom-dump's own dump after what the text meets on its way: each undone,
// the bytes proven by the block lines and the last line.
TEST_F(RepairTest, TransitDamage) {
  ASSERT_EQ(shell(quote(HEXLOOM_DUMP_BINARY) + " --lf ../data.bin >../own.dump"), 0);
  const std::string dump = slurp("own.dump");
  struct Case {
    std::string what;
    std::function<std::string(const std::string&)> damage;
    int status;
  };
  const auto by_line = [](std::function<std::string(const std::string&, std::size_t)> f) {
    return [f](const std::string& d) { return each_line(d, f); };
  };
  const std::vector<Case> cases = {
      {"as it was", [](const std::string& d) { return d; }, 0},
      {"mail quotes", by_line([](const std::string& l, std::size_t) { return "> " + l + "\n"; }), 0},
      {"nested quotes",
       by_line([](const std::string& l, std::size_t n) {
         return (n % 2 ? ">> " : "> > ") + l + "\n";
       }),
       0},
      {"CRs alone", [](const std::string& d) { return replaced(d, "\n", "\r"); }, 0},
      {"CR LF", [](const std::string& d) { return replaced(d, "\n", "\r\n"); }, 0},
      {"U+2028", [](const std::string& d) { return replaced(d, "\n", "\xE2\x80\xA8"); }, 0},
      {"line ends that became blanks",
       [](const std::string& d) { return replaced(d, "\n", " "); }, 0},
      {"in two mails, each with a greeting and a signature",
       [](const std::string& d) {
         const std::size_t half = d.find('\n', d.size() / 2) + 1;
         return "Hi,\npart 1:\n" + d.substr(0, half) + "-- \nAlice\n\nHi again,\n" +
                d.substr(half) + "Cheers\n";
       },
       0},
      {"blank lines between",
       [](const std::string& d) { return replaced(d, "\n", "\n\n"); }, 0},
      {"a byte-order mark", [](const std::string& d) { return "\xEF\xBB\xBF" + d; }, 0},
      {"UTF-16 with its mark", [](const std::string& d) { return utf16(d, false, true); }, 0},
      {"UTF-16BE without one", [](const std::string& d) { return utf16(d, true, false); }, 0},
      {"no-break spaces", [](const std::string& d) { return replaced(d, " ", "\xC2\xA0"); }, 0},
      {"tabs", [](const std::string& d) { return replaced(d, " ", "\t"); }, 0},
      {"cat -n",
       by_line([](const std::string& l, std::size_t n) {
         char number[16];
         std::snprintf(number, sizeof number, "%6zu\t", n);
         return number + l + "\n";
       }),
       0},
      {"a greeting and a signature",
       [](const std::string& d) {
         return "Hi Bob,\n\nhere is the file:\n\n" + d + "-- \nAlice, 42 Elm St\n";
       },
       0},
      {"two lines joined into one",
       by_line([](const std::string& l, std::size_t n) { return l + (n % 2 ? " " : "\n"); }),
       0},
      {"reflowed at 50 columns, numbers split",
       [](const std::string& d) {
         std::string out;
         std::size_t column = 0;
         for (const char c : d) {
           out += c;
           column = c == '\n' ? 0 : column + 1;
           if (column == 50) {
             out += '\n';
             column = 0;
           }
         }
         return out;
       },
       0},
      {"a digit changed", [](const std::string& d) { return change(d, '4', '5', 30); }, 0},
      {"O for 0", [](const std::string& d) { return change(d, '0', 'O', 300); }, 0},
      {"l for 1", [](const std::string& d) { return change(d, '1', 'l', 99); }, 0},
      {"two digits changed in a block",
       [](const std::string& d) { return change(change(d, '4', '5', 30), '4', '5', 31); }, 1},
      {"a line lost",
       [](const std::string& d) {
         const std::size_t at = d.find("\n", d.size() / 3);
         return d.substr(0, at) + d.substr(d.find('\n', at + 1));
       },
       1},
      {"cut short", [](const std::string& d) { return d.substr(0, d.size() / 2); }, 1},
      {"no block or last lines, as 1.4 wrote",
       by_line([](const std::string& l, std::size_t) {
         return l.starts_with("#") ? std::string() : l + "\n";
       }),
       2},
      {"another dump after it",
       [](const std::string& d) { return d + "Filename:b\nDump of b (1 byte)\n\n41\n"; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("form.txt", c.damage(dump));
    expect_repair("", c.status, "data.bin");
  }
  // Where the text holds more than one dump, the report says how to get
  // the next.
  write("form.txt", dump + "Filename:b\nDump of b (1 byte)\n\n41\n# 1 byte, CRC-32 D3D99E8B\n");
  expect_repair("", 0, "data.bin");
  const std::string report = slurp("report");
  ASSERT_NE(report.find("another dump starts at line "), std::string::npos);
  const std::string line = report.substr(report.find("tail -n +") + 9);
  ASSERT_EQ(shell("tail -n +" + line.substr(0, line.find(' ')) +
                  " form.txt | " + quote(HEXLOOM_DUMP_BINARY) +
                  " --repair >../repaired 2>../err"),
            0);
  EXPECT_EQ(run({}, "<../repaired").status, 0);
  EXPECT_EQ(read("b"), "A");
}

// What is not recovered, or not proven, is said, with status 1 or 2; a text
// of no form writes nothing.
TEST_F(RepairTest, Refusals) {
  struct Case {
    std::string text;
    std::string args;
    int status;
    std::string said;  // in the report
    bool writes;
  };
  const std::vector<Case> cases = {
      {"Dear Bob,\nthe meeting is at noon.\n", "x.bin", 1, "not a dump in any form known",
       false},
      {"", "x.bin", 1, "not a dump in any form known", false},
      {"00000000: 4142 4344  ABCD\n", "", 1, "the text gives no name: give NAME", false},
      {"00000000: 4142 4344  ABCD\n", "x.bin", 0, "every byte proven", true},
      {"Filename:../up\n\n\n41\n", "", 1, "a dump name cannot have a .. component", false},
      {"414\n", "x.bin", 1, "an odd count of digits", true},
      {" 101 102 103\n", "x.bin", 1, "octal or decimal", true},
      {"0000000 41 42\n0000020 43\n0000021\n", "x.bin", 1, "are missing", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write("form.txt", c.text);
    EXPECT_EQ(shell(quote(HEXLOOM_DUMP_BINARY) + " --repair form.txt " + c.args +
                    " >../repaired 2>../err"),
              c.status);
    EXPECT_NE(slurp("err").find(c.said), std::string::npos) << slurp("err");
    EXPECT_EQ(!slurp("repaired").empty(), c.writes);
  }
  // Standard input, and the byte order of words given.
  write("form.txt", "0000000 4142 4344\n0000004\n");
  ASSERT_EQ(shell(quote(HEXLOOM_DUMP_BINARY) +
                  " --repair --endian=big - x.bin <form.txt >../repaired 2>../report"),
            0);
  EXPECT_EQ(run({}, "<../repaired").status, 0);
  EXPECT_EQ(read("x.bin"), "ABCD");
  EXPECT_NE(slurp("report").find("big-endian"), std::string::npos);
  EXPECT_EQ(shell(quote(HEXLOOM_DUMP_BINARY) + " --endian=big x 2>../err"), 1);
  // Nothing is written over, or appended to, the text read.
  const std::string text = slurp("work/form.txt");
  EXPECT_EQ(shell(quote(HEXLOOM_DUMP_BINARY) + " --repair form.txt x.bin >>form.txt"), 1);
  EXPECT_EQ(shell(quote(HEXLOOM_DUMP_BINARY) + " --repair form.txt x.bin 2>>form.txt"), 1);
  EXPECT_EQ(slurp("work/form.txt"), text);
}

}  // namespace
}  // namespace hexloom
