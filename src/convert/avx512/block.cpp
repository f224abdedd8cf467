// The block kernel with AVX-512: a 64-byte block is one register, its
// classes one table lookup, its fields one compression.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "char_class.h"
#include "convert/avx512/target.h"
#include "convert/kernels.h"

HEXLOOM_AVX512_BEGIN
namespace hexloom::avx512 {

#include "convert/generic/block.h"

namespace {

// The classes and values of the bytes below 0x80; the bytes above are junk.
struct Tables {
  alignas(64) std::uint8_t classes[128];
  alignas(64) std::uint8_t value[128];
  alignas(64) std::uint8_t before[64];  // for each byte, the one before it
};

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned c = 0; c < 128; ++c) {
    t.classes[c] = byte_classes(static_cast<unsigned char>(c));
    t.value[c] = digit_value(static_cast<unsigned char>(c));
  }
  for (unsigned i = 1; i < 64; ++i) t.before[i] = static_cast<std::uint8_t>(i - 1);
  return t;
}
constexpr Tables kTables = make_tables();

inline std::uint64_t bits(__m512i classes, std::uint8_t bit) {
  return _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(bit)));
}

}  // namespace

inline void classify_block(const char* block, BlockClasses& classes) {
  const __m512i c = _mm512_loadu_si512(block);
  // The table has 128 entries: bytes from 0x80 take the junk class.
  const __mmask64 high = _mm512_movepi8_mask(c);
  const __m512i cls = _mm512_mask_blend_epi8(
      high,
      _mm512_permutex2var_epi8(_mm512_load_si512(kTables.classes), c,
                               _mm512_load_si512(kTables.classes + 64)),
      _mm512_set1_epi8(kClassOther));
  classes.digit = bits(cls, kClassDigit);
  classes.zero = bits(cls, kClassZero);
  classes.x = bits(cls, kClassX);
  classes.sign = bits(cls, kClassSign);
  classes.minus = bits(cls, kClassMinus);
  classes.other = bits(cls, kClassOther);
  classes.lf = bits(cls, kClassLf);
  classes.cr = bits(cls, kClassCr);
  const __m512i value = _mm512_maskz_permutex2var_epi8(
      ~high, _mm512_load_si512(kTables.value), c, _mm512_load_si512(kTables.value + 64));
  // Each byte's value below the value of the byte before; byte 0's is the
  // kernel's to add.
  const __m512i before = _mm512_maskz_permutexvar_epi8(
      ~std::uint64_t{1}, _mm512_load_si512(kTables.before), value);
  _mm512_storeu_si512(classes.pair, _mm512_or_si512(value, _mm512_slli_epi16(before, 4)));
}

// Writes the byte of each field in ends, from the pairs of its block, and
// nothing past them; first_pair is what a field that ends at the block
// before's last byte gives.
inline std::size_t emit_fields(BlockClasses& k, unsigned first_pair, std::uint64_t ends,
                               std::uint64_t negated, std::uint8_t* out) {
  std::size_t n = 0;
  if ((ends & 1) != 0) out[n++] = negate_if(first_pair, negated & 1);
  // A field ends at the byte before its mark.
  const std::uint64_t at = ends >> 1;
  __m512i pairs = _mm512_loadu_si512(k.pair);
  const std::uint64_t minus = negated >> 1;
  if (minus != 0)
    pairs = _mm512_mask_sub_epi8(pairs, minus, _mm512_setzero_si512(), pairs);
  // Compressed into a register and stored from there: the form that writes
  // memory is far slower on some CPUs.
  const __m512i packed = _mm512_maskz_compress_epi8(at, pairs);
  const int count = __builtin_popcountll(at);
  _mm512_mask_storeu_epi8(out + n, (std::uint64_t{1} << count) - 1, packed);
  return n + static_cast<std::size_t>(count);
}

// For the rebuilding of blocks without their CRs, which is rare.
inline void compact8(const std::uint8_t* values, const std::uint8_t* index,
                     std::uint8_t* out) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values));
  const __m128i i = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(index));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, i));
}

// After the functions it is written over.
#define HEXLOOM_SET_DEFINES_BLOCK
#include "convert/generic/block_kernel.h"

namespace {

// Most blocks of ragged and messy dumps take a loop of their own: windows
// of 64 bytes, the first 8 of them already decoded, so that every look back
// is a shift within the window, and the sixteen-field cap without branches.
// It takes a window with long runs of digits it can split
// with masks alone, and no CR that may join (a CR before a line feed does
// not); a window with no x and no sign takes fewer masks.  The loop stops at the first
// window it cannot take, at the start of its first line, for block_lines().
constexpr int kContext = 8;
constexpr int kStep = 64 - kContext;
constexpr std::uint64_t kNew = ~std::uint64_t{0} << kContext;

// Each byte below 0x80 as the loop sees it: a digit is 0x10 and its value,
// x, + and - are 0x20, CR 0x40, other white space 0x80, junk 0.  Only
// digits have a low nibble.
struct Codes {
  alignas(64) std::uint8_t code[128];
  alignas(64) std::uint8_t one_before[64];
  alignas(64) std::uint8_t two_before[64];
};
constexpr Codes make_codes() {
  Codes t{};
  for (unsigned c = 0; c < 128; ++c) {
    const std::uint8_t k = byte_classes(static_cast<unsigned char>(c));
    std::uint8_t code = 0;
    if ((k & kClassDigit) != 0) {
      code = static_cast<std::uint8_t>(0x10 | digit_value(static_cast<unsigned char>(c)));
    } else if ((k & (kClassX | kClassSign)) != 0) {
      code = 0x20;
    } else if ((k & kClassCr) != 0) {
      code = 0x40;
    } else if ((k & kClassOther) == 0) {
      code = 0x80;
    }
    t.code[c] = code;
  }
  for (unsigned i = 0; i < 64; ++i) {
    t.one_before[i] = static_cast<std::uint8_t>(i >= 1 ? i - 1 : 0);
    t.two_before[i] = static_cast<std::uint8_t>(i >= 2 ? i - 2 : 0);
  }
  return t;
}
constexpr Codes kCodes = make_codes();

// Decodes windows from text, a line's start, while they come and the text
// and room last; returns the bytes of the lines taken, and advances
// text past them.
std::size_t windows(const char*& text, const char* end, std::uint8_t* out,
                    std::size_t room) {
  const __m512i low_codes = _mm512_load_si512(kCodes.code);
  const __m512i high_codes = _mm512_load_si512(kCodes.code + 64);
  const __m512i one_before = _mm512_load_si512(kCodes.one_before);
  const __m512i two_before = _mm512_load_si512(kCodes.two_before);
  const __m512i lf_byte = _mm512_set1_epi8('\n');
  const __m512i high_nibble = _mm512_set1_epi8(static_cast<char>(0xF0));
  const __m512i quad = _mm512_set1_epi32(0x10101010);
  const char* p = text;
  const char* line = text;
  std::size_t written = 0;
  std::size_t line_out = 0;
  int open_fields = 0;  // of the line not yet whole
  std::uint64_t dead_carry = 0;
  std::uint64_t negative_carry = 0;  // a field with a minus goes on
  const __m512i k_white = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i k_lower = _mm512_set1_epi8(0x20);
  const __m512i k_x = _mm512_set1_epi8('x');
  const __m512i k_minus = _mm512_set1_epi8('-');
  const __m512i k_digit = _mm512_set1_epi8(0x10);
  // The first window's context reads as line feeds: the text starts a line.
  __m512i raw = _mm512_mask_loadu_epi8(lf_byte, kNew, p - kContext);
  while (end - p > kStep && room - written >= 64) {
    const __mmask64 high = _mm512_movepi8_mask(raw);
    const __m512i codes =
        _mm512_maskz_permutex2var_epi8(~high, low_codes, raw, high_codes);
    const std::uint64_t digit = _mm512_test_epi8_mask(codes, _mm512_set1_epi8(0x10));
    const std::uint64_t rare = _mm512_test_epi8_mask(codes, _mm512_set1_epi8(0x20));
    const std::uint64_t cr = _mm512_test_epi8_mask(codes, _mm512_set1_epi8(0x40));
    // Runs of nine digits ending in the new bytes, all in the window; only
    // looked for where four digits fill an aligned group of four, as every
    // such run does.
    std::uint64_t nine = 0;
    if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(codes, quad), quad) != 0) {
      nine = digit & digit << 1;
      nine &= nine << 2;
      nine &= nine << 4;
      nine &= digit << 8 & kNew;
    }
    const std::uint64_t lf_all = _mm512_cmpeq_epi8_mask(raw, lf_byte);
    const std::uint64_t lf = lf_all & kNew;
    const std::uint64_t junk = _mm512_testn_epi8_mask(codes, codes);
    const std::uint64_t not_lf = ~lf_all & kNew;
    std::uint64_t ends;
    std::uint64_t stops;
    std::uint64_t negated = 0;
    std::uint64_t negative = 0;
    // A line longer than block_lines() takes is the scanner's.
    if (lf == 0 && p + kStep - line > static_cast<std::ptrdiff_t>(kBlockLineMax)) break;
    if (cr != 0) {
      // A CR, or two, between bytes that are not white space joins them, and
      // so may three.  One at the window's end is seen again in the next
      // window's context, with the bytes on both sides of it, and its line,
      // which goes on there, is not taken before.
      const std::uint64_t solid = _mm512_testn_epi8_mask(codes, k_white);
      const std::uint64_t joining =
          cr & solid << 1 & (solid >> 1 | (cr >> 1 & (solid >> 2 | cr >> 2)));
      if (joining != 0) break;
    }
    if ((rare | negative_carry) == 0) {
      // As in block_fields(): ends on the byte after a field, and from each
      // line's first stop to its line feed nothing counts.
      ends = ~digit & digit << 1;
      stops = junk << 1 & not_lf;
    } else {
      // With signs and prefixes, as block_fields() reads them; every look
      // back reaches five bytes at most, inside the context.
      const std::uint64_t x = _mm512_cmpeq_epi8_mask(_mm512_or_si512(raw, k_lower), k_x);
      const std::uint64_t minus = _mm512_cmpeq_epi8_mask(raw, k_minus);
      const std::uint64_t sign = rare & ~x;
      const std::uint64_t zero = _mm512_cmpeq_epi8_mask(codes, k_digit);
      const std::uint64_t first = digit & ~(digit << 1);
      const std::uint64_t candidate = x & (zero & first) << 1;
      const std::uint64_t prefix_x = candidate & ~(candidate << 2);
      const std::uint64_t body = digit | prefix_x;
      ends = ~body & body << 1;
      stops = (((junk | (x & ~prefix_x)) << 1) | (~digit & sign << 1)) & not_lf;
      const std::uint64_t starts = first & ~(prefix_x << 1) & minus << 1 & kNew;
      const std::uint64_t new_body = body & kNew;
      const std::uint64_t sum = new_body + starts + (negative_carry << kContext);
      negative_carry = sum < new_body;
      negated = sum & ~body;
      // The bodies of fields with a minus: where the added bit carried.
      negative = (sum ^ new_body) & new_body;
    }
    stops |= dead_carry << kContext;
    const std::uint64_t sum = not_lf + stops;
    dead_carry = sum < not_lf;
    const std::uint64_t alive = ~((sum ^ not_lf) | stops) & kNew;
    std::uint64_t fields = ends & alive;
    // Runs of nine digits or more, split as split_long_runs() splits them,
    // where masks alone can: each run starts and ends in the window, and
    // each of its pieces starts with a digit that is not 0, so that they
    // overflow every nine digits; three pieces at most.
    std::uint64_t overflow = 0;       // the marks of the pieces that overflow
    std::uint64_t overflow_zero = 0;  // those that give 00: first pieces with a minus
    std::uint64_t lone = 0;           // last pieces of one digit
    if (nine != 0) {
      const std::uint64_t zero = _mm512_cmpeq_epi8_mask(codes, k_digit);
      const std::uint64_t ninth = nine & ~(nine << 1);  // of each run
      const std::uint64_t eighteenth = nine & ninth << 9;
      // (A run that began before the window has nine digits in the window
      // before, where it reaches the last byte, which stopped the loop.)
      if ((nine >> 63) != 0 ||
          (zero & (ninth >> 8 | ninth << 1 | eighteenth << 1)) != 0 ||
          (nine & ninth << 18) != 0) {
        break;
      }
      overflow = (ninth | eighteenth) << 1;
      overflow_zero = (ninth & negative) << 1;
      // The last pieces: no minus, and a lone digit gives only itself.
      const std::uint64_t last_ends = ends & nine << 1 & ~overflow;
      negated &= ~last_ends;
      lone = last_ends & overflow << 1;
      fields |= overflow & alive;
    }
    // The cap.  In the order of the events (field ends and line starts),
    // a line start allows itself and the sixteen events after it, smeared
    // from each start's place: 0b1 -> 0b11 -> 0b1111 and so on; the line
    // carried in has what it has not used.  pext gathers the starts' places
    // among the events, pdep takes the verdict back to the bytes.
    const std::uint64_t starts = lf_all << 1 & kNew;
    const std::uint64_t events = fields | starts;
    const std::uint64_t at = _pext_u64(starts, events);
    std::uint64_t allowed = at | at << 1;
    allowed |= allowed << 2;
    allowed |= allowed << 4;
    allowed |= allowed << 8;
    allowed |= at << 16;
    allowed |= (std::uint64_t{1} << (kMaxFields - open_fields)) - 1;
    fields &= ~_pdep_u64(~allowed, events);
    // The line that goes on starts after the last line feed.
    const int lz = static_cast<int>(_lzcnt_u64(lf));
    const std::uint64_t rest = lf != 0 ? ~(~std::uint64_t{0} >> lz) : ~std::uint64_t{0};
    open_fields = (lf != 0 ? 0 : open_fields) + __builtin_popcountll(fields & rest);
    // The two digits before each mark.
    // (Zero-masked with no byte masked: g++ 12 warns on the plain form.)
    __m512i pairs = _mm512_ternarylogic_epi32(
        _mm512_slli_epi16(_mm512_maskz_permutexvar_epi8(~0ULL, two_before, codes), 4),
        _mm512_maskz_permutexvar_epi8(~0ULL, one_before, codes), high_nibble, 0xE4);
    if ((negated & fields) != 0) {
      pairs =
          _mm512_mask_sub_epi8(pairs, negated & fields, _mm512_setzero_si512(), pairs);
    }
    if (overflow != 0) {
      pairs = _mm512_mask_mov_epi8(pairs, overflow, _mm512_set1_epi8(-1));
      pairs = _mm512_maskz_mov_epi8(~overflow_zero, pairs);
      pairs = _mm512_mask_mov_epi8(
          pairs, lone,
          _mm512_and_si512(_mm512_maskz_permutexvar_epi8(~0ULL, one_before, codes),
                           _mm512_set1_epi8(0x0F)));
    }
    const int count = __builtin_popcountll(fields);
    _mm512_mask_storeu_epi8(out + written, (std::uint64_t{1} << count) - 1,
                            _mm512_maskz_compress_epi8(fields, pairs));
    written += static_cast<std::size_t>(count);
    if (lf != 0) {
      line = p - kContext + (64 - lz);
      line_out = written - static_cast<std::size_t>(open_fields);
    }
    p += kStep;
    raw = _mm512_loadu_si512(p - kContext);
  }
  text = line;
  return line_out;
}

// The lines block_lines() takes before the window loop is tried again.
constexpr std::size_t kGeneralLines = 1;

}  // namespace

BlockResult block(const char*& text, const char* end, std::uint8_t* out, std::size_t room,
                  std::size_t max_lines) {
  if (max_lines != static_cast<std::size_t>(-1))
    return block_lines(text, end, out, room, max_lines);
  std::size_t written = 0;
  for (;;) {
    written += windows(text, end, out + written, room - written);
    const BlockResult rest =
        block_lines(text, end, out + written, room - written, kGeneralLines);
    written += rest.bytes;
    if (rest.stop != BlockStop::limit || room - written < kBlockRoom + 64)
      return {written, rest.stop};
  }
}

}  // namespace hexloom::avx512
HEXLOOM_AVX512_END
