#include "fast_lines.h"

#include <array>

#include "line_scanner.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HEXLOOM_X86 1
#endif

namespace hexloom {

namespace {

// A canonical line: 16 fields of 2 digits and 15 blanks, then LF or CR LF.
constexpr std::size_t kFieldsBytes = 47;

// Where the line after a canonical body at q starts, or nullptr.
inline const char* line_end(const char* q, const char* end) {
  const char e = q[kFieldsBytes];
  if (e == '\n') return q + kFieldsBytes + 1;
  if (e == '\r' && end - q > static_cast<std::ptrdiff_t>(kFieldsBytes + 1) &&
      q[kFieldsBytes + 1] == '\n') {
    return q + kFieldsBytes + 2;
  }
  return nullptr;
}

inline const char* skip_blanks(const char* p, const char* end) {
  while (p != end && *p == ' ') ++p;
  return p;
}

constexpr std::array<std::uint8_t, 256> make_nibbles() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = static_cast<std::uint8_t>(hex_value(static_cast<unsigned char>(c)));
  return table;
}
constexpr std::array<std::uint8_t, 256> kNibble = make_nibbles();

std::size_t decode_portable(const char*& text, const char* end, std::uint8_t* out,
                            std::size_t max_lines) {
  std::size_t lines = 0;
  const char* p = text;
  while (lines < max_lines) {
    const char* q = skip_blanks(p, end);
    if (end - q <= static_cast<std::ptrdiff_t>(kFieldsBytes)) break;
    const char* next = line_end(q, end);
    if (next == nullptr) break;
    std::array<std::uint8_t, kFastLineBytes> bytes;
    unsigned bad = 0;
    for (std::size_t i = 0; i < kFastLineBytes; ++i) {
      const unsigned hi = kNibble[static_cast<unsigned char>(q[3 * i])];
      const unsigned lo = kNibble[static_cast<unsigned char>(q[3 * i + 1])];
      bad |= (hi | lo) & 0x10;
      if (i + 1 < kFastLineBytes) bad |= q[3 * i + 2] != ' ';
      bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    if (bad != 0) break;
    for (std::size_t i = 0; i < kFastLineBytes; ++i) out[i] = bytes[i];
    out += kFastLineBytes;
    ++lines;
    p = next;
  }
  text = p;
  return lines;
}

#ifdef HEXLOOM_X86

// Nibble values of hex digits in x; ok marks the bytes that are hex digits.
__attribute__((target("ssse3"))) inline __m128i nibbles(__m128i x, __m128i& ok) {
  const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
  const __m128i l = _mm_sub_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(5)), l);
  ok = _mm_or_si128(is_digit, is_letter);
  return _mm_or_si128(_mm_and_si128(is_digit, d),
                      _mm_and_si128(is_letter, _mm_add_epi8(l, _mm_set1_epi8(10))));
}

// The blanks of a canonical body, as bits of its first 48 bytes.
constexpr std::uint64_t blank_bits() {
  std::uint64_t bits = 0;
  for (int i = 0; i < 15; ++i) bits |= std::uint64_t{1} << (3 * i + 2);
  return bits;
}
constexpr std::uint64_t kBlankBits = blank_bits();

__attribute__((target("ssse3"))) std::size_t decode_ssse3(const char*& text, const char* end,
                                                          std::uint8_t* out,
                                                          std::size_t max_lines) {
  // First (hi) and second (lo) digit of field i stand at 3i and 3i+1; these
  // pick them out of the three 16-byte thirds of the line (-1 gives zero).
  const __m128i hi_a = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i hi_b = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i hi_c = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i lo_a = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i lo_b = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i lo_c = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i blank = _mm_set1_epi8(' ');

  std::size_t lines = 0;
  const char* p = text;
  while (lines < max_lines) {
    const char* q = skip_blanks(p, end);
    if (end - q <= static_cast<std::ptrdiff_t>(kFieldsBytes)) break;
    const char* next = line_end(q, end);
    if (next == nullptr) break;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32));
    const std::uint64_t blanks =
        static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, blank)))) |
        static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, blank)))) << 16 |
        static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, blank)))) << 32;
    if ((blanks & kBlankBits) != kBlankBits) break;
    const __m128i hi = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, hi_a), _mm_shuffle_epi8(b, hi_b)),
                                    _mm_shuffle_epi8(c, hi_c));
    const __m128i lo = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, lo_a), _mm_shuffle_epi8(b, lo_b)),
                                    _mm_shuffle_epi8(c, lo_c));
    __m128i hi_ok;
    __m128i lo_ok;
    const __m128i hi_n = nibbles(hi, hi_ok);
    const __m128i lo_n = nibbles(lo, lo_ok);
    if (_mm_movemask_epi8(_mm_and_si128(hi_ok, lo_ok)) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_slli_epi16(hi_n, 4), lo_n));
    out += kFastLineBytes;
    ++lines;
    p = next;
  }
  text = p;
  return lines;
}

#endif

}  // namespace

LineKernel portable_kernel() { return decode_portable; }

LineKernel best_kernel() {
#ifdef HEXLOOM_X86
  if (__builtin_cpu_supports("ssse3")) return decode_ssse3;
#endif
  return decode_portable;
}

}  // namespace hexloom
