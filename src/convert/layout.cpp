#include "convert/layout.h"

#include <algorithm>
#include <cstring>

#include "base/char_class.h"

namespace hexloom {

namespace {

bool is_digit(char c) { return hex_value(static_cast<unsigned char>(c)) < 16; }

// The places of the line's fields' first digits, or 0 where it has a byte
// that a layout does not allow.  n: its bytes before the line feed.
int find_fields(const char* p, int n, unsigned char* first) {
  int fields = 0;
  for (int i = 0; i < n;) {
    const char c = p[i];
    if (c == ' ' || c == '\t' || (c == '\r' && i == n - 1)) {
      ++i;
      continue;
    }
    // A prefix, then its field.
    if (c == '0' && i + 1 < n && (p[i + 1] | 0x20) == 'x') i += 2;
    // Two digits, then a blank or the line's end: a run of three would be
    // one field, and a digit before an x a prefix's or junk.
    if (i + 1 >= n || !is_digit(p[i]) || !is_digit(p[i + 1]) || fields == kMaxFields)
      return 0;
    if (i + 2 < n && p[i + 2] != ' ' && p[i + 2] != '\t' && p[i + 2] != '\r') return 0;
    first[fields++] = static_cast<unsigned char>(i);
    i += 2;
  }
  return fields;
}

}  // namespace

bool learn_layout(const char* p, const char* end, LineScanner& scanner, Layout& layout,
                  bool canonical) {
  const auto reach = std::min<std::ptrdiff_t>(end - p, Layout::kChunkMax);
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(reach));
  if (lf == nullptr) return false;
  const int n = static_cast<int>(static_cast<const char*>(lf) - p);
  unsigned char first[kMaxFields];
  const int fields = find_fields(p, n, first);
  if (fields == 0) return false;
  if (!canonical && fields == kMaxFields && first[kMaxFields - 1] == 3 * (kMaxFields - 1))
    return false;
  // The reference's bytes for the line must be its digit pairs.
  const bool cr = p[n - 1] == '\r';
  scanner.reset();
  scanner.feed(p, p + n - (cr ? 1 : 0));
  const ByteGroup& group = scanner.finish();
  if (group.count != fields) return false;
  for (int f = 0; f < fields; ++f) {
    const unsigned value = hex_value(static_cast<unsigned char>(p[first[f]])) << 4 |
                           hex_value(static_cast<unsigned char>(p[first[f] + 1]));
    if ((static_cast<unsigned>(group.slots[f]) & 0xFF) != value) return false;
  }
  const int line = n + 1;
  layout.line = line;
  layout.lines = std::min(Layout::kChunkMax / line, Layout::kFieldsMax / fields);
  layout.chunk = layout.lines * line;
  layout.fields = layout.lines * fields;
  std::memset(layout.bytes, 0, sizeof layout.bytes);
  layout.exact[0] = layout.exact[1] = layout.digit[0] = layout.digit[1] = 0;
  for (int l = 0; l < layout.lines; ++l) {
    const int at = l * line;
    for (int i = 0; i < line; ++i) {
      layout.bytes[at + i] = static_cast<unsigned char>(p[i]);
      layout.exact[(at + i) / 64] |= std::uint64_t{1} << ((at + i) % 64);
    }
    for (int f = 0; f < fields; ++f) {
      const int d = at + first[f];
      layout.first[l * fields + f] = static_cast<unsigned char>(d);
      for (const int i : {d, d + 1}) {
        layout.bytes[i] = 0;
        layout.exact[i / 64] &= ~(std::uint64_t{1} << (i % 64));
        layout.digit[i / 64] |= std::uint64_t{1} << (i % 64);
      }
    }
  }
  return true;
}

}  // namespace hexloom
