// The block kernel in plain C++: bytes classified eight at a time in 64-bit
// words.  Nothing here depends on the byte order.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "char_class.h"
#include "convert/kernels.h"

namespace hexloom::portable {

#include "convert/generic/block.h"

namespace {

struct Tables {
  std::uint8_t classes[256];
  std::uint8_t value[256];
};

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned c = 0; c < 256; ++c) {
    t.classes[c] = byte_classes(static_cast<unsigned char>(c));
    t.value[c] = digit_value(static_cast<unsigned char>(c));
  }
  return t;
}
constexpr Tables kTables = make_tables();

// Bit `bit` of each of the eight bytes of word, byte j (the one at 8j) to
// bit j.  The product puts each byte's bit in its own place of the top byte,
// and no two partial products meet below it, so nothing carries into it.
inline std::uint64_t gather(std::uint64_t word, unsigned bit) {
  return ((word >> bit) & 0x0101010101010101) * 0x0102040810204080 >> 56;
}

}  // namespace

void classify_block(const char* block, BlockClasses& classes) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(block);
  std::uint64_t masks[8] = {};
  unsigned before = 0;
  for (unsigned group = 0; group < 8; ++group) {
    std::uint64_t word = 0;
    for (unsigned j = 0; j < 8; ++j) {
      const unsigned char c = bytes[8 * group + j];
      word |= std::uint64_t{kTables.classes[c]} << (8 * j);
      const unsigned value = kTables.value[c];
      const unsigned pair = value | before << 4;
      classes.pair[8 * group + j] = static_cast<std::uint8_t>(pair);
      before = value;
    }
    for (unsigned bit = 0; bit < 8; ++bit) masks[bit] |= gather(word, bit) << (8 * group);
  }
  classes.digit = masks[0];
  classes.zero = masks[1];
  classes.x = masks[2];
  classes.sign = masks[3];
  classes.minus = masks[4];
  classes.other = masks[5];
  classes.lf = masks[6];
  classes.cr = masks[7];
}

inline void compact8(const std::uint8_t* values, const std::uint8_t* index,
                     std::uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = values[index[i]];
}

#include "convert/generic/emit.h"
// After the functions it is written over.
#include "convert/generic/block_kernel.h"

}  // namespace hexloom::portable
