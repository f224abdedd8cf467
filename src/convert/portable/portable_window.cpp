// The window decoder in plain C++, a byte at a time: slower than the
// scanner, and there for the tests, so that the window arithmetic is
// checked on every CPU, big-endian ones among them.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "convert/classes.h"
#include "convert/kernels.h"

namespace hexloom::portable {

namespace {

// Each byte's classes; its value is kNibble's, 16 for no digit.
struct ClassTable {
  std::uint8_t classes[256];
};
consteval ClassTable make_classes() {
  ClassTable t{};
  for (unsigned c = 0; c < 256; ++c)
    t.classes[c] = byte_class(static_cast<unsigned char>(c));
  return t;
}
constexpr ClassTable kClasses = make_classes();

class PortableWindow {
 public:
  struct Vec {
    std::uint8_t b[64];
  };
  static constexpr bool kFastPdep = false;

  static Vec load(const char* p) {
    Vec v;
    std::memcpy(v.b, p, sizeof v.b);
    return v;
  }
  static void store(const Vec& v, std::uint8_t* out) {
    std::memcpy(out, v.b, sizeof v.b);
  }
  // Bytes 0 to 7 are the context as it lies in memory, whatever the byte order, and 8 to 63 the
  // first 56 fresh ones. The last eight of fresh do not fit and are left out.
  static Vec splice(std::uint64_t context, const Vec& fresh) {
    Vec v;
    std::memcpy(v.b, &context, 8);
    std::memcpy(v.b + 8, fresh.b, 56);
    return v;
  }
  static std::uint64_t crs(const Vec& v) {
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= std::uint64_t{v.b[i] == '\r'} << i;
    return m;
  }
  static std::uint64_t ctrl_zs(const Vec& v) {
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= std::uint64_t{v.b[i] == kCtrlZ} << i;
    return m;
  }
  // Walks the set bits from the lowest: keep 0b10110 writes bytes 1, 2 and 4 and returns 3. The
  // vector versions start at group kSkip / 8, so only a keep with no bit below kSkip gives the
  // same result in all of them.
  template <int kSkip>
  static std::size_t compact(const Vec& v, std::uint64_t keep, std::uint8_t* out) {
    std::size_t n = 0;
    for (; keep != 0; keep &= keep - 1) out[n++] = v.b[std::countr_zero(keep)];
    return n;
  }
  // Negation modulo 256: 0x05 becomes 0xFB, and 0 stays 0. v is a copy, so the caller's bytes keep
  // their values.
  static Vec negate(Vec v, std::uint64_t m) {
    for (; m != 0; m &= m - 1) {
      std::uint8_t& b = v.b[std::countr_zero(m)];
      b = static_cast<std::uint8_t>(0u - b);
    }
    return v;
  }
  // Has to run before classify_rare, solid and pairs, which read what it stores for this window.
  void classify(const Vec& w, WindowMasks& m) {
    std::uint64_t digit = 0, junk = 0, lf = 0, cr = 0, rare = 0;
    unsigned before = 0, two_before = 0;
    for (int i = 0; i < 64; ++i) {
      const std::uint8_t c = w.b[i];
      const std::uint8_t k = kClasses.classes[c];
      classes_[i] = k;
      const std::uint64_t bit = std::uint64_t{1} << i;
      if ((k & kClassDigit) != 0) digit |= bit;
      // A byte in no class at all.
      if (k == 0) junk |= bit;
      if (c == '\n') lf |= bit;
      if (c == '\r') cr |= bit;
      if ((k & (kClassX | kClassSign)) != 0) rare |= bit;
      // Made from the two bytes before i, so a field's value stands just after its last digit:
      // with 4F at bytes 0 and 1, pair 2 is 0x4F. A lone 7 after a blank gives 0x07. Digits before
      // the window count as 0.
      pairs_.b[i] = static_cast<std::uint8_t>(two_before << 4 | before);
      two_before = before;
      before = kNibble.value[c] & 15u;  // a non-digit counts 0
    }
    m.digit = digit;
    m.junk = junk;
    m.lf = lf;
    m.cr = cr;
    m.rare = rare;
  }
  void classify_rare(WindowMasks& m) const {
    m.x = m.sign = m.minus = m.zero = 0;
    for (int i = 0; i < 64; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if ((classes_[i] & kClassX) != 0) m.x |= bit;
      if ((classes_[i] & kClassSign) != 0) m.sign |= bit;
      if ((classes_[i] & kClassMinus) != 0) m.minus |= bit;
      if ((classes_[i] & kClassZero) != 0) m.zero |= bit;
    }
  }
  // Junk, having no class, counts as solid too.
  std::uint64_t solid() const {
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) {
      if ((classes_[i] & (kClassBlank | kClassControlSpace)) == 0)
        m |= std::uint64_t{1} << i;
    }
    return m;
  }
  // A reference to the stored pairs, which the next classify overwrites.
  const Vec& pairs() const { return pairs_; }

 private:
  std::uint8_t classes_[64] = {};
  Vec pairs_ = {};
};

}  // namespace

#include "convert/generic/window.h"

static_assert(WindowSet<PortableWindow>);
HEXLOOM_DEFINE_WINDOW_KERNELS(PortableWindow)

}  // namespace hexloom::portable
