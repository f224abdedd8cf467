// Canonical lines with AVX-512, one 64-byte load each: the line checked
// against the shape's fixed masks, its digits paired and narrowed into
// bytes.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "char_class.h"
#include "convert/avx512/target.h"
#include "convert/kernels.h"

HEXLOOM_AVX512_BEGIN
namespace hexloom::avx512 {

#include "convert/generic/canonical.h"

namespace {

// Each byte below 0x80: a digit's value, 0x40 for a blank (space or tab),
// 0x80 for any other; the bytes above are others too.
constexpr std::uint8_t kBlankCode = 0x40;
constexpr std::uint8_t kOtherCode = 0x80;
struct Tables {
  alignas(64) std::uint8_t code[128];
  alignas(
      64) std::uint8_t pairs[64];  // byte 2i the first digit of field i, 2i+1 its second
};
constexpr Tables make_tables() {
  Tables t{};
  for (unsigned c = 0; c < 128; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    t.code[c] = hex_value(byte) < 16    ? static_cast<std::uint8_t>(hex_value(byte))
                : c == ' ' || c == '\t' ? kBlankCode
                                        : kOtherCode;
  }
  for (std::size_t i = 0; i < kMaxFields; ++i) {
    t.pairs[2 * i] = static_cast<std::uint8_t>(kFieldStride * i);
    t.pairs[2 * i + 1] = static_cast<std::uint8_t>(kFieldStride * i + 1);
  }
  return t;
}
constexpr Tables kTables = make_tables();

// The places of a body's digits and of its blanks.
constexpr std::uint64_t places(std::size_t from) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < kMaxFields; ++i) {
    if (kFieldStride * i + from < kFieldsBytes)
      m |= std::uint64_t{1} << (kFieldStride * i + from);
  }
  return m;
}
constexpr std::uint64_t kDigits = places(0) | places(1);
constexpr std::uint64_t kBlanks = places(2);

class Decoder {
 public:
  // Written out, so that it is compiled in the target region too.
  Decoder()
      : low_(_mm512_load_si512(kTables.code)),
        high_(_mm512_load_si512(kTables.code + 64)),
        pairs_(_mm512_load_si512(kTables.pairs)),
        weights_(_mm512_set1_epi16(0x0110)),  // the first digit times 16, the second 1
        other_(_mm512_set1_epi8(static_cast<char>(kOtherCode))),
        not_digit_(_mm512_set1_epi8(static_cast<char>(kOtherCode | kBlankCode))),
        blank_(_mm512_set1_epi8(kBlankCode)) {}

  // Writes the kMaxFields bytes of the body at q, 64 bytes of which are
  // readable, if it is canonical.
  bool decode(const char* q, std::uint8_t* out) const {
    const __m512i raw = _mm512_loadu_si512(q);
    const __mmask64 above = _mm512_movepi8_mask(raw);
    const __m512i codes =
        _mm512_mask_blend_epi8(above, _mm512_permutex2var_epi8(low_, raw, high_), other_);
    const std::uint64_t digits = _mm512_testn_epi8_mask(codes, not_digit_);
    const std::uint64_t blanks = _mm512_cmpeq_epi8_mask(codes, blank_);
    if ((digits & kDigits) != kDigits || (blanks & kBlanks) != kBlanks) return false;
    // (Zero-masked with no byte masked: g++ 12 warns on the plain form.)
    const __m512i paired = _mm512_maskz_permutexvar_epi8(~0ULL, pairs_, codes);
    // Narrowed as they are stored: the first sixteen words are the bytes.
    _mm512_mask_cvtepi16_storeu_epi8(out, 0xFFFF, _mm512_maddubs_epi16(paired, weights_));
    return true;
  }

 private:
  __m512i low_, high_, pairs_, weights_, other_, not_digit_, blank_;
};

}  // namespace

std::size_t canonical(const char*& text, const char* end, std::uint8_t* out,
                      std::size_t max_lines) {
  const Decoder decoder;
  std::size_t lines = 0;
  const char* p = text;
  while (lines < max_lines) {
    // The common line first: no leading blank, LF or CR LF right after its
    // body; the read slack covers the load's end.
    if (end - p > static_cast<std::ptrdiff_t>(kFieldsBytes + 1) && *p != ' ') {
      const char e = p[kFieldsBytes];
      const char* next = e == '\n'                                  ? p + kFieldsBytes + 1
                         : e == '\r' && p[kFieldsBytes + 1] == '\n' ? p + kFieldsBytes + 2
                                                                    : nullptr;
      if (next != nullptr && decoder.decode(p, out)) {
        out += kMaxFields;
        ++lines;
        p = next;
        continue;
      }
    }
    alignas(64) char scratch[kBodyScratch];
    const Body found = find_body(p, end, scratch);
    if (found.body == nullptr || !decoder.decode(found.body, out)) break;
    out += kMaxFields;
    ++lines;
    p = found.next;
  }
  text = p;
  return lines;
}

}  // namespace hexloom::avx512
HEXLOOM_AVX512_END
