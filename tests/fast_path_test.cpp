/*
 * Fast kernels are held to the results of slower code at two levels. The stream tests push whole
 * texts through convert(), taking the expected result from an empty Kernels{} and then repeating
 * the run with the sets in kKernels under different chunk sizes, capacities, lending and read
 * failures. The later tests call kernel pointers directly and check the bytes written and how far
 * the text pointer moved, since an unmoved pointer is how a kernel says it took nothing. A kernel
 * pointer can be null, so those tests look at it before calling.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "dump_gen.h"
#include "fast_lines.h"
#include "line_scanner.h"
#include "memory_source.h"
#include "reference_scanner.h"
#include "sample_lines.h"

namespace hexloom {
namespace {

using testing::MemorySource;
using testing::StringSink;

// The defaulted comparison covers the bytes and both flags, so one ASSERT_EQ also catches a kernel
// that gives the right bytes but loses a failure.
struct Converted {
  std::string bytes;
  bool write_failed;
  bool read_failed;
  bool operator==(const Converted&) const = default;
};

// Source, input and sink are built anew on each call, so no state passes from one run to the next.
// The capacity goes to DumpInput and the chunk to the source, which lets a test vary either alone.
Converted convert(const std::string& text, Kernels kernels, std::size_t capacity,
                  std::size_t chunk, std::size_t fail_at = MemorySource::kNever,
                  std::size_t lend_until = 0) {
  MemorySource source(text, chunk, fail_at, lend_until);
  DumpInput input(source, capacity);
  StringSink sink;
  const ConvertResult result = convert_data_lines(input, sink, kernels);
  return {sink.bytes, result.write_failed, result.read_failed};
}

struct Kernel {
  const char* name;
  Kernels kernels;
};
// Initialisers go in the order canonical, general, general_lines. The last three sets leave out
// some of the best kernels, so that a faster one cannot hide a wrong result from another. The
// table is filled during static initialisation, so the functions called here must not need objects
// that are built later.
const std::vector<Kernel> kKernels = {
    {"portable", portable_kernels()},
    {"best", best_kernels()},
    {"best canonical only", {best_kernels().canonical, nullptr, nullptr}},
    {"best general only",
     {nullptr, best_kernels().general, best_kernels().general_lines}},
    {"best one general line at a time",
     {best_kernels().canonical, best_kernels().general, nullptr}},
};

// Every shape, block boundaries at every offset within a line and more.
TEST(FastPathTest, SameBytesAsTheGeneralScanner) {
  for (const gen::ShapeInfo& shape : gen::shapes()) {
    for (std::uint64_t seed : {1, 2, 3}) {
      const std::string text = gen::generate(shape.shape, seed, 6000);
      const Converted expected = convert(text, Kernels{}, 1 << 16, 1 << 16);
      // Without this, two empty results would compare equal and prove nothing.
      ASSERT_FALSE(expected.bytes.empty()) << shape.name;
      // A full line of 16 numbers takes 48 bytes with LF and 49 with CR LF, so 110 reaches past
      // the end of a second line in either form.
      for (std::size_t chunk = 1; chunk <= 110; ++chunk) {
        for (const Kernel& k : kKernels) {
          // Small pieces go into a large buffer here; the next check turns that round, with
          // capacities down to 1, less than a full line.
          ASSERT_EQ(convert(text, k.kernels, 4096, chunk), expected)
              << shape.name << " seed " << seed << " chunk " << chunk << " " << k.name;
          ASSERT_EQ(convert(text, k.kernels, chunk, 1 << 16), expected)
              << shape.name << " seed " << seed << " capacity " << chunk << " " << k.name;
          // Lent in place for the first half, then read.
          ASSERT_EQ(convert(text, k.kernels, 4096, chunk, MemorySource::kNever,
                            text.size() / 2),
                    expected)
              << shape.name << " seed " << seed << " lent chunk " << chunk << " "
              << k.name;
        }
      }
    }
  }
}

TEST(FastPathTest, SameBytesAndStatusWhenReadingFails) {
  for (const gen::ShapeInfo& shape : gen::shapes()) {
    const std::string text = gen::generate(shape.shape, 7, 3000);
    // 13 shares no factor with 48, so on lines of 48 bytes the failure moves to another column
    // each time: 0, 13, 26, 39, then 4 in the next line. Staying below the text size makes sure
    // that the failure is reached.
    for (std::size_t fail_at = 0; fail_at < text.size(); fail_at += 13) {
      const Converted expected = convert(text, Kernels{}, 256, 100, fail_at);
      ASSERT_TRUE(expected.read_failed);
      for (const Kernel& k : kKernels) {
        ASSERT_EQ(convert(text, k.kernels, 256, 100, fail_at), expected)
            << shape.name << " fail at " << fail_at << " " << k.name;
        ASSERT_EQ(convert(text, k.kernels, 256, 100, fail_at, text.size()), expected)
            << shape.name << " lent, fail at " << fail_at << " " << k.name;
      }
    }
  }
}

// The canonical kernel reads text not yet looked at for a Ctrl-Z: wherever
// one stands, the text must still end there.
TEST(FastPathTest, CtrlZEndsTheTextWhereverItStands) {
  const std::string text = gen::generate(gen::Shape::canonical_crlf, 9, 2000);
  for (std::size_t at = 0; at < text.size(); at += 7) {
    std::string cut = text;
    cut[at] = '\x1a';
    // The expected text is cut before the Ctrl-Z, so this run does not depend on how one is
    // handled. In the runs below real digits still follow it, and a kernel that reads on would add
    // bytes.
    const Converted expected = convert(cut.substr(0, at), Kernels{}, 1 << 16, 1 << 16);
    for (std::size_t chunk : {50, 64, 4096}) {
      for (const Kernel& k : kKernels) {
        ASSERT_EQ(convert(cut, k.kernels, 4096, chunk), expected)
            << "Ctrl-Z at " << at << " chunk " << chunk << " " << k.name;
        ASSERT_EQ(convert(cut, k.kernels, 4096, chunk, MemorySource::kNever, cut.size()),
                  expected)
            << "Ctrl-Z at " << at << " lent chunk " << chunk << " " << k.name;
      }
    }
  }
}

// Each kernel, on one line: it takes the line exactly when the line is in the
// common shape, and then gives what the scanner gives.
TEST(FastPathTest, KernelsTakeOnlyTheCommonShape) {
  const std::string body = "00 11 22 33 44 55 66 77 88 99 aA Bb CC dd EE fF";
  struct Case {
    std::string line;
    bool taken;
  };
  // The refused lines are each close to the common shape. The cut at 44 leaves 15 numbers (15 * 3
  // - 1), and index 20 is the space after the seventh number, here a zero byte. 0xC6 without its
  // top bit is 0x46, the letter F, so a kernel that looks at seven bits would wrongly take that
  // line.
  const std::vector<Case> cases = {
      {body + "\n", true},
      {body + "\r\n", true},
      {"  " + body + "\n", true},
      {body, false},         // no line end yet
      {body + "\r", false},  // CR may still be followed by more digits
      {body + "\r\r\n", false},
      {body + " \n", false},
      {body + "0\n", false},
      {body.substr(0, 44) + "\n", false},
      {"\t" + body + "\n", false},
      {body.substr(0, 5) + "\t" + body.substr(6) + "\n", false},
      {body.substr(0, 5) + "x" + body.substr(6) + "\n", false},
      {"0x" + body.substr(2) + "\n", false},
      {"+0" + body.substr(2) + "\n", false},
      {body.substr(0, 46) + "g\n", false},
      {body.substr(0, 46) + "\xc6\n", false},
      {std::string(body).replace(20, 1, 1, '\0') + "\n", false},
  };
  for (const Kernel& k : kKernels) {
    if (k.kernels.canonical == nullptr) continue;
    for (const Case& c : cases) {
      const char* text = c.line.data();
      std::uint8_t out[kFastLineBytes] = {};
      // The kernel moves text itself, so c.line.data() has to serve as the starting point in the
      // checks below.
      const std::size_t lines =
          k.kernels.canonical(text, c.line.data() + c.line.size(), out, 1);
      ASSERT_EQ(lines, c.taken ? 1u : 0u) << k.name << ": \"" << c.line << "\"";
      if (!c.taken) {
        EXPECT_EQ(text, c.line.data());
        continue;
      }
      EXPECT_EQ(text, c.line.data() + c.line.size());
      // The scanner gets the line without its line end but with any leading spaces, which must not
      // shift the 16 numbers.
      std::string content = c.line.substr(0, c.line.find_first_of("\r\n"));
      const ByteGroup group = scan_hex_fields(content);
      ASSERT_EQ(group.count, 16);
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i], static_cast<std::uint8_t>(group.slots[i] & 0xFF)) << k.name;
      }
    }
  }
}

// The general kernel on single lines: when it takes one, it gives what the
// plain reference gives, count included.
TEST(FastPathTest, GeneralKernelAgreesWithTheReference) {
  const GeneralKernel general = best_kernels().general;
  if (general == nullptr) GTEST_SKIP() << "no general kernel on this CPU";
  std::vector<std::string> lines = testing::sample_lines(3, 30000, kGeneralLineMax);
  for (const char* edge :
       {"", " ", "-", "+", "41 -", "zz", "-z", "0x", "0x0x1", "0X41", "-0x41", "0",
        "00x1", "41-42", "41+-42", "AAAAAAAAA", "AAAAAAAA", "\x80"}) {
    lines.emplace_back(edge);
  }
  // The literal is split because "\01" would be read as one octal escape. The length 3 is needed
  // too, as a plain C string would end at the zero byte.
  lines.emplace_back(
      "4\0"
      "1",
      3);
  // These two lines have the greatest length allowed, one blank and one with its number in the
  // very last position.
  lines.emplace_back(kGeneralLineMax, ' ');
  lines.push_back(std::string(kGeneralLineMax - 1, ' ') + "7");
  std::size_t taken = 0;
  for (const std::string& line : lines) {
    if (line.size() > kGeneralLineMax) continue;
    // Whatever follows the line must not matter: fill it with digits.
    std::string padded = line + std::string(kGeneralReadable, '7');
    std::uint8_t out[kFastLineBytes] = {};
    const int count = general(padded.data(), line.size(), out);
    // A refusal is no result and has to be left out before the comparison. Other negative counts
    // are results and must equal the reference's, with no bytes, hence the max below.
    if (count == kDeclined) continue;
    ++taken;
    const testing::ReferenceGroup expected = testing::reference_scan(line);
    ASSERT_EQ(count, expected.count) << "line \"" << line << "\"";
    ASSERT_EQ(std::vector<std::uint8_t>(out, out + std::max(count, 0)), expected.bytes)
        << "line \"" << line << "\"";
  }
  // A kernel that refused everything would pass the loop, so more than half of the lines must be
  // taken.
  EXPECT_GT(taken, lines.size() / 2);
}

// The general lines kernel on single lines with carriage returns put in:
// it takes a line only whole, and then gives what the reference gives for
// the line without them.
TEST(FastPathTest, GeneralLinesKernelDropsCarriageReturns) {
  const GeneralLinesKernel kernel = best_kernels().general_lines;
  if (kernel == nullptr) GTEST_SKIP() << "no general kernel on this CPU";
  gen::Random random(11);
  std::vector<std::string> lines = testing::sample_lines(5, 20000, kGeneralLineMax);
  // The number sits at the very end of each line, so these sizes place it just before, across or
  // after multiples of 64.
  for (std::size_t size : {63, 64, 127, 128, 254, 255, 256, 300}) {
    lines.push_back(std::string(size - 2, ' ') + "7F");
  }
  std::size_t taken = 0;
  for (const std::string& line : lines) {
    std::string raw;
    for (char c : line) {
      if (random.below(8) == 0) raw += '\r';
      raw += c;
    }
    if (random.below(2) == 0) raw += '\r';  // CR LF
    const std::string text = raw + "\n" + std::string(kGeneralReadable, '7');
    const char* p = text.data();
    std::uint8_t out[kFastLineBytes] = {};
    // The end passed is just past the line feed, the limit is one line, and the digits beyond must
    // not be used.
    const std::size_t bytes =
        kernel(p, text.data() + raw.size() + 1, out, kFastLineBytes, 1);
    if (p == text.data()) {
      EXPECT_EQ(bytes, 0u);
      continue;
    }
    ASSERT_EQ(p, text.data() + raw.size() + 1) << "line \"" << line << "\"";
    ++taken;
    const testing::ReferenceGroup expected = testing::reference_scan(line);
    // This kernel returns bytes and no count, so a negative reference count shows up here as no
    // bytes at all.
    ASSERT_EQ(
        std::vector<std::uint8_t>(out, out + bytes),
        std::vector<std::uint8_t>(expected.bytes.begin(),
                                  expected.bytes.begin() + std::max(expected.count, 0)))
        << "line \"" << line << "\"";
  }
  EXPECT_GT(taken, lines.size() / 2);
}

TEST(FastPathTest, GeneralLinesKernelStopsAtTheBlockEndAndAtItsLimits) {
  const GeneralLinesKernel kernel = best_kernels().general_lines;
  if (kernel == nullptr) GTEST_SKIP() << "no general kernel on this CPU";
  const std::string text = "1 2\n3\n-4 5 6\n7 8" + std::string(kGeneralReadable, '\n');
  // The three complete lines give 2 + 1 + 3 = 6 bytes. The padding is line feeds, so a kernel that
  // looked past end would find "7 8" complete and take it too.
  const char* end = text.data() + text.find('7') + 3;  // "7 8" has no line feed yet
  std::vector<std::uint8_t> out(64);
  const char* p = text.data();
  EXPECT_EQ(kernel(p, end, out.data(), out.size(), 9), 6u);
  EXPECT_EQ(p, text.data() + text.find('7'));
  // -4 is stored as its low byte, 256 - 4 = 252 or 0xFC.
  EXPECT_EQ(out[3], 0xFC);
  p = text.data();
  EXPECT_EQ(kernel(p, end, out.data(), out.size(), 2), 3u);
  EXPECT_EQ(p, text.data() + text.find('-'));
  p = text.data();
  // The first line uses 2 bytes and leaves kFastLineBytes - 1. The kernel must stop there although
  // "3" needs a single byte, because it asks for room for a full line before it starts one.
  EXPECT_EQ(kernel(p, end, out.data(), kFastLineBytes + 1, 9), 2u);
  EXPECT_EQ(p, text.data() + text.find('3'));
}

TEST(FastPathTest, KernelsStopAtMaxLines) {
  std::string text;
  for (int i = 0; i < 5; ++i) text += "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\n";
  for (const Kernel& k : kKernels) {
    if (k.kernels.canonical == nullptr) continue;
    const char* p = text.data();
    std::vector<std::uint8_t> out(5 * kFastLineBytes);
    EXPECT_EQ(k.kernels.canonical(p, text.data() + text.size(), out.data(), 3), 3u);
    // The two 48s differ in meaning: here it is the characters in a line, while the output offset
    // below is 3 lines of 16 bytes. The second call carries on from the moved pointer, and the
    // last of 80 bytes lands in out[79].
    EXPECT_EQ(p, text.data() + 3 * 48);
    EXPECT_EQ(k.kernels.canonical(p, text.data() + text.size(), out.data() + 48, 9), 2u);
    EXPECT_EQ(p, text.data() + text.size());
    EXPECT_EQ(out[79], 0x10);
  }
}

}  // namespace
}  // namespace hexloom
