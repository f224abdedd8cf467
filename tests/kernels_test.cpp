// Every kernel set this CPU can run, against the scanner and the plain
// reference: whole conversions of every generated shape, and single lines.
#include "convert/kernels.h"
#include "convert/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "dump_gen.h"
#include "line_scanner.h"
#include "memory_source.h"
#include "read/dump_reader.h"
#include "reference_scanner.h"
#include "sample_lines.h"

namespace hexloom {
namespace gen {
void PrintTo(const ShapeInfo& shape, std::ostream* out) { *out << shape.name; }
}  // namespace gen
namespace {

using testing::MemorySource;
using testing::StringSink;

// The runnable sets; says so when no vector set is among them.
std::vector<const KernelSet*> sets_under_test() {
  std::vector<const KernelSet*> sets = runnable_kernel_sets();
  if (std::all_of(sets.begin(), sets.end(),
                  [](const KernelSet* set) { return set->features == 0; })) {
    std::printf(
        "note: no vector kernel set runs on this CPU; testing the portable ones\n");
  }
  return sets;
}

// Those with a window decoder.
std::vector<const KernelSet*> window_sets_under_test() {
  std::vector<const KernelSet*> sets = sets_under_test();
  std::erase_if(sets, [](const KernelSet* set) { return set->window == nullptr; });
  return sets;
}

constexpr KernelSet kScannerOnly{"scanner only", 0, nullptr, nullptr, nullptr};

// Each runnable set whole, and each of its kernels alone.
struct Variant {
  std::string name;
  KernelSet kernels;
};
std::vector<Variant> variants() {
  std::vector<Variant> all;
  for (const KernelSet* set : sets_under_test()) {
    all.push_back({set->name, *set});
    if (set->window == nullptr) continue;
    all.push_back({std::string(set->name) + " canonical only",
                   {set->name, set->features, set->canonical, nullptr, nullptr}});
    all.push_back({std::string(set->name) + " window only",
                   {set->name, set->features, nullptr, set->window, nullptr}});
    if (set->layout == nullptr) continue;
    all.push_back({std::string(set->name) + " layout only",
                   {set->name, set->features, nullptr, nullptr, nullptr, set->layout}});
  }
  return all;
}

struct Converted {
  std::string bytes;
  bool write_failed;
  bool read_failed;
  bool operator==(const Converted&) const = default;
};

Converted convert(const std::string& text, const KernelSet& kernels, std::size_t capacity,
                  std::size_t chunk, std::size_t fail_at = MemorySource::kNever,
                  std::size_t lend_until = 0) {
  MemorySource source(text, chunk, fail_at, lend_until);
  StringSink sink;
  const ReadResult result = read_data_lines(source, sink, kernels, capacity);
  return {sink.bytes, result.write_failed, result.read_failed};
}

TEST(KernelSetsTest, BestIsTheFirstRunnableAndPortableSetsRunEverywhere) {
  const std::vector<const KernelSet*> runnable = runnable_kernel_sets();
  ASSERT_FALSE(runnable.empty());
  EXPECT_EQ(&best_kernel_set(), runnable.front());
  for (const KernelSet* set : kernel_sets()) {
    EXPECT_NE(set->canonical, nullptr) << set->name;
    if (set->features == 0) {
      EXPECT_TRUE(runs_here(*set)) << set->name;
    }
  }
  EXPECT_EQ(std::count_if(runnable.begin(), runnable.end(),
                          [](const KernelSet* set) { return set->features == 0; }),
            2);
}

// Each set's classification of every byte value, against the character
// classes that the scanner uses.
TEST(KernelSetsTest, WindowClassesAreTheCharacterClasses) {
  for (const KernelSet* set : window_sets_under_test()) {
    ASSERT_NE(set->classify, nullptr) << set->name;
    for (unsigned first = 0; first < 256; first += 64) {
      char window[64];
      for (unsigned i = 0; i < 64; ++i) window[i] = static_cast<char>(first + i);
      WindowMasks masks;
      std::uint8_t pairs[64];
      set->classify(window, masks, pairs);
      const auto value = [&](unsigned i) {
        const auto c = static_cast<unsigned char>(first + i);
        return hex_value(c) < 16 ? hex_value(c) : 0u;
      };
      for (unsigned i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(first + i);
        const bool digit = hex_value(c) < 16;
        const bool x = c == 'x' || c == 'X';
        const bool sign = c == '+' || c == '-';
        const auto bit = [&](std::uint64_t mask) { return ((mask >> i) & 1) != 0; };
        const std::string where = std::string(set->name) + " byte " + std::to_string(c);
        EXPECT_EQ(bit(masks.digit), digit) << where;
        EXPECT_EQ(bit(masks.zero), c == '0') << where;
        EXPECT_EQ(bit(masks.x), x) << where;
        EXPECT_EQ(bit(masks.sign), sign) << where;
        EXPECT_EQ(bit(masks.rare), x || sign) << where;
        EXPECT_EQ(bit(masks.minus), c == '-') << where;
        EXPECT_EQ(bit(masks.junk), !digit && !x && !sign && !is_space(c)) << where;
        EXPECT_EQ(bit(masks.lf), c == '\n') << where;
        EXPECT_EQ(bit(masks.cr), c == '\r') << where;
        if (i >= 2) {
          EXPECT_EQ(pairs[i], value(i - 2) << 4 | value(i - 1)) << where;
        }
      }
    }
  }
}

// Every shape, one test each, window boundaries at every offset within a
// line and more.
class EveryShapeTest : public ::testing::TestWithParam<gen::ShapeInfo> {};

TEST_P(EveryShapeTest, SameBytesAsTheScanner) {
  const std::vector<Variant> all = variants();
  const gen::ShapeInfo& shape = GetParam();
  {
    for (std::uint64_t seed : {1, 2, 3}) {
      const std::string text = gen::generate(shape.shape, seed, 6000);
      const Converted expected = convert(text, kScannerOnly, 1 << 16, 1 << 16);
      ASSERT_FALSE(expected.bytes.empty()) << shape.name;
      for (std::size_t chunk = 1; chunk <= 110; ++chunk) {
        for (const Variant& k : all) {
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

INSTANTIATE_TEST_SUITE_P(Kernels, EveryShapeTest, ::testing::ValuesIn(gen::shapes()),
                         [](const ::testing::TestParamInfo<gen::ShapeInfo>& info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

TEST(KernelsTest, SameBytesAndStatusWhenReadingFails) {
  const std::vector<Variant> all = variants();
  for (const gen::ShapeInfo& shape : gen::shapes()) {
    const std::string text = gen::generate(shape.shape, 7, 3000);
    for (std::size_t fail_at = 0; fail_at < text.size(); fail_at += 13) {
      const Converted expected = convert(text, kScannerOnly, 256, 100, fail_at);
      ASSERT_TRUE(expected.read_failed);
      for (const Variant& k : all) {
        ASSERT_EQ(convert(text, k.kernels, 256, 100, fail_at), expected)
            << shape.name << " fail at " << fail_at << " " << k.name;
        ASSERT_EQ(convert(text, k.kernels, 256, 100, fail_at, text.size()), expected)
            << shape.name << " lent, fail at " << fail_at << " " << k.name;
      }
    }
  }
}

// Outputs that fill the writer many times, so that it runs out of room at
// every place in a line, lines that span windows among them.
TEST(KernelsTest, SameBytesWhenTheWriterFillsMidLine) {
  const std::vector<Variant> all = variants();
  for (const gen::Shape shape : {gen::Shape::prefixed, gen::Shape::ragged}) {
    const std::string text = gen::generate(shape, 5, 1500000);
    const Converted expected = convert(text, kScannerOnly, 1 << 16, 1 << 16);
    for (const Variant& k : all) {
      ASSERT_EQ(convert(text, k.kernels, 1 << 16, 1 << 16), expected) << k.name;
    }
  }
}

// The kernels read text not yet looked at for a Ctrl-Z: wherever one
// stands, the text must still end there.
TEST(KernelsTest, CtrlZEndsTheTextWhereverItStands) {
  const std::vector<Variant> all = variants();
  for (const gen::Shape shape : {gen::Shape::canonical_crlf, gen::Shape::messy}) {
    const std::string text = gen::generate(shape, 9, 2000);
    for (std::size_t at = 0; at < text.size(); at += 7) {
      std::string cut = text;
      cut[at] = '\x1a';
      const Converted expected =
          convert(cut.substr(0, at), kScannerOnly, 1 << 16, 1 << 16);
      for (std::size_t chunk : {50, 64, 4096}) {
        for (const Variant& k : all) {
          ASSERT_EQ(convert(cut, k.kernels, 4096, chunk), expected)
              << "Ctrl-Z at " << at << " chunk " << chunk << " " << k.name;
          ASSERT_EQ(
              convert(cut, k.kernels, 4096, chunk, MemorySource::kNever, cut.size()),
              expected)
              << "Ctrl-Z at " << at << " lent chunk " << chunk << " " << k.name;
        }
      }
    }
  }
  // In pieces large enough to be decoded in place, where the kernels
  // themselves take no line with a Ctrl-Z: in a text column, among the
  // fields, in a line that gives no byte, in a window of any kind.
  for (const gen::Shape shape :
       {gen::Shape::canonical_crlf, gen::Shape::text_column, gen::Shape::block_lines,
        gen::Shape::ragged, gen::Shape::messy}) {
    const std::string text = gen::generate(shape, 5, 3 * DumpReader::kInPlace);
    for (std::size_t at = 101; at < text.size(); at += 211) {
      std::string cut = text;
      cut[at] = '\x1a';
      const Converted expected =
          convert(cut.substr(0, at), kScannerOnly, 1 << 16, 1 << 16);
      for (const Variant& k : all) {
        ASSERT_EQ(convert(cut, k.kernels, 1 << 20, 1 << 20), expected)
            << "Ctrl-Z at " << at << " " << k.name << " shape "
            << static_cast<int>(shape);
        ASSERT_EQ(
            convert(cut, k.kernels, 1 << 20, 1 << 20, MemorySource::kNever, cut.size()),
            expected)
            << "Ctrl-Z at " << at << " lent " << k.name << " shape "
            << static_cast<int>(shape);
      }
    }
  }
}

// Each canonical kernel, on one line: it takes the line exactly when the
// line is in one of its shapes, and then gives what the scanner gives.
TEST(KernelsTest, CanonicalKernelTakesOnlyItsShapes) {
  const std::string body = "00 11 22 33 44 55 66 77 88 99 aA Bb CC dd EE fF";
  const std::string wide = body.substr(0, 24) + " " + body.substr(24);
  std::string prefixed;
  for (int i = 0; i < 16; ++i)
    prefixed +=
        (i > 0 ? " 0" : "0") + std::string("xX").substr(i % 2, 1) + body.substr(3 * i, 2);
  const std::string eight = body.substr(0, 23);
  std::string one_each;
  for (int i = 0; i < 16; ++i) one_each += body.substr(3 * i, 2) + "\n";
  std::string tabs = body;
  std::replace(tabs.begin(), tabs.end(), ' ', '\t');
  struct Case {
    std::string line;
    bool taken;
  };
  const std::vector<Case> cases = {
      {body + "\n", true},
      {body + "\r\n", true},
      {"  " + body + "\n", true},
      {"\t" + body + "\n", false},
      {tabs + "\n", true},
      // Past the sixteenth field nothing counts but a CR that may join.
      {body + " \n", true},
      {body + " \r\n", true},
      {body + "\t\n", true},
      {body + " \r", false},
      {body + "  0123456789abcdef\r\n", true},
      {body + "|x-1 \r\r 5\n", true},
      {body + "\r\r\n", false},
      {body + "\r5\n", false},
      {body + "0\n", false},
      {body, false},         // no line end yet
      {body + "\r", false},  // CR may still be followed by more digits
      {body + " text", false},
      {wide + "\n", true},
      {wide + "\r\n", true},
      {wide.substr(0, 23) + "\t\t" + wide.substr(25) + " |text|\n", true},
      {wide.substr(0, 23) + " x" + wide.substr(25) + "\n", false},
      {wide + "0\n", false},
      {prefixed + "\n", true},
      {prefixed + "\r\n", true},
      {prefixed.substr(0, 40) + "1" + prefixed.substr(41) + "\n", false},
      {prefixed.substr(0, 44) + "-" + prefixed.substr(45) + "\n", false},
      {prefixed + "7\n", false},
      // A prefix wrong in either field of a pair, the last one included.
      {prefixed.substr(0, 15) + "O" + prefixed.substr(16) + "\n", false},
      {prefixed.substr(0, 76) + "y" + prefixed.substr(77) + "\n", false},
      {prefixed.substr(0, 71) + "\0" + prefixed.substr(72) + "\n", false},
      // Lines of eight numbers, two at a time, and of one, sixteen.
      {eight + "\n" + eight + "\n", true},
      {eight + "\n " + eight + "\n", false},
      {eight + "\n" + eight + " \n", false},
      {eight + "\r\n" + eight + "\r\n", true},
      {eight + "\r\n " + eight + "\r\n", false},
      {eight + "\r\n" + eight + "\n", false},
      {eight + "\r\r" + eight + "\r\n", false},
      {eight + "\n" + eight + "\r\n", false},
      {one_each, true},
      {one_each.substr(0, 45) + "\r\n", false},
      {one_each.substr(0, 20) + "\r" + one_each.substr(21), false},
      // A blank for a line end at each place in the three words of a period.
      {one_each.substr(0, 8) + " " + one_each.substr(9), false},
      {one_each.substr(0, 23) + " " + one_each.substr(24), false},
      {one_each.substr(0, 44) + " " + one_each.substr(45), false},
      {body.substr(0, 44) + "\n", false},
      {body.substr(0, 5) + "\v" + body.substr(6) + "\n", false},
      {body.substr(0, 5) + "x" + body.substr(6) + "\n", false},
      {"0x" + body.substr(2) + "\n", false},
      {"+0" + body.substr(2) + "\n", false},
      {body.substr(0, 46) + "g\n", false},
      {body.substr(0, 46) + "\xc6\n", false},
      {std::string(body).replace(20, 1, 1, '\0') + "\n", false},
  };
  for (const KernelSet* set : sets_under_test()) {
    for (const Case& c : cases) {
      const char* text = c.line.data();
      std::uint8_t out[kMaxFields] = {};
      const std::size_t lines =
          set->canonical(text, c.line.data() + c.line.size(), out, 1);
      ASSERT_EQ(lines, c.taken ? 1u : 0u) << set->name << ": \"" << c.line << "\"";
      if (!c.taken) {
        EXPECT_EQ(text, c.line.data());
        continue;
      }
      EXPECT_EQ(text, c.line.data() + c.line.size());
      std::string content = c.line.substr(0, c.line.size() - 1);
      std::erase(content, '\r');
      const ByteGroup group = scan_hex_fields(content);
      ASSERT_EQ(group.count, 16);
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i], static_cast<std::uint8_t>(group.slots[i] & 0xFF)) << set->name;
      }
    }
  }
}

TEST(KernelsTest, CanonicalKernelStopsAtMaxLines) {
  std::string text;
  for (int i = 0; i < 5; ++i) text += "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\n";
  for (const KernelSet* set : sets_under_test()) {
    const char* p = text.data();
    std::vector<std::uint8_t> out(5 * kMaxFields);
    EXPECT_EQ(set->canonical(p, text.data() + text.size(), out.data(), 3), 3u);
    EXPECT_EQ(p, text.data() + 3 * 48);
    EXPECT_EQ(set->canonical(p, text.data() + text.size(), out.data() + 48, 9), 2u);
    EXPECT_EQ(p, text.data() + text.size());
    EXPECT_EQ(out[79], 0x10);
  }
}

// A layout is learned only from a line whose fields are its digit pairs
// whatever their values; each set's layout kernel then takes the chunks of
// lines of it, its digits changed, as the scanner reads them, and stops at
// the first chunk with a line that differs.
TEST(KernelsTest, LayoutKernelTakesTheLinesOfItsLayout) {
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "5A ";
  struct Case {
    std::string line;
    bool learned;
  };
  const std::vector<Case> cases = {
      {"41 42 43\n", true},
      {"0x41 0X42 0x4a\r\n", true},
      {"  41\t42  aF\n", true},
      {"41\n", true},
      {"00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n", true},
      {seventeen.substr(0, 47) + "\n", true},
      {std::string(125, ' ') + "41\n", true},
      {std::string(126, ' ') + "41\n", false},  // past a chunk
      {seventeen + "\n", false},                // the scanner takes sixteen
      {"4142\n", false},
      {"414 42\n", false},
      {"4 42\n", false},
      {"41 -42\n", false},
      {"41 +42\n", false},
      {"41 x42\n", false},
      {"41x 42\n", false},
      {"00x41\n", false},
      {"0x 41\n", false},
      {"41\r42\n", false},
      {"41 \r 42\n", false},
      {"41\r\r\n", false},
      {"41 42 zz\n", false},
      {"41 42\v\n", false},
      {"41 \x1a\n", false},
      {"41 42", false},
      {"\n", false},
      {"   \n", false},
  };
  // Canonical bodies are the canonical kernel's unless there is none.
  for (const std::string& canonical :
       {std::string("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n"),
        std::string("00\t11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF \r\n")}) {
    Layout layout;
    LineScanner scanner;
    EXPECT_FALSE(learn_layout(canonical.data(), canonical.data() + canonical.size(), scanner,
                              layout, false));
  }
  const char* const kDigits = "0123456789abcdefABCDEF";
  std::uint64_t random = 7;
  for (const Case& c : cases) {
    Layout layout;
    LineScanner scanner;
    const char* end = c.line.data() + c.line.size();
    ASSERT_EQ(learn_layout(c.line.data(), end, scanner, layout, true), c.learned)
        << "\"" << c.line << "\"";
    if (!c.learned) continue;
    // Lines of it with other digits, the fifth-last with a blank that
    // differs: the kernel stops at the chunk that holds it.
    const int count = 3 * layout.lines + 7;
    std::string text;
    for (int l = 0; l < count; ++l) {
      std::string line = c.line;
      for (int i = 0; i < layout.line; ++i) {
        if ((layout.digit[i / 64] >> (i % 64) & 1) == 0) continue;
        random = random * 6364136223846793005u + 1442695040888963407u;
        line[static_cast<std::size_t>(i)] = kDigits[(random >> 33) % 22];
      }
      if (l == count - 5) {
        line.pop_back();
        line += " \n";
      }
      text += line;
    }
    const int whole = (count - 5) / layout.lines;
    std::string expected;
    for (std::size_t at = 0; at < static_cast<std::size_t>(whole * layout.chunk);
         at += static_cast<std::size_t>(layout.line)) {
      std::string content = text.substr(at, static_cast<std::size_t>(layout.line) - 1);
      std::erase(content, '\r');
      const ByteGroup group = scan_hex_fields(content);
      for (int i = 0; i < group.count; ++i) expected += static_cast<char>(group.slots[i]);
    }
    // What the kernels may read past the end.
    const std::string held = text + std::string(kWindowReadable, '\n');
    for (const KernelSet* set : sets_under_test()) {
      if (set->layout == nullptr) continue;
      std::vector<std::uint8_t> out(text.size());
      const char* p = held.data();
      const std::size_t bytes =
          set->layout(p, held.data() + text.size(), out.data(), out.size(), layout);
      EXPECT_EQ(p - held.data(), whole * layout.chunk) << set->name << " " << c.line;
      EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytes)),
                expected)
          << set->name << " " << c.line;
      // The least room it takes a chunk with: one chunk, written inside it.
      std::vector<std::uint8_t> least(Layout::kWriteMax);
      p = held.data();
      EXPECT_EQ(set->layout(p, held.data() + text.size(), least.data(), least.size(), layout),
                static_cast<std::size_t>(layout.fields))
          << set->name << " " << c.line;
      EXPECT_EQ(p - held.data(), layout.chunk) << set->name << " " << c.line;
    }
  }
}

// The window decoder over many lines in a row, with carriage returns put in
// at random, so that lines start at every offset of a window: every line it
// takes gives what the reference gives for the line without them, and it
// takes every line but those over its limit.
TEST(KernelsTest, WindowDecoderAgreesWithTheReference) {
  std::vector<std::string> lines = testing::sample_lines(5, 20000, 300);
  for (const char* edge :
       {"", "-", "41 -", "0x", "0x0x1", "-0x41", "00x1", "41-42", "41+-42", "AAAAAAAAA",
        "AAAAAAAA", "1 2 3 4 5 6 7 8 9 A B C D E F 10 11"}) {
    lines.emplace_back(edge);
  }
  lines.push_back(std::string(kWindowLineMax, ' ') + "1");
  gen::Random random(13);
  std::string text;
  std::vector<std::size_t> starts;
  for (const std::string& line : lines) {
    starts.push_back(text.size());
    for (char c : line) {
      if (random.below(40) == 0) text += std::string(1 + random.below(3), '\r');
      text += c;
    }
    if (random.below(2) == 0) text += '\r';
    text += '\n';
  }
  starts.push_back(text.size());
  const std::size_t size = text.size();
  text += std::string(kWindowReadable, '7');  // read past the end, and must not matter
  const auto line_at = [&](const char* p) {
    const auto at = static_cast<std::size_t>(p - text.data());
    const auto found = std::lower_bound(starts.begin(), starts.end(), at);
    EXPECT_TRUE(found != starts.end() && *found == at) << "not a line start: " << at;
    return static_cast<std::size_t>(found - starts.begin());
  };
  for (const KernelSet* set : window_sets_under_test()) {
    const char* p = text.data();
    std::vector<std::uint8_t> out(1 << 12);
    while (p != text.data() + size) {
      const std::size_t from = line_at(p);
      const WindowResult result = set->window(p, text.data() + size, out.data(),
                                              out.size(), static_cast<std::size_t>(-1));
      const std::size_t to = line_at(p);
      std::vector<std::uint8_t> expected;
      for (std::size_t i = from; i < to; ++i) {
        const testing::ReferenceGroup group = testing::reference_scan(lines[i]);
        expected.insert(expected.end(), group.bytes.begin(),
                        group.bytes.begin() + std::max(group.count, 0));
      }
      ASSERT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + result.bytes),
                expected)
          << set->name << " lines " << from << " to " << to << ", \"" << lines[from]
          << "\"";
      if (result.stop == WindowStop::too_long) {
        ASSERT_GT(lines[to].size(), kWindowLineMax) << set->name;
        p = text.data() + starts[to + 1];
      } else if (p != text.data() + size) {
        ASSERT_EQ(result.stop, WindowStop::limit) << set->name;
      }
    }
  }
}

// Lines the masks must read exactly as the scanner does: long runs, leading
// zeros, prefixes, and CRs that join, each placed at every offset of a
// window, so that each crosses a window's end at every place, and with LF and
// CR LF.  Bytes in hex; the reference must agree with the table too.
TEST(KernelsTest, WindowDecoderTakesTheHardLines) {
  struct Case {
    std::string line;
    std::string bytes;
  };
  const std::string nines = "123456789123456789123456789123456789123456789123456789";
  const std::vector<Case> cases = {
      {"AAAAAAAA", "AA"},   // eight significant digits fit
      {"AAAAAAAAA", "FF"},  // the ninth overflows
      {"-AAAAAAAA", "56"},
      {"-AAAAAAAAA", "00"},
      {"AAAAAAAAAB", "FF 0B"},
      {"0000000041", "41"},
      {"000000000123456789", "FF"},
      {"00000000012345678", "78"},
      {"FFFFFFFFFFFFFFFFFFFF", "FF FF FF"},
      {"123456789A 42", "FF 0A 42"},
      {"1234567890 5", "FF 00 05"},
      {"12345678900000000015", "FF 15"},
      {"-123456789AB -5", "00 AB FB"},
      {nines + nines, "FF FF FF FF FF FF FF FF FF FF FF FF"},
      {nines.substr(0, 30), "FF FF FF 23"},
      {std::string(70, '0') + "1", "01"},
      {"0x123456789", "FF"},
      {"-0x123456789", "00"},
      {"0x123456789A", "FF 0A"},
      {"0x0x1", "00"},
      {"0x0x", "00"},
      {"0x", "00"},
      {"0X41 0x0X42", "41 00"},
      {"00x1", "00"},
      {"-0x41", "BF"},
      {"4\r1", "41"},
      {"4\r\r1 2", "41 02"},
      {"4\r\r\r1", "41"},
      {"-\r5", "FB"},
      {"0\rx41", "41"},
      {"41\r \r42", "41 42"},
      {"1234\r56789A", "FF 0A"},
      {"AAAAAAAAA\r\rB", "FF 0B"},
      {"1 2 3 4 5 6 7 8 9 A B C D E F 123456789AB",
       "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F FF"},
      {"1 2 3 4 5 6 7 8 9 A B C D E 123456789AB 5",
       "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E FF AB"},
      // Plain lines: past the sixteenth field, and past junk, nothing counts,
      // wherever a window ends.
      {"1 2 3 4 5 6 7 8 9 A B C D E F 10 11 12",
       "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"},
      {"41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53",
       "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50"},
      {"41 z 42 43 44 45 46 47 48 49 4A 4B", "41"},
      {std::string("41 42\0 43 44 45 46 47 48 49 4A 4B 4C", 36), "41 42"},
      // A lone 0 after a split, then x: a new field with a prefix, and no
      // minus; and a second x after it is junk.
      {"1234567890x1", "FF 01"},
      {"-1234567890x12 3", "00 12 03"},
      {"1234567890x0x1", "FF 00"},
      {"12345678901234567890x123456789A", "FF FF FF 0A"},
      // Long runs with CRs in them, so that a window rebuilt without its CRs
      // ends inside the run at every place.
      {"4249\rDCeAa0-f00", "FF 00 00"},
      {"12345678\r\r9A 5", "FF 0A 05"},
      {"1\r2\r3\r4\r5\r6\r7\r8\r9\r1\r2\r3\r4\r5\r6\r7\r8\r9\r0", "FF FF 00"},
      // Runs of CRs longer than a window, so that windows of CRs alone are
      // passed over, after a raw window: what stands before them still stops
      // or joins.
      {std::string(60, ' ') + "41 z" + std::string(130, '\r') + " 42", "41"},
      {std::string(60, ' ') + "4" + std::string(130, '\r') + "1 5", "41 05"},
  };
  const auto hex = [](const std::string& bytes) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < bytes.size(); i += 3)
      out.push_back(
          static_cast<std::uint8_t>(std::stoi(bytes.substr(i, 2), nullptr, 16)));
    return out;
  };
  for (const Case& c : cases) {
    std::string plain = c.line;
    std::erase(plain, '\r');
    const testing::ReferenceGroup group = testing::reference_scan(plain);
    ASSERT_EQ(std::vector<std::uint8_t>(group.bytes.begin(),
                                        group.bytes.begin() + std::max(group.count, 0)),
              hex(c.bytes))
        << "the table is wrong: \"" << c.line << "\"";
  }
  for (const KernelSet* set : window_sets_under_test()) {
    for (const Case& c : cases) {
      for (const char* line_end : {"\n", "\r\n"}) {
        for (std::size_t offset = 0; offset < 66; ++offset) {
          // A line of blanks before it gives no byte and moves it along.
          const std::string before =
              offset > 0 ? std::string(offset - 1, ' ') + "\n" : "";
          // Lines after it, so that the windows after its own are decoded too.
          std::string after;
          for (int i = 0; i < 40; ++i) after += "7\n";
          const std::string text =
              before + c.line + line_end + after + std::string(kWindowReadable, '\n');
          const char* end = text.data() + text.size() - kWindowReadable;
          const char* p = text.data();
          std::vector<std::uint8_t> out(256);
          const WindowResult result =
              set->window(p, end, out.data(), out.size(), static_cast<std::size_t>(-1));
          std::vector<std::uint8_t> expected = hex(c.bytes);
          expected.insert(expected.end(), 40, 7);
          const std::string where = std::string(set->name) + " \"" + c.line + "\" at " +
                                    std::to_string(offset) +
                                    (line_end[0] == '\r' ? " CR LF" : "");
          EXPECT_EQ(p, end) << where;
          EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + result.bytes),
                    expected)
              << where;
        }
      }
    }
  }
}

// On whole generated dumps of every shape, one call of the window decoder
// takes every line but the last, which has no line end after it: a decoder
// that gave lines up to the scanner would still give the right bytes, and
// only this sees it.
TEST(KernelsTest, WindowDecoderTakesWholeDumps) {
  for (const gen::ShapeInfo& shape : gen::shapes()) {
    if (shape.shape == gen::Shape::single_line) continue;  // over the limit
    std::string text = gen::generate(shape.shape, 11, 200000);
    // The last line without its line end.
    text.erase(0, text.find('\n') + 1);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t last_line = text.rfind('\n') + 1;
    text += std::string(kWindowReadable, '\n');
    const char* end = text.data() + text.size() - kWindowReadable;
    for (const KernelSet* set : window_sets_under_test()) {
      const char* p = text.data();
      std::vector<std::uint8_t> out(text.size());
      const WindowResult result = set->window(p, end, out.data(), out.size(), kAllLines);
      EXPECT_EQ(result.stop, WindowStop::not_whole) << set->name << " " << shape.name;
      EXPECT_EQ(static_cast<std::size_t>(p - text.data()), last_line)
          << set->name << " " << shape.name;
    }
  }
}

// Where the window decoder stops and why, for every set: one scenario a row.
TEST(KernelsTest, WindowDecoderSaysWhyItStopped) {
  struct Case {
    std::string what;
    std::string text;
    std::size_t start;  // where the kernel begins in text
    std::size_t end;    // where the text it may take ends
    std::size_t room;
    std::size_t max_lines;
    std::string bytes;  // what it writes
    WindowStop stop;
    std::size_t stopped_at;  // where it leaves p
  };
  const std::string lines = "1 2\n3\n-4 5 6\n";
  const std::string split = lines + "1234567890x1\n7 8" + std::string(64, '\n');
  const std::size_t unended = split.find("7 8");  // "7 8" has no line feed yet
  const std::string long_line =
      "1 2\n" + std::string(kWindowLineMax + 1, ' ') + "1\n" + std::string(64, '\n');
  std::string many = "1\n2\n3\n";
  for (int i = 0; i < 32; ++i) many += "4 ";
  many += "\n5\n" + std::string(64, '\n');
  const std::vector<Case> cases = {
      {"a prefix after a split, worked out again", split, 0, unended + 3, 256, 9,
       "\x01\x02\x03\xFC\x05\x06\xFF\x01", WindowStop::not_whole, unended},
      {"a line without its line feed", split, unended, unended + 3, 256, 9, "",
       WindowStop::not_whole, unended},
      {"too little room for a window's bytes", split, 0, unended + 3, kMaxFields, 9, "",
       WindowStop::limit, 0},
      {"a line over the limit", long_line, 0, long_line.size() - 65, 256, 9, "\x01\x02",
       WindowStop::too_long, 4},
      {"a line over the limit, once its line feed is in", long_line, 0,
       long_line.size() - 64, 256, 9, "\x01\x02\x01", WindowStop::not_whole,
       long_line.size() - 64},
      {"max_lines reached within a window", many, 0, many.size() - 64, 256, 1,
       "\x01\x02\x03", WindowStop::limit, 6},
  };
  for (const KernelSet* set : window_sets_under_test()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(set->name) + ": " + c.what);
      std::vector<std::uint8_t> out(256);
      const char* p = c.text.data() + c.start;
      const WindowResult result =
          set->window(p, c.text.data() + c.end, out.data(), c.room, c.max_lines);
      EXPECT_EQ(result.stop, c.stop);
      ASSERT_EQ(result.bytes, c.bytes.size());
      EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(result.bytes)),
                c.bytes);
      EXPECT_EQ(p - c.text.data(), static_cast<long>(c.stopped_at));
    }
  }
}

}  // namespace
}  // namespace hexloom
