// The reading of a text's form by repair(): what each ambiguous text is
// read as, the bytes, and the status; and the same whatever the pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hexloom/hexloom.hpp"
#include "repair/repair.h"

namespace hexloom {
namespace {

using api::RepairReport;

struct StringSink : ByteSink {
  bool write(const char* data, std::size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

TEST(Repair, FormsAndStatuses) {
  using Form = RepairReport::Form;
  using Order = api::RepairOptions::WordOrder;
  struct Case {
    std::string text;
    Order order;
    Form form;
    int status;
    std::string bytes;  // what the dump written gives
    std::string said;   // in the form's words, or a problem's
  };
  const std::string sixteen = "41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50";
  const std::vector<Case> cases = {
      // od's offsets: the radix in which they follow each other.
      {"0000000 " + sixteen + "\n0000016 51\n0000017\n", Order::native, Form::od, 0,
       "ABCDEFGHIJKLMNOPQ", "decimal offsets"},
      {"0000000 " + sixteen + "\n0000020 51\n0000021\n", Order::native, Form::od, 0,
       "ABCDEFGHIJKLMNOPQ", "octal offsets"},
      {"0000000 4241 4443\n0000004\n", Order::little, Form::od, 0, "ABCD", "little-endian"},
      {"0000000 4142 4344\n0000004\n", Order::big, Form::od, 0, "ABCD", "big-endian"},
      // od pads its last word with zeros; the last offset says where it ends.
      {"0000000 4241 0043\n0000003\n", Order::little, Form::od, 0, "ABC", ""},
      {"0000000 41 42\n*\n0000006 43\n0000007\n", Order::native, Form::od, 0, "ABABABC", ""},
      {"0000000 41 42\n*\n0000005 43\n0000006\n", Order::native, Form::od, 1, "", "'*'"},
      {"0000000 41 42\n0000004 43\n0000005\n", Order::native, Form::od, 1, "",
       "bytes 2-3 are missing"},
      {"0000000 41 42\n", Order::native, Form::od, 2, "AB", "last line"},
      // xxd -e, told by its text column; without printable text, a guess.
      {"00000000: 44434241  ABCD\n", Order::native, Form::xxd, 0, "ABCD", "xxd"},
      {"00000000: 01020304  ....\n", Order::native, Form::xxd, 2, "\x01\x02\x03\x04",
       "cannot tell"},
      {"0x601040 <buf>:\t0x41\t0x42\n0x601042 <buf+2>:\t0x43\n", Order::native, Form::gdb,
       0, "ABC", "gdb"},
      // Without offsets nothing proves the bytes; what is ambiguous is said.
      {"414\n2\n", Order::native, Form::hex_string, 2, "AB", ""},
      {"414\n", Order::native, Form::hex_string, 1, "", "odd count"},
      {" 101 102 103\n", Order::native, Form::hex_numbers, 1, "", "octal or decimal"},
      {" 4241 4443\n", Order::little, Form::hex_numbers, 2, "ABCD", ""},
      {"41:42:43\n", Order::native, Form::hex_numbers, 2, "ABC", ""},
      {" 41 42\n*\n 43\n", Order::native, Form::hex_numbers, 1, "", "od -v"},
      {"unsigned char a_b[] = {\n  0x41, 0x42\n};\nunsigned int a_b_len = 2;\n",
       Order::native, Form::c_array, 0, "AB", ""},
      {"unsigned char a_b[] = {\n  0x41, 0x42\n};\nunsigned int a_b_len = 3;\n",
       Order::native, Form::c_array, 1, "", "declared by a_b_len"},
      {"Filename:e\nDump of e (0 bytes)\n\n# 0 bytes, CRC-32 00000000\n", Order::native,
       Form::hexloom, 0, "", ""},
      {"Filename:e\nDump of e (1 byte)\n\n41\n# 1 byte, CRC-32 D3D99E8B\n", Order::native,
       Form::hexloom, 0, "A", ""},
      // A last line that is not hexloom-dump's, as the check reads it,
      // proves nothing.
      {"Filename:e\nDump of e (1 byte)\n\n41\n# 1 bytes, CRC-32 D3D99E8B\n", Order::native,
       Form::hexloom, 2, "A", "line 5: a '#' line that is none of hexloom-dump's declarations"},
      {"Filename:e\nDump of e (1 byte)\n\n4l\n", Order::native, Form::hexloom, 1, "",
       "letter that looks like a digit"},
      {"Filename:e\nDump of e (1 byte)\n\n42\n# 1 byte, CRC-32 D3D99E8B\n", Order::native,
       Form::hexloom, 0, "A", "mended"},
      {"Dear Bob,\nsee you at noon.\n", Order::native, Form::none, 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    api::RepairOptions options;
    options.name = "x.bin";
    options.order = c.order;
    const api::Repaired got = api::repair(c.text, options);
    EXPECT_EQ(got.report.form, c.form);
    EXPECT_EQ(got.report.status(), c.status) << got.report.proof;
    std::string words = got.report.form_text;
    for (const auto& p : got.report.problems) words += "\n" + p.what;
    for (const auto& n : got.report.notes) words += "\n" + n;
    words += "\n" + got.report.proof;
    EXPECT_NE(words.find(c.said), std::string::npos) << words;
    if (c.form == Form::none) {
      EXPECT_EQ(got.dump, "");
      continue;
    }
    if (c.status == 1) continue;
    const api::Decoded decoded = api::decode(got.dump);
    EXPECT_EQ(std::string(decoded.bytes.begin(), decoded.bytes.end()), c.bytes);
    EXPECT_EQ(decoded.name, "x.bin");
  }
}

// A text fed a byte at a time gives the dump the whole text gives: UTF-16
// units, CR LF and U+2028 split across pieces, quotes and all.
TEST(Repair, PiecesOfAnySize) {
  std::string dump = "Filename:p.bin\nDump of p.bin (40 bytes)\n\n";
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>(i * 37);
  const api::Repaired clean = api::repair(api::encode(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "p.bin"));
  ASSERT_EQ(clean.report.status(), 0);
  std::string quoted;
  for (const char c : clean.dump) quoted += c == '\n' ? std::string("\r\n> ") : std::string(1, c);
  std::string wide = "\xFF\xFE";
  for (const char c : "> " + quoted) wide += std::string{c, '\0'};
  for (const std::string& text : {wide, "> " + quoted}) {
    StringSink whole;
    RepairRun all({}, whole);
    all.feed(text);
    const RepairReport all_report = all.finish();
    StringSink pieces;
    RepairRun each({}, pieces);
    for (const char c : text) each.feed(std::string_view(&c, 1));
    const RepairReport each_report = each.finish();
    EXPECT_EQ(all_report.status(), 0);
    EXPECT_EQ(each_report.status(), 0);
    EXPECT_EQ(whole.text, clean.dump);
    EXPECT_EQ(pieces.text, clean.dump);
  }
}

}  // namespace
}  // namespace hexloom

namespace hexloom {
namespace {

// 1.5's dumps, without block lines: proven by the last line alone, in
// constant memory however long; a change is found, not mended.
TEST(Repair, DumpsWithoutBlockLines) {
  std::vector<std::uint8_t> bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 >> 3);
  std::string dump;
  const std::string encoded = api::encode(bytes, "old.bin");
  for (std::string_view rest = encoded; !rest.empty();) {
    const std::string_view line = rest.substr(0, rest.find('\n') + 1);
    rest.remove_prefix(line.size());
    if (!line.starts_with("# bytes")) dump.append(line);
  }
  const api::Repaired whole = api::repair(dump);
  EXPECT_EQ(whole.report.status(), 0) << whole.report.proof;
  EXPECT_EQ(api::decode(whole.dump).bytes, bytes);
  // One line of it all, where line ends became blanks: taken in pieces cut
  // between numbers.
  std::string one_line = encoded;
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  const api::Repaired joined = api::repair(one_line);
  EXPECT_EQ(joined.report.status(), 0) << joined.report.proof;
  EXPECT_EQ(api::decode(joined.dump).bytes, bytes);
  dump[dump.size() / 2] = dump[dump.size() / 2] == '0' ? '1' : '0';
  EXPECT_EQ(api::repair(dump).report.status(), 1);
}

// Digits on one line far longer than a line is held, run together or
// apart, as bytes.hex() and hexlify(sep) write them.
TEST(Repair, OneLongLineOfDigits) {
  std::string bytes;
  for (int i = 0; i < 150000; ++i) bytes += static_cast<char>(i * 31 >> 2);
  for (const std::string separator : {"", ":", " "}) {
    SCOPED_TRACE(separator);
    std::string text;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const char c : bytes) {
      if (!text.empty()) text += separator;
      text += kDigits[static_cast<unsigned char>(c) >> 4];
      text += kDigits[static_cast<unsigned char>(c) & 15];
    }
    api::RepairOptions options;
    options.name = "long.bin";
    const api::Repaired got = api::repair(text, options);
    EXPECT_EQ(got.report.status(), 2) << got.report.proof;
    const api::Decoded decoded = api::decode(got.dump);
    EXPECT_EQ(std::string(decoded.bytes.begin(), decoded.bytes.end()), bytes);
  }
}

}  // namespace
}  // namespace hexloom
