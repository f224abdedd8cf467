// The library's public calls, C++ and C: the bytes and name of the program,
// the dump of hexloom-dump, and the rule of names.
#include <gtest/gtest.h>

#include <cstddef>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/kernels.h"
#include "dump_gen.h"
#include "hexloom/hexloom.h"
#include "hexloom/hexloom.hpp"
#include "library/api_internal.h"
#include "reference_dump.h"
#include "test_env.h"

// Every allocation of this program counted, so that a test can see how much
// memory a call holds at most.
namespace {
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
constexpr std::size_t kCountRoom = alignof(std::max_align_t);
}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size + kCountRoom);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = live_bytes += size;
  std::size_t peak = peak_bytes;
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kCountRoom;
}
void* operator new[](std::size_t size) { return operator new(size); }
// Out of line: inlined into a vector's destructor, g++ 12 takes the count
// before the block for a read outside the vector's array.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  if (memory == nullptr) return;
  char* block = static_cast<char*>(memory) - kCountRoom;
  live_bytes -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}
void operator delete[](void* memory) noexcept { operator delete(memory); }
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { operator delete(memory); }

namespace hexloom {
namespace {

namespace lib = hexloom::api;

// Counts the bytes it takes and keeps a digest of them, holding none.
class CountingSink : public lib::Sink {
 public:
  void take(std::span<const std::uint8_t> bytes) override {
    for (const std::uint8_t b : bytes) digest_ = (digest_ ^ b) * 1099511628211u;
    count_ += bytes.size();
  }
  std::size_t count() const { return count_; }
  std::uint64_t digest() const { return digest_; }

 private:
  std::size_t count_ = 0;
  std::uint64_t digest_ = 14695981039346656037u;
};

std::string as_string(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The fixtures' .bin files are what the program writes for their dumps (the
// end-to-end tests check it); so for every kernel set the CPU runs.
TEST(ApiTest, FixturesGiveTheProgramsBytesAndName) {
  struct Case {
    std::string dump;
    std::string bin;
    std::string name;
  };
  const std::string fixtures = HEXLOOM_FIXTURES;
  const std::string examples = HEXLOOM_EXAMPLES;
  const std::vector<Case> cases = {
      {fixtures + "/syntax.dump", fixtures + "/syntax.bin", "syntax.bin"},
      {fixtures + "/canonical-crlf.dump", fixtures + "/canonical-crlf.bin",
       "canonical-crlf.bin"},
      {examples + "/hello.dump", examples + "/hello.txt", "hello.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dump);
    const std::optional<std::string> dump = read_file(c.dump);
    ASSERT_TRUE(dump.has_value());
    for (const KernelSet* kernels : runnable_kernel_sets()) {
      SCOPED_TRACE(kernels->name);
      const lib::Decoded decoded =
          lib::decode_with(*dump, lib::Text::whole_dump, *kernels);
      EXPECT_TRUE(decoded.has_name);
      EXPECT_FALSE(decoded.name_cut);
      EXPECT_EQ(decoded.name, c.name);
      EXPECT_TRUE(same_bytes(as_string(decoded.bytes), read_file(c.bin).value_or("?")));
    }
  }
}

// Every shape of dump, against the plain reference; a header that gives no
// name, or one too long, and data lines without a header.
TEST(ApiTest, EveryShapeAndHeaderAsTheReference) {
  for (const gen::ShapeInfo& info : gen::shapes()) {
    SCOPED_TRACE(info.name);
    const std::string text = gen::generate(info.shape, 7, 50000);
    const testing::ReferenceDump reference = testing::reference_convert(text);
    for (const KernelSet* kernels : runnable_kernel_sets()) {
      SCOPED_TRACE(kernels->name);
      const lib::Decoded decoded =
          lib::decode_with(text, lib::Text::whole_dump, *kernels);
      EXPECT_TRUE(decoded.has_name);
      EXPECT_TRUE(
          same_bytes(as_string(decoded.bytes),
                     std::string(reference.bytes.begin(), reference.bytes.end())));
    }
  }
  struct Case {
    std::string text;
    lib::Text what;
    std::string bytes;
    std::string name;
    bool has_name;
    bool cut;
  };
  const std::string long_name(80, 'n');
  const std::vector<Case> cases = {
      {"Filename:x.bin\nthrown\nthrown\n41 42\n", lib::Text::whole_dump, "AB", "x.bin",
       true, false},
      // No header: the first two lines are thrown away, as the program does.
      {"41 42\nthrown\n43\n44\n", lib::Text::whole_dump, "CD", "", false, false},
      {"41 42\n-1 0x43\x1a"
       "44\n",
       lib::Text::data_lines,
       "AB\xFF"
       "C",
       "", false, false},
      {"Filename:" + long_name + "\nx\ny\n41\n", lib::Text::whole_dump, "A",
       long_name.substr(0, 79), true, true},
      {"", lib::Text::whole_dump, "", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const lib::Decoded decoded = lib::decode(c.text, c.what);
    EXPECT_EQ(as_string(decoded.bytes), c.bytes);
    EXPECT_EQ(decoded.name, c.name);
    EXPECT_EQ(decoded.has_name, c.has_name);
    EXPECT_EQ(decoded.name_cut, c.cut);
  }
}

// Fed in pieces, the bytes and the name are those of the whole text at once:
// each text split at every offset into two pieces, and into pieces of
// random sizes, one byte included.
TEST(ApiTest, PiecesGiveWhatTheWholeGives) {
  const std::string fixtures = HEXLOOM_FIXTURES;
  std::vector<std::pair<std::string, lib::Text>> texts = {
      {read_file(fixtures + "/syntax.dump").value_or(""), lib::Text::whole_dump},
      {"Filename:\n\n  n.bin  \n\nx\ny\n41 42\r\n4\r3\n44", lib::Text::whole_dump},
      {"Filename:a.bin\nx\ny\n41\x1a"
       "42\n",
       lib::Text::whole_dump},
      {"File\rname:\r n\r.bin\r\n\r\nx\r\ny\r\n41\r\n", lib::Text::whole_dump},
      {"filename:no header\nthrown\n41\n42", lib::Text::whole_dump},
      {"Filename:", lib::Text::whole_dump},
      {"41 -2 0x43 0x0x44 123456789A\n\n4\r\r1\n", lib::Text::data_lines},
      {gen::generate(gen::Shape::messy, 3, 1500), lib::Text::whole_dump},
  };
  const auto feed = [](const std::string& text, lib::Text what,
                       const std::vector<std::size_t>& cuts,
                       const KernelSet& kernels = best_kernel_set()) {
    lib::Decoder decoder(what);
    lib::DecoderAccess::use_kernels(decoder, kernels);
    lib::Decoded got;
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
      decoder.feed(std::string_view(text).substr(at, cut - at), got.bytes);
      at = cut;
    }
    decoder.feed(std::string_view(text).substr(at), got.bytes);
    decoder.finish(got.bytes);
    got.name = decoder.name();
    got.has_name = decoder.has_name();
    return got;
  };
  for (const auto& [text, what] : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const lib::Decoded whole = lib::decode(text, what);
    // Where the program takes the name, its bytes.
    const testing::ReferenceDump reference = testing::reference_convert(text);
    if (what == lib::Text::whole_dump && reference.status == 0) {
      EXPECT_EQ(as_string(whole.bytes),
                std::string(reference.bytes.begin(), reference.bytes.end()));
    }
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      const lib::Decoded got = feed(text, what, {cut});
      ASSERT_EQ(got.bytes, whole.bytes) << "cut at " << cut;
      ASSERT_EQ(got.name, whole.name) << "cut at " << cut;
      ASSERT_EQ(got.has_name, whole.has_name) << "cut at " << cut;
    }
    // Random pieces, with every kernel set the CPU runs.
    gen::Random random(text.size());
    for (const unsigned most : {1u, 7u, 300u}) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = 0; at < text.size(); at += 1 + random.below(most))
        cuts.push_back(at);
      for (const KernelSet* kernels : runnable_kernel_sets()) {
        EXPECT_EQ(feed(text, what, cuts, *kernels).bytes, whole.bytes)
            << kernels->name << ", pieces up to " << most;
      }
    }
  }
}

// Lines and header parts longer than what a decoder holds, fed in pieces
// of every kind of size, cut too right around what it holds.
TEST(ApiTest, LongLinesInPieces) {
  const std::string spaces(70000, ' ');
  const std::string digits(70000, '7');
  std::string crs;
  for (int i = 0; i < 20000; ++i) crs += "4\r1 ";
  std::string lines;
  for (int i = 0; i < 5000; ++i) {
    lines += static_cast<char>('0' + i % 10);
    lines += i % 3 != 0 ? " 4" : "\n4";
  }
  const std::vector<std::pair<std::string, lib::Text>> texts = {
      {"41\n" + spaces + "42 43\n44\n" + spaces + "45", lib::Text::data_lines},
      {"41 " + digits + " 42\r\n-" + digits + "3\n" + spaces, lib::Text::data_lines},
      {crs + "\n" + crs, lib::Text::data_lines},
      {"46\n" + crs +
           "\x1a"
           "47\n",
       lib::Text::data_lines},
      {lines + spaces + lines + "4", lib::Text::data_lines},
      {"Filename:" + spaces + "n.bin" + spaces + "\n\n" + spaces + "x\n" + spaces +
           "\n41\n",
       lib::Text::whole_dump},
      {"Filename:" + digits + "\nDump of " + spaces + "\n" + spaces + "\n42 43\n",
       lib::Text::whole_dump},
      {spaces + "\n" + spaces, lib::Text::whole_dump},
  };
  for (const auto& [text, what] : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    const lib::Decoded whole = lib::decode(text, what);
    if (what == lib::Text::whole_dump) {
      const testing::ReferenceDump reference = testing::reference_convert(text);
      if (reference.status == 0) {
        EXPECT_EQ(as_string(whole.bytes),
                  std::string(reference.bytes.begin(), reference.bytes.end()));
      }
    }
    std::vector<std::vector<std::size_t>> cuttings;
    for (const std::size_t step :
         {std::size_t{1}, std::size_t{4096}, std::size_t{65535}, std::size_t{65537},
          std::size_t{100000}, text.size()}) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = step; at < text.size(); at += step) cuts.push_back(at);
      cuttings.push_back(cuts);
    }
    for (std::size_t at = 65530; at <= 65540; ++at) cuttings.push_back({3, at});
    // Each cutting with a kernel set of its own, the sets taken in turn.
    const std::vector<const KernelSet*> sets = runnable_kernel_sets();
    for (std::size_t i = 0; i < cuttings.size(); ++i) {
      const std::vector<std::size_t>& cuts = cuttings[i];
      lib::Decoder decoder(what);
      lib::DecoderAccess::use_kernels(decoder, *sets[i % sets.size()]);
      std::vector<std::uint8_t> bytes;
      std::size_t from = 0;
      for (const std::size_t cut : cuts) {
        decoder.feed(std::string_view(text).substr(from, cut - from), bytes);
        from = cut;
      }
      decoder.feed(std::string_view(text).substr(from), bytes);
      decoder.finish(bytes);
      ASSERT_EQ(bytes, whole.bytes)
          << cuts.size() << " cuts, the last at " << (cuts.empty() ? 0 : cuts.back());
      ASSERT_EQ(decoder.name(), whole.name);
      ASSERT_EQ(decoder.has_name(), whole.has_name);
      ASSERT_EQ(decoder.name_cut(), whole.name_cut);
    }
  }
}

// Whatever the text and its pieces, a decoder holds the same small memory: a header
// of blank lines, skipped lines and a data line of 16 MB each, fed in one
// piece and in pieces of 1 MB, and decode() of the whole to a sink.
TEST(ApiTest, MemoryStaysSmall) {
  const std::size_t big = 16 << 20;
  // What the decoder holds (64 KiB of text, a block of bytes of 128 KiB), and
  // a little more.
  const std::size_t kMost = 256 << 10;
  const std::vector<std::pair<std::string, lib::Text>> texts = {
      {"Filename:x" + std::string(big, '\n') + "y\n", lib::Text::whole_dump},
      {"Filename:x\n" + std::string(big, 'y') + "\n" + std::string(big, 'y') + "\n41\n",
       lib::Text::whole_dump},
      {"41" + std::string(big, ' ') + "42\n43\n" + std::string(big, '4'),
       lib::Text::data_lines},
  };
  for (const auto& [text, what] : texts) {
    for (const std::size_t piece : {text.size(), std::size_t{1} << 20}) {
      CountingSink sink;
      const std::size_t before = live_bytes;
      peak_bytes = before;
      {
        lib::Decoder decoder(what);
        for (std::size_t at = 0; at < text.size(); at += piece)
          decoder.feed(std::string_view(text).substr(at, piece), sink);
        decoder.finish(sink);
      }
      EXPECT_LT(peak_bytes - before, kMost) << "pieces of " << piece;
      CountingSink whole;
      peak_bytes = before;
      lib::decode(text, whole, what);
      EXPECT_LT(peak_bytes - before, kMost) << "decode()";
      EXPECT_EQ(sink.count(), whole.count());
      EXPECT_EQ(sink.digest(), whole.digest());
    }
  }
}

// What a sink throws comes through, and the decoder then takes no more.
TEST(ApiTest, SinkThatThrows) {
  struct Throwing : lib::Sink {
    void take(std::span<const std::uint8_t>) override {
      throw std::runtime_error("full");
    }
  } throwing;
  lib::Decoder decoder(lib::Text::data_lines);
  decoder.feed("41\n42", throwing);
  EXPECT_THROW(decoder.flush(throwing), std::runtime_error);
  std::vector<std::uint8_t> bytes;
  decoder.feed("\n43\n", bytes);
  decoder.finish(bytes);
  EXPECT_TRUE(bytes.empty());
}

// The encoder writes hexloom-dump's form, which decodes to the same bytes
// and name, for every size hexloom-dump's tests use.
TEST(ApiTest, EncodeRoundTrips) {
  const std::vector<std::uint8_t> three = {0x00, 0x5A, 0xFF};
  EXPECT_EQ(lib::encode(three, "x.bin"),
            "Filename:x.bin\nDump of x.bin (3 bytes)\n\n00 5A FF\n# 3 bytes, CRC-32 "
            "92178341\n");
  EXPECT_EQ(lib::encode(three, "x.bin", lib::LineEnd::crlf),
            "Filename:x.bin\r\nDump of x.bin (3 bytes)\r\n\r\n00 5A FF\r\n"
            "# 3 bytes, CRC-32 92178341\r\n");
  for (const auto& [name, bytes] :
       round_trip_files("sample", std::string(5000, '\x7f'))) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    for (const lib::LineEnd end : {lib::LineEnd::lf, lib::LineEnd::crlf}) {
      const lib::Decoded decoded = lib::decode(lib::encode(data, name, end));
      EXPECT_EQ(decoded.name, name);
      EXPECT_TRUE(same_bytes(as_string(decoded.bytes), bytes));
    }
  }
}

TEST(ApiTest, NameRefusalIsTheProgramsRule) {
  EXPECT_EQ(lib::name_refusal("ok.bin"), "");
  EXPECT_EQ(lib::name_refusal("../x"), "a dump name cannot have a .. component");
  EXPECT_EQ(lib::name_refusal("x*y", lib::Names::posix), "");
  EXPECT_NE(lib::name_refusal("x*y", lib::Names::windows), "");
  EXPECT_NE(lib::name_refusal("CON", lib::Names::windows), "");
}

// The streaming encoder, fed in pieces of any size, writes what encode()
// writes; without the count, a dump of a pipe's form, which checks whole.
TEST(ApiTest, StreamingEncoderGivesWhatEncodeGives) {
  struct Text : lib::Sink {
    std::string text;
    void take(std::span<const std::uint8_t> run) override {
      text.append(reinterpret_cast<const char*>(run.data()), run.size());
    }
  };
  gen::Random random(17);
  for (const auto& [name, file] :
       round_trip_files("sample", std::string(300000, '\x5a'))) {
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    for (const lib::LineEnd end : {lib::LineEnd::lf, lib::LineEnd::crlf}) {
      SCOPED_TRACE(name);
      lib::Encoder sized("s.bin", end, bytes.size());
      lib::Encoder unsized("s.bin", end);
      Text with_count;
      Text without;
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece =
            std::min<std::size_t>(1 + random.below(70000), bytes.size() - at);
        sized.feed(std::span(bytes).subspan(at, piece), with_count);
        unsized.feed(std::span(bytes).subspan(at, piece), without);
        at += piece;
      }
      sized.finish(with_count);
      unsized.finish(without);
      sized.feed(bytes, with_count);  // after the finish: nothing
      EXPECT_EQ(with_count.text, lib::encode(bytes, "s.bin", end));
      EXPECT_EQ(with_count.text.size(), lib::encoded_size(bytes.size(), "s.bin", end));
      EXPECT_TRUE(without.text.starts_with(
          end == lib::LineEnd::lf ? "Filename:s.bin\nDump of s.bin\n\n"
                                  : "Filename:s.bin\r\nDump of s.bin\r\n\r\n"));
      const lib::CheckReport report = lib::check(without.text);
      EXPECT_EQ(report.verdict, lib::CheckReport::Verdict::whole);
      EXPECT_EQ(lib::decode(without.text).bytes, bytes);
    }
  }
}

// The C calls: the same results, and memory the caller frees.
TEST(ApiTest, CCalls) {
  const std::string dump = "Filename:c.bin\r\nx\r\ny\r\n41 42 43\r\n";
  hexloom_decoded decoded;
  ASSERT_EQ(hexloom_decode(dump.data(), dump.size(), 0, &decoded), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded.bytes), decoded.size), "ABC");
  EXPECT_STREQ(decoded.name, "c.bin");
  EXPECT_EQ(decoded.name_size, 5u);
  EXPECT_EQ(decoded.has_name, 1);
  EXPECT_EQ(decoded.name_cut, 0);
  hexloom_decoded_free(&decoded);
  EXPECT_EQ(decoded.bytes, nullptr);

  ASSERT_EQ(hexloom_decode("41\n", 3, 1, &decoded), 0);
  EXPECT_EQ(decoded.size, 1u);
  EXPECT_EQ(decoded.has_name, 0);
  EXPECT_STREQ(decoded.name, "");
  hexloom_decoded_free(&decoded);

  const unsigned char bytes[] = {0x41, 0x42};
  char* text = nullptr;
  std::size_t size = 0;
  ASSERT_EQ(hexloom_encode(bytes, 2, "ab", 2, 1, &text, &size), 0);
  EXPECT_EQ(std::string(text, size),
            "Filename:ab\r\nDump of ab (2 bytes)\r\n\r\n41 42\r\n"
            "# 2 bytes, CRC-32 30694C07\r\n");
  EXPECT_EQ(text[size], '\0');
  hexloom_free(text);

  // Another tool's form, repaired into hexloom-dump's: the report's size
  // says how much of it the caller's struct holds.
  const std::string xxd = "00000000: 4142 43                                  ABC\n";
  hexloom_repair_report repaired{};
  repaired.size = sizeof repaired;
  ASSERT_EQ(hexloom_repair(xxd.data(), xxd.size(), "r.bin", 5, HEXLOOM_ORDER_NATIVE, &text,
                           &size, &repaired),
            0);
  EXPECT_EQ(std::string(text, size),
            "Filename:r.bin\nDump of r.bin\n\n41 42 43\n# 3 bytes, CRC-32 A3830348\n");
  hexloom_free(text);
  EXPECT_EQ(repaired.status, 0);
  EXPECT_EQ(repaired.form, HEXLOOM_READ_AS_XXD);
  EXPECT_EQ(repaired.bytes, 3u);
  EXPECT_STREQ(repaired.name, "r.bin");
  EXPECT_NE(std::string(repaired.text).find("every byte proven\n"), std::string::npos);
  hexloom_repair_report older{};
  older.size = offsetof(hexloom_repair_report, bytes);
  older.bytes = 7;
  ASSERT_EQ(hexloom_repair("41", 2, nullptr, 0, HEXLOOM_ORDER_NATIVE, &text, &size, &older),
            0);
  EXPECT_EQ(size, 0u);  // the text gives no name
  EXPECT_EQ(older.status, 1);
  EXPECT_EQ(older.form, HEXLOOM_READ_AS_HEX_STRING);
  EXPECT_EQ(older.bytes, 7u);
  hexloom_free(text);
  EXPECT_EQ(hexloom_repair("41", 2, "../x", 4, 0, &text, &size, &repaired),
            HEXLOOM_REFUSED_NAME);
  EXPECT_EQ(hexloom_repair("41", 2, nullptr, 0, 3, &text, &size, &repaired),
            HEXLOOM_BAD_ARGUMENT);

  // A decoder fed in pieces.
  hexloom_decoder* decoder = hexloom_decoder_new(0);
  ASSERT_NE(decoder, nullptr);
  std::string got;
  unsigned char* piece = nullptr;
  std::size_t count = 0;
  for (const std::string part : {"Filename:p", ".bin\nx\ny\n41 4", "2\n43"}) {
    ASSERT_EQ(hexloom_decoder_feed(decoder, part.data(), part.size(), &piece, &count), 0);
    got.append(reinterpret_cast<char*>(piece), count);
    hexloom_free(piece);
  }
  ASSERT_EQ(hexloom_decoder_flush(decoder, &piece, &count), 0);
  got.append(reinterpret_cast<char*>(piece), count);
  hexloom_free(piece);
  EXPECT_EQ(got, "AB");
  ASSERT_EQ(hexloom_decoder_finish(decoder, &piece, &count), 0);
  got.append(reinterpret_cast<char*>(piece), count);
  hexloom_free(piece);
  EXPECT_EQ(got, "ABC");
  int has_name = 0;
  int cut = 1;
  EXPECT_STREQ(hexloom_decoder_name(decoder, &has_name, &cut), "p.bin");
  EXPECT_EQ(has_name, 1);
  EXPECT_EQ(cut, 0);
  hexloom_decoder_free(decoder);

  // The same through a sink.
  decoder = hexloom_decoder_new(1);
  ASSERT_NE(decoder, nullptr);
  got.clear();
  const hexloom_sink append = [](void* context, const unsigned char* data, size_t size) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
    return 0;
  };
  ASSERT_EQ(hexloom_decoder_feed_to(decoder, "41 42\n4", 7, append, &got), 0);
  ASSERT_EQ(hexloom_decoder_flush_to(decoder, append, &got), 0);
  EXPECT_EQ(got, "AB");
  ASSERT_EQ(hexloom_decoder_finish_to(decoder, append, &got), 0);
  EXPECT_EQ(got, "AB\x04");
  hexloom_decoder_free(decoder);

  EXPECT_EQ(hexloom_name_refusal("ok", 2, -1), nullptr);
  EXPECT_STREQ(hexloom_name_refusal("a b", 3, 0), "a dump name cannot hold white space");
  EXPECT_EQ(hexloom_name_refusal("x|y", 3, 0), nullptr);
  EXPECT_NE(hexloom_name_refusal("x|y", 3, 1), nullptr);
}

// The C calls misused: every NULL, a flag they do not take, calls after the
// finish and after a sink that stopped, names that would not come back.
// Each gives its status and nothing else; the tests run under ASan and UBSan.
TEST(ApiTest, CMisuse) {
  const std::string dump = "Filename:c.bin\nx\ny\n41 42 43\n";
  hexloom_decoded decoded{};
  unsigned char* bytes = nullptr;
  std::size_t count = 0;
  char* text = nullptr;
  std::size_t size = 0;
  hexloom_check_report report;
  const unsigned char data[] = {1, 2};
  const hexloom_sink ignore = [](void*, const unsigned char*, size_t) { return 0; };
  hexloom_decoder* decoder = hexloom_decoder_new(HEXLOOM_WHOLE_DUMP);
  ASSERT_NE(decoder, nullptr);
  struct Case {
    const char* what;
    int got;
    int expected;
  };
  const std::vector<Case> cases = {
      {"decode no text", hexloom_decode(nullptr, 3, HEXLOOM_WHOLE_DUMP, &decoded),
       HEXLOOM_BAD_ARGUMENT},
      {"decode no result",
       hexloom_decode(dump.data(), dump.size(), HEXLOOM_WHOLE_DUMP, nullptr),
       HEXLOOM_BAD_ARGUMENT},
      {"decode a bad flag", hexloom_decode(dump.data(), dump.size(), 2, &decoded),
       HEXLOOM_BAD_ARGUMENT},
      {"decode an empty text at NULL",
       hexloom_decode(nullptr, 0, HEXLOOM_DATA_LINES, &decoded), HEXLOOM_OK},
      {"feed no decoder", hexloom_decoder_feed(nullptr, "41", 2, &bytes, &count),
       HEXLOOM_BAD_ARGUMENT},
      {"feed no piece", hexloom_decoder_feed(decoder, nullptr, 2, &bytes, &count),
       HEXLOOM_BAD_ARGUMENT},
      {"feed nowhere to hand out",
       hexloom_decoder_feed(decoder, "41", 2, nullptr, &count), HEXLOOM_BAD_ARGUMENT},
      {"feed to no sink", hexloom_decoder_feed_to(decoder, "41", 2, nullptr, nullptr),
       HEXLOOM_BAD_ARGUMENT},
      {"flush no decoder", hexloom_decoder_flush_to(nullptr, ignore, nullptr),
       HEXLOOM_BAD_ARGUMENT},
      {"finish no decoder", hexloom_decoder_finish(nullptr, &bytes, &count),
       HEXLOOM_BAD_ARGUMENT},
      {"encode no bytes", hexloom_encode(nullptr, 2, "a", 1, HEXLOOM_LF, &text, &size),
       HEXLOOM_BAD_ARGUMENT},
      {"encode no name", hexloom_encode(data, 2, nullptr, 0, HEXLOOM_LF, &text, &size),
       HEXLOOM_BAD_ARGUMENT},
      {"encode nowhere", hexloom_encode(data, 2, "a", 1, HEXLOOM_LF, nullptr, &size),
       HEXLOOM_BAD_ARGUMENT},
      {"encode a bad line end", hexloom_encode(data, 2, "a", 1, 2, &text, &size),
       HEXLOOM_BAD_ARGUMENT},
      {"encode a line feed in the name",
       hexloom_encode(data, 2, "a\nb", 3, HEXLOOM_LF, &text, &size),
       HEXLOOM_REFUSED_NAME},
      {"encode an empty name", hexloom_encode(data, 2, "", 0, HEXLOOM_LF, &text, &size),
       HEXLOOM_REFUSED_NAME},
      {"encode a name of 80 bytes",
       hexloom_encode(data, 2, std::string(80, 'n').c_str(), 80, HEXLOOM_LF, &text,
                      &size),
       HEXLOOM_REFUSED_NAME},
      {"encode a .. name", hexloom_encode(data, 2, "../x", 4, HEXLOOM_LF, &text, &size),
       HEXLOOM_REFUSED_NAME},
      {"check no text", hexloom_check(nullptr, 3, &report), HEXLOOM_BAD_ARGUMENT},
      {"check no report", hexloom_check(dump.data(), dump.size(), nullptr),
       HEXLOOM_BAD_ARGUMENT},
      {"decode into no count",
       hexloom_decode_into(dump.data(), dump.size(), HEXLOOM_WHOLE_DUMP, bytes, 0,
                           nullptr, nullptr, nullptr),
       HEXLOOM_BAD_ARGUMENT},
      {"decode into no buffer",
       hexloom_decode_into(dump.data(), dump.size(), HEXLOOM_WHOLE_DUMP, nullptr, 8,
                           &count, nullptr, nullptr),
       HEXLOOM_BAD_ARGUMENT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(text, nullptr);
  hexloom_decoded_free(&decoded);
  hexloom_decoded_free(nullptr);
  hexloom_free(nullptr);
  hexloom_decoder_free(nullptr);
  EXPECT_EQ(hexloom_decoder_new(2), nullptr);
  EXPECT_STREQ(hexloom_decoder_name(nullptr, nullptr, nullptr), "");
  EXPECT_NE(hexloom_name_refusal(nullptr, 3, HEXLOOM_NAMES_POSIX), nullptr);
  EXPECT_NE(hexloom_name_refusal("ok", 2, 2), nullptr);

  // After the finish, nothing more is taken.
  ASSERT_EQ(hexloom_decoder_feed_to(decoder, dump.data(), dump.size(), ignore, nullptr),
            0);
  ASSERT_EQ(hexloom_decoder_finish_to(decoder, ignore, nullptr), 0);
  EXPECT_EQ(hexloom_decoder_feed_to(decoder, "41\n", 3, ignore, nullptr),
            HEXLOOM_FINISHED);
  EXPECT_EQ(hexloom_decoder_flush(decoder, &bytes, &count), HEXLOOM_FINISHED);
  EXPECT_EQ(hexloom_decoder_finish(decoder, &bytes, &count), HEXLOOM_FINISHED);
  EXPECT_STREQ(hexloom_decoder_name(decoder, nullptr, nullptr), "c.bin");
  hexloom_decoder_free(decoder);

  // A sink that stops the decoder: its status comes back, now and after.
  struct Stop {
    static int after_one(void* context, const unsigned char*, size_t) {
      return ++*static_cast<int*>(context) > 1 ? 7 : 0;
    }
  };
  decoder = hexloom_decoder_new(HEXLOOM_DATA_LINES);
  ASSERT_NE(decoder, nullptr);
  int calls = 0;
  std::string many;
  for (int i = 0; i < 100000; ++i)
    many += "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\n";
  ASSERT_EQ(
      hexloom_decoder_feed_to(decoder, many.data(), many.size(), Stop::after_one, &calls),
      7);
  EXPECT_EQ(hexloom_decoder_feed_to(decoder, "41\n", 3, ignore, nullptr), 7);
  EXPECT_EQ(hexloom_decoder_feed(decoder, "41\n", 3, &bytes, &count), 7);
  EXPECT_EQ(hexloom_decoder_finish(decoder, &bytes, &count), 7);
  EXPECT_EQ(bytes, nullptr);
  hexloom_decoder_free(decoder);

  // After a Ctrl-Z the text has ended, and pieces change nothing.
  decoder = hexloom_decoder_new(HEXLOOM_DATA_LINES);
  ASSERT_NE(decoder, nullptr);
  std::string got;
  const hexloom_sink append = [](void* context, const unsigned char* b, size_t n) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(b), n);
    return 0;
  };
  EXPECT_EQ(hexloom_decoder_feed_to(decoder, "41\x1a 42\n", 6, append, &got), 0);
  EXPECT_EQ(hexloom_decoder_feed_to(decoder, "43\n", 3, append, &got), 0);
  EXPECT_EQ(hexloom_decoder_finish_to(decoder, append, &got), 0);
  EXPECT_EQ(got, "A");
  hexloom_decoder_free(decoder);

  // The encoder in pieces: what hexloom_encode writes; misused, refused.
  EXPECT_EQ(hexloom_encoder_new(nullptr, 0, HEXLOOM_LF, 0, 0), nullptr);
  EXPECT_EQ(hexloom_encoder_new("a b", 3, HEXLOOM_LF, 0, 0), nullptr);
  EXPECT_EQ(hexloom_encoder_new("ab", 2, 2, 0, 0), nullptr);
  EXPECT_EQ(hexloom_encoder_new("ab", 2, HEXLOOM_LF, 2, 0), nullptr);
  hexloom_encoder_free(nullptr);
  hexloom_encoder* encoder = hexloom_encoder_new("ab", 2, HEXLOOM_CRLF, 1, 2);
  ASSERT_NE(encoder, nullptr);
  std::string encoded;
  EXPECT_EQ(hexloom_encoder_feed_to(encoder, data, 1, append, &encoded), 0);
  EXPECT_EQ(hexloom_encoder_feed_to(encoder, nullptr, 1, append, &encoded), HEXLOOM_BAD_ARGUMENT);
  EXPECT_EQ(hexloom_encoder_feed_to(encoder, data + 1, 1, append, &encoded), 0);
  EXPECT_EQ(hexloom_encoder_finish_to(encoder, append, &encoded), 0);
  EXPECT_EQ(hexloom_encoder_feed_to(encoder, data, 1, append, &encoded), HEXLOOM_FINISHED);
  hexloom_encoder_free(encoder);
  ASSERT_EQ(hexloom_encode(data, 2, "ab", 2, HEXLOOM_CRLF, &text, &size), 0);
  EXPECT_EQ(encoded, std::string(text, size));
  hexloom_free(text);
  encoder = hexloom_encoder_new("ab", 2, HEXLOOM_LF, 0, 0);
  ASSERT_NE(encoder, nullptr);
  calls = 0;
  EXPECT_EQ(hexloom_encoder_feed_to(encoder, data, 2, Stop::after_one, &calls), 0);
  EXPECT_EQ(hexloom_encoder_finish_to(encoder, Stop::after_one, &calls), 7);
  EXPECT_EQ(hexloom_encoder_finish_to(encoder, append, &encoded), 7);
  hexloom_encoder_free(encoder);

  // The version, from one place.
  EXPECT_STREQ(hexloom_version(), HEXLOOM_VERSION);
  EXPECT_EQ(std::to_string(HEXLOOM_VERSION_MAJOR) + "." +
                std::to_string(HEXLOOM_VERSION_MINOR) + "." +
                std::to_string(HEXLOOM_VERSION_PATCH),
            HEXLOOM_VERSION);
}

// A call from inside its own sink is refused, never dropped: in C the
// refusal is kept, so that the call under way returns it too, whatever the
// sink does with it; in C++ it throws, and the call under way goes on where
// the sink catches it.
TEST(ApiTest, CallsFromInsideTheirOwnSinkAreRefused) {
  std::string lines;
  for (int i = 0; i < 6250; ++i) lines += "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\n";
  struct Inner {
    hexloom_decoder* decoder = nullptr;
    hexloom_encoder* encoder = nullptr;
    int which = 0;
    int status = 1;  // of the inner call; 1 until it is made
    std::size_t taken = 0;
  };
  const hexloom_sink sink = [](void* context, const unsigned char*, size_t count) {
    auto& inner = *static_cast<Inner*>(context);
    inner.taken += count;
    if (inner.status != 1) return 0;
    unsigned char* bytes = nullptr;
    size_t size = 0;
    const hexloom_sink none = [](void*, const unsigned char*, size_t) { return 0; };
    const unsigned char data[] = {1, 2};
    switch (inner.which) {
      case 0: inner.status = hexloom_decoder_feed_to(inner.decoder, "41 42\n", 6, none, nullptr); break;
      case 1: inner.status = hexloom_decoder_flush_to(inner.decoder, none, nullptr); break;
      case 2: inner.status = hexloom_decoder_finish_to(inner.decoder, none, nullptr); break;
      case 3: inner.status = hexloom_decoder_feed(inner.decoder, "41\n", 3, &bytes, &size); break;
      case 4: inner.status = hexloom_decoder_finish(inner.decoder, &bytes, &size); break;
      case 5: inner.status = hexloom_encoder_feed_to(inner.encoder, data, 2, none, nullptr); break;
      case 6: inner.status = hexloom_encoder_finish_to(inner.encoder, none, nullptr); break;
    }
    EXPECT_EQ(bytes, nullptr);
    return 0;
  };
  for (int which = 0; which <= 6; ++which) {
    SCOPED_TRACE(which);
    Inner inner;
    inner.which = which;
    int outer = 0;
    int later = 0;
    if (which < 5) {
      inner.decoder = hexloom_decoder_new(HEXLOOM_DATA_LINES);
      ASSERT_NE(inner.decoder, nullptr);
      outer = hexloom_decoder_feed_to(inner.decoder, lines.data(), lines.size(), sink, &inner);
      later = hexloom_decoder_finish_to(inner.decoder, sink, &inner);
      hexloom_decoder_free(inner.decoder);
      EXPECT_EQ(inner.taken, lines.size() / 3);
    } else {
      inner.encoder = hexloom_encoder_new("e", 1, HEXLOOM_LF, 0, 0);
      ASSERT_NE(inner.encoder, nullptr);
      const std::vector<unsigned char> bytes(100000, 7);
      outer = hexloom_encoder_feed_to(inner.encoder, bytes.data(), bytes.size(), sink, &inner);
      later = hexloom_encoder_finish_to(inner.encoder, sink, &inner);
      hexloom_encoder_free(inner.encoder);
    }
    EXPECT_EQ(inner.status, HEXLOOM_REENTERED);
    EXPECT_EQ(outer, HEXLOOM_REENTERED);
    EXPECT_EQ(later, HEXLOOM_REENTERED);
  }

  // C++: the inner call throws and changes nothing.
  struct Reentering : lib::Sink {
    lib::Decoder* decoder = nullptr;
    int refused = 0;
    std::string bytes;
    bool catches = true;
    void take(std::span<const std::uint8_t> run) override {
      bytes.append(reinterpret_cast<const char*>(run.data()), run.size());
      if (!catches) decoder->feed("41\n", *this);
      try {
        decoder->finish(*this);
      } catch (const lib::UsageError& error) {
        EXPECT_EQ(error.kind(), lib::UsageError::Kind::reentered);
        ++refused;
      }
    }
  };
  lib::Decoder decoder(lib::Text::data_lines);
  Reentering sink_of_its_own;
  sink_of_its_own.decoder = &decoder;
  decoder.feed(lines, sink_of_its_own);
  decoder.feed("42\n", sink_of_its_own);
  decoder.finish(sink_of_its_own);
  EXPECT_GE(sink_of_its_own.refused, 1);
  EXPECT_EQ(sink_of_its_own.bytes, as_string(lib::decode(lines + "42\n", lib::Text::data_lines).bytes));
  // Uncaught, it comes through the call under way, which then ends it.
  lib::Decoder uncaught(lib::Text::data_lines);
  Reentering throwing;
  throwing.decoder = &uncaught;
  throwing.catches = false;
  EXPECT_THROW(uncaught.feed(lines, throwing), lib::UsageError);
  std::vector<std::uint8_t> after;
  uncaught.finish(after);
  EXPECT_TRUE(after.empty());
}

// An encoder given a size takes exactly that many bytes: a feed past it and
// a finish short of it are refused, and write nothing.
TEST(ApiTest, EncoderBytesMustMakeTheSizeGiven) {
  const hexloom_sink append = [](void* context, const unsigned char* b, size_t n) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(b), n);
    return 0;
  };
  const unsigned char data[100] = {1, 2, 3};
  struct Case {
    unsigned long long size;
    std::vector<std::size_t> feeds;
    int last;  // the status of the last feed, or of the finish
  };
  const std::vector<Case> cases = {
      {100, {3}, HEXLOOM_SIZE_MISMATCH}, {2, {3}, HEXLOOM_SIZE_MISMATCH},
      {3, {2, 2}, HEXLOOM_SIZE_MISMATCH}, {0, {1}, HEXLOOM_SIZE_MISMATCH},
      {3, {1, 2}, HEXLOOM_OK},           {0, {}, HEXLOOM_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    hexloom_encoder* encoder = hexloom_encoder_new("s", 1, HEXLOOM_LF, 1, c.size);
    ASSERT_NE(encoder, nullptr);
    std::string text;
    std::string before;
    int status = HEXLOOM_OK;
    std::size_t fed = 0;
    for (const std::size_t feed : c.feeds) {
      before = text;
      status = hexloom_encoder_feed_to(encoder, data + fed, feed, append, &text);
      if (status != HEXLOOM_OK) break;
      fed += feed;
    }
    if (status == HEXLOOM_OK) {
      before = text;
      status = hexloom_encoder_finish_to(encoder, append, &text);
    }
    EXPECT_EQ(status, c.last);
    if (status == HEXLOOM_OK) {
      char* whole = nullptr;
      size_t size = 0;
      ASSERT_EQ(hexloom_encode(data, fed, "s", 1, HEXLOOM_LF, &whole, &size), 0);
      EXPECT_EQ(text, std::string(whole, size));
      hexloom_free(whole);
    } else {
      EXPECT_EQ(text, before);  // nothing of the refused call
      EXPECT_EQ(hexloom_encoder_finish_to(encoder, append, &text), status);
    }
    hexloom_encoder_free(encoder);
  }

  // C++: the refused call does nothing, so the rest can still come.
  struct Text : lib::Sink {
    std::string text;
    void take(std::span<const std::uint8_t> run) override {
      text.append(reinterpret_cast<const char*>(run.data()), run.size());
    }
  } out;
  lib::Encoder encoder("s", lib::LineEnd::lf, 100);
  encoder.feed(std::span(data, 3), out);
  try {
    encoder.finish(out);
    ADD_FAILURE() << "a finish short of the size";
  } catch (const lib::UsageError& error) {
    EXPECT_EQ(error.kind(), lib::UsageError::Kind::size_mismatch);
  }
  EXPECT_THROW(encoder.feed(std::span(data, 98), out), lib::UsageError);
  encoder.feed(std::span(data + 3, 97), out);
  encoder.finish(out);
  EXPECT_EQ(out.text, lib::encode(std::span(data, 100), "s"));
}

// A dump no size_t can measure has the size SIZE_MAX, never one wrapped
// around.
TEST(ApiTest, EncodedSizeNeverWraps) {
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
  for (const std::size_t count : {kMost, kMost / 2, kMost / 3})
    EXPECT_EQ(lib::encoded_size(count, "x"), kMost) << count;
  EXPECT_EQ(lib::encoded_size(16, "x"), lib::encode(std::vector<std::uint8_t>(16), "x").size());
}

// On a 32-bit system the dump of 800 MB is more than a string holds:
// HEXLOOM_NO_MEMORY, with no exception out of the C call.
TEST(ApiTest, DumpLargerThanAStringIsNoMemory) {
  if (sizeof(std::size_t) > 4)
    GTEST_SKIP() << "needs a 32-bit system, where 800 MB make a dump larger than a string";
  constexpr std::size_t kSize = 800'000'000;
  // Zero pages, never touched: the call refuses before it reads the bytes.
  void* bytes = std::calloc(kSize, 1);
  if (bytes == nullptr) GTEST_SKIP() << "needs 800 MB of address space, which this system lacks";
  char* text = nullptr;
  size_t size = 0;
  EXPECT_EQ(hexloom_encode(static_cast<const unsigned char*>(bytes), kSize, "big", 3,
                           HEXLOOM_LF, &text, &size),
            HEXLOOM_NO_MEMORY);
  EXPECT_EQ(text, nullptr);
  std::free(bytes);
}

// The bound on the bytes of a text holds for every text and is reached:
// "1" and line ends give it exactly; the caller's buffer of that size takes
// the bytes, one byte less does not.
TEST(ApiTest, BoundAndTheCallersBuffer) {
  for (std::size_t size = 0; size <= 40; ++size) {
    std::string tight;
    for (std::size_t i = 0; i < size; ++i) tight += i % 2 == 0 ? '1' : '\n';
    const std::size_t bound = lib::decoded_bound(size);
    EXPECT_EQ(hexloom_decoded_bound(size), bound);
    EXPECT_EQ(lib::decode(tight, lib::Text::data_lines).bytes.size(), bound) << size;
    std::vector<std::uint8_t> room(bound + 1, 0xEE);
    const lib::DecodedInto into =
        lib::decode_into(tight, std::span(room).first(bound), lib::Text::data_lines);
    EXPECT_TRUE(into.fits);
    EXPECT_EQ(into.size, bound);
    EXPECT_EQ(room[bound], 0xEE);  // nothing past the span
    if (bound > 0) {
      std::size_t count = 0;
      EXPECT_EQ(hexloom_decode_into(tight.data(), tight.size(), HEXLOOM_DATA_LINES,
                                    room.data(), bound - 1, &count, nullptr, nullptr),
                HEXLOOM_NO_ROOM);
      EXPECT_LE(count, bound - 1);
    }
  }
  // Every shape, and random texts, within the bound; the caller's buffer
  // gives what decode() gives.
  std::vector<std::string> texts;
  for (const gen::ShapeInfo& info : gen::shapes())
    texts.push_back("Filename:s.bin\nx\ny\n" + gen::generate(info.shape, 5, 5000));
  gen::Random random(3);
  for (int i = 0; i < 200; ++i) {
    std::string text;
    const std::size_t n = random.below(64);
    for (std::size_t j = 0; j < n; ++j)
      text += "0123456789aAfF x-+\n\r\t\x1a\0z"[random.below(22)];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    for (const lib::Text what : {lib::Text::whole_dump, lib::Text::data_lines}) {
      const lib::Decoded decoded = lib::decode(text, what);
      ASSERT_LE(decoded.bytes.size(), lib::decoded_bound(text.size())) << text;
      std::vector<std::uint8_t> room(lib::decoded_bound(text.size()));
      const lib::DecodedInto into = lib::decode_into(text, room, what);
      ASSERT_TRUE(into.fits);
      room.resize(into.size);
      EXPECT_EQ(room, decoded.bytes);
      EXPECT_EQ(std::string(into.name, into.name_size), decoded.name);
      EXPECT_EQ(into.has_name, decoded.has_name);
      char name[80];
      int has_name = 0;
      std::size_t count = 0;
      ASSERT_EQ(hexloom_decode_into(text.data(), text.size(),
                                    what == lib::Text::data_lines ? HEXLOOM_DATA_LINES
                                                                  : HEXLOOM_WHOLE_DUMP,
                                    room.data(), room.size(), &count, name, &has_name),
                0);
      EXPECT_EQ(count, decoded.bytes.size());
      EXPECT_STREQ(name, decoded.name.c_str());
      EXPECT_EQ(has_name, decoded.has_name ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace hexloom
