#include "checksum/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump_gen.h"

namespace hexloom {
namespace {

// The published check values of CRC-32 (zlib's, gzip's).
TEST(Crc32Test, PublishedValues) {
  struct Case {
    std::string text;
    std::uint32_t crc;
  };
  const std::vector<Case> cases = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      {std::string(32, '\0'), 0x190A55AD},
      {std::string(32, '\xff'), 0xFF6CAB0B},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crc32_portable(0, c.text.data(), c.text.size()), c.crc) << c.text;
    EXPECT_EQ(crc32(0, c.text.data(), c.text.size()), c.crc) << c.text;
    // Chained a byte at a time, as pieces of a stream come.
    std::uint32_t chained = 0;
    for (const char ch : c.text) chained = crc32(chained, &ch, 1);
    EXPECT_EQ(chained, c.crc) << c.text;
  }
}

// The CPU's own loop, where it has one, gives what the tables give, at
// every length around its blocks and from every alignment.
TEST(Crc32Test, FastLoopAgreesWithTheTables) {
  const Crc32Fold fold = crc32_fast_fold();
  if (fold == nullptr) GTEST_SKIP() << "this CPU has no carry-less multiply or CRC32";
  std::string bytes(1 << 20, '\0');
  gen::Random random(99);
  for (char& c : bytes) c = static_cast<char>(random.next() >> 56);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t size = 0; size < 400; ++size) {
      const std::uint32_t state = static_cast<std::uint32_t>(random.next());
      ASSERT_EQ(fold(state, data + offset, size),
                ~crc32_portable(~state, data + offset, size))
          << "offset " << offset << " size " << size;
    }
  }
  EXPECT_EQ(crc32(0, data, bytes.size()), crc32_portable(0, data, bytes.size()));
  EXPECT_EQ(crc32(crc32(0, data, 12345), data + 12345, bytes.size() - 12345),
            crc32_portable(0, data, bytes.size()));
}

// Two CRCs make the CRC of the bytes one after the other, at every size of
// the second, from none to one past a power of two.
TEST(Crc32Test, CombinedAsTheBytesOneAfterTheOther) {
  std::string bytes(70000, '\0');
  gen::Random random(7);
  for (char& c : bytes) c = static_cast<char>(random.next() >> 56);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4096},
          std::size_t{4097}, std::size_t{65537}}) {
      const std::uint32_t a = crc32_portable(0, bytes.data(), cut);
      const std::uint32_t b = crc32_portable(0, bytes.data() + cut, size);
      EXPECT_EQ(crc32_combine(a, b, size), crc32_portable(0, bytes.data(), cut + size))
          << cut << " then " << size;
    }
  }
}

// A byte changed anywhere in a block is found from the two CRCs alone,
// among the few changes that give the same CRC.
TEST(Crc32Test, OneByteChangeFoundFromTheCrcs) {
  std::string bytes(4096, '\0');
  gen::Random random(11);
  for (char& c : bytes) c = static_cast<char>(random.next() >> 56);
  const std::uint32_t wanted = crc32(0, bytes.data(), bytes.size());
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{1}, std::size_t{2000}, std::size_t{4095}}) {
    for (const std::uint8_t mask :
         {std::uint8_t{0x01}, std::uint8_t{0x30}, std::uint8_t{0xFF}}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ mask);
      const std::uint32_t actual = crc32(0, damaged.data(), damaged.size());
      Crc32ByteChange changes[8];
      const std::size_t n =
          crc32_byte_changes(actual, wanted, damaged.size(), changes, 8);
      bool found = false;
      for (std::size_t i = 0; i < n; ++i) {
        std::string mended = damaged;
        mended[changes[i].offset] =
            static_cast<char>(mended[changes[i].offset] ^ changes[i].mask);
        EXPECT_EQ(crc32(0, mended.data(), mended.size()), wanted);
        found = found || (changes[i].offset == at && changes[i].mask == mask);
      }
      EXPECT_TRUE(found) << "at " << at << " mask " << int{mask};
    }
  }
  Crc32ByteChange none[1];
  EXPECT_EQ(crc32_byte_changes(wanted, wanted, bytes.size(), none, 1), 0u);
}

}  // namespace
}  // namespace hexloom
