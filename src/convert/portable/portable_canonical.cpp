// Canonical lines in plain C++, one at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "convert/classes.h"
#include "convert/kernels.h"

namespace hexloom::portable {

#include "convert/generic/canonical.h"

std::size_t canonical(const char*& text, const char* end, std::uint8_t* out,
                      std::size_t max_lines) {
  return canonical_lines(
      text, end, out, max_lines, [](const char* q, std::uint8_t* bytes) {
        // The fields are gathered here first, so a refused line leaves nothing in bytes.
        std::uint8_t decoded[kMaxFields];
        unsigned bad = 0;
        for (int i = 0; i < kMaxFields; ++i) {
          const unsigned hi =
              kNibble.value[static_cast<unsigned char>(q[kFieldStride * i])];
          const unsigned lo =
              kNibble.value[static_cast<unsigned char>(q[kFieldStride * i + 1])];
          // A non-digit's value is 16, so bit 4 of either nibble marks the field bad; digits never
          // reach it. For 4F, 4 and 15 give 0x4F.
          bad |= (hi | lo) & 0x10;
          // The last field is left out, as the line end, not a blank, follows it.
          if (i + 1 < kMaxFields) bad |= !is_blank(q[kFieldStride * i + 2]);
          decoded[i] = static_cast<std::uint8_t>(hi << 4 | lo);
        }
        // Tested once, after every field, rather than by a branch in each.
        if (bad != 0) return false;
        for (int i = 0; i < kMaxFields; ++i) bytes[i] = decoded[i];
        return true;
      });
}

}  // namespace hexloom::portable
