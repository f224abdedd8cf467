// What every canonical kernel shares: finding a line's body.
//
// The generic files are plain C++ included by each instruction set's files
// inside that set's own namespace, so that every set has its own copy: a
// function compiled for AVX2 must never be what a portable caller links to.
// For the same reason they use plain arrays, not standard templates.
#pragma once

// Included before the namespace is opened, so these only say what is used.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/compiler.h"
#include "convert/classes.h"

// A canonical body: 16 fields of 2 digits and 15 blanks (spaces or tabs),
// field i at kFieldStride * i.
inline constexpr std::size_t kFieldStride = 3;
inline constexpr std::size_t kFieldsBytes = kFieldStride * kMaxFields - 1;  // 47
// The blank after the eighth field, and the one after it in a line with
// two blanks there.
inline constexpr std::size_t kEighthBlank = kFieldStride * 8 - 1;  // 23
// "0x" before every field: field i at kPrefixedStride * i, its digits 2
// further.
inline constexpr std::size_t kPrefixedStride = 5;
inline constexpr std::size_t kPrefixedBytes = kPrefixedStride * kMaxFields - 1;  // 79
// One field a line (xxd -p -c1): its line feed right after its two digits.
inline constexpr std::size_t kOneFieldLf = 2;
// What find_body may build a body in: kFieldsBytes and what the kernels read
// past it.
inline constexpr std::size_t kBodyScratch = 64;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// 24 bytes, value at the place of each field's blank (every third byte from
// kOneFieldLf) and zero elsewhere: eight fields, three 8-byte words.
struct EveryField {
  unsigned char bytes[24];
};
constexpr EveryField every_field(unsigned char value) {
  EveryField pattern{};
  for (std::size_t i = kOneFieldLf; i < sizeof pattern.bytes; i += kFieldStride)
    pattern.bytes[i] = value;
  return pattern;
}

// Where the line whose sixteenth field ends right before at goes on to the
// next, or nullptr if that is not known yet or needs the scanner.  Past the
// sixteenth field nothing counts, so the line may go on with anything that
// is no digit: a blank, a text column.  Only a CR must be the one before
// the line feed: elsewhere it would join what stands on either side; and a
// Ctrl-Z, which ends the text, leaves the line to the scanner.
inline const char* after_fields(const char* at, const char* end) {
  if (at == end) return nullptr;
  const char c = *at;
  if (c == '\n') return at + 1;
  if (c == '\r') return end - at > 1 && at[1] == '\n' ? at + 2 : nullptr;
  if (kNibble.value[static_cast<unsigned char>(c)] < 16) return nullptr;
  // hexdump's and od's lines end in a blank: those need no search.  The
  // byte after the blank is looked at first, since after a text column's
  // first blank comes another one.
  if (end - at > 2 && static_cast<unsigned char>(at[1]) <= '\r' && is_blank(c)) {
    if (at[1] == '\n') return at + 2;
    if (at[1] == '\r' && at[2] == '\n') return at + 3;
  }
  const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
  if (lf == nullptr) return nullptr;
  // A Ctrl-Z in what does not count still ends the text.
  const auto tail = static_cast<std::size_t>(static_cast<const char*>(lf) - at);
  return std::memchr(at, kCtrlZ, tail) == nullptr ? static_cast<const char*>(lf) + 1
                                                  : nullptr;
}

// Two lines of eight numbers that end in CR LF, the second with no leading
// blank, rebuilt in scratch as one body, or nullptr.
inline const char* find_joined_crlf_body(const char* p, const char* end,
                                         const char*& next, char* scratch) {
  // The second line's CR LF, and the first line's LF after its CR.
  constexpr std::size_t kSecondCr = kFieldsBytes + 1;
  if (end - p <= static_cast<std::ptrdiff_t>(kSecondCr + 1) ||
      p[kEighthBlank + 1] != '\n' || p[kSecondCr] != '\r' || p[kSecondCr + 1] != '\n') {
    return nullptr;
  }
  next = p + kSecondCr + 2;
  std::memcpy(scratch, p, kEighthBlank);
  scratch[kEighthBlank] = ' ';
  std::memcpy(scratch + kEighthBlank + 1, p + kEighthBlank + 2,
              kFieldsBytes - kEighthBlank);
  scratch[kFieldsBytes] = '\n';
  return scratch;
}

// The shapes one step from canonical that find_body rebuilds, for a line
// at p whose byte kFieldsBytes is no line end.
inline const char* find_other_body(const char* p, const char* end, const char*& next,
                                   char* scratch) {
  const char* fields_end = p + kFieldsBytes;
  if (kNibble.value[static_cast<unsigned char>(*fields_end)] < 16) {
    if (is_blank(p[kEighthBlank]) && is_blank(p[kEighthBlank + 1])) {
      // Two blanks after the eighth field.
      std::memcpy(scratch, p, kEighthBlank + 1);
      std::memcpy(scratch + kEighthBlank + 1, p + kEighthBlank + 2,
                  kFieldsBytes - kEighthBlank - 1);
      fields_end = p + kFieldsBytes + 1;
    } else if (p[0] == '0' && (p[1] | 0x20) == 'x' &&
               end - p > static_cast<std::ptrdiff_t>(kPrefixedBytes)) {
      // "0x" before every field.  One 8-byte load holds two fields'
      // prefixes, at bytes 0-1 and 5-6; the mask lets 'x' be either case.
      static constexpr unsigned char kPair[8] = {'0', 'X', 0, 0, 0, '0', 'X', 0};
      static constexpr unsigned char kPairMask[8] = {0xFF, 0xDF, 0, 0, 0, 0xFF, 0xDF, 0};
      std::uint64_t pair;
      std::uint64_t pair_mask;
      std::memcpy(&pair, kPair, sizeof pair);
      std::memcpy(&pair_mask, kPairMask, sizeof pair_mask);
      std::uint64_t bad = 0;
      for (std::size_t i = 0; i < kMaxFields; i += 2) {
        std::uint64_t word;
        std::memcpy(&word, p + kPrefixedStride * i, sizeof word);
        bad |= (word & pair_mask) ^ pair;
      }
      if (bad != 0) return nullptr;
      // The digits and blank after each "0x", four bytes copied at once: the
      // fourth is the next field's, which overwrites it.  The last field
      // copies only its digits: four would read a byte past its line end,
      // which may be the text's last byte.
      for (std::size_t i = 0; i < kMaxFields; ++i) {
        std::memcpy(scratch + kFieldStride * i, p + kPrefixedStride * i + 2,
                    i + 1 < kMaxFields ? 4 : 2);
      }
      fields_end = p + kPrefixedBytes;
    } else if (p[kEighthBlank] == '\r') {
      return find_joined_crlf_body(p, end, next, scratch);
    } else {
      return nullptr;
    }
    scratch[kFieldsBytes] = '\n';
    next = after_fields(fields_end, end);
    return next != nullptr ? scratch : nullptr;
  }
  next = after_fields(fields_end, end);
  return next != nullptr ? p : nullptr;
}

// Shorter lines at p that make one body together, rebuilt in scratch, or
// nullptr; next is where the line after them starts.
inline const char* find_joined_body(const char* p, const char*& next, char* scratch) {
  if (p[kFieldsBytes] != '\n') return nullptr;
  next = p + kFieldsBytes + 1;
  if (p[kOneFieldLf] == '\n') {
    // Sixteen lines of one number each, as xxd -p -c1 prints them: copied
    // eight bytes at a time, each line feed checked and made a blank on the
    // way.  They stand at every third byte from kOneFieldLf, a pattern that
    // repeats every 24 bytes, three words.
    static constexpr EveryField kLineEnds = every_field('\n');
    static constexpr EveryField kLineEndMask = every_field(0xFF);
    static constexpr EveryField kToBlank = every_field('\n' ^ ' ');
    std::uint64_t bad = 0;
    for (std::size_t at = 0; at <= kFieldsBytes; at += 8) {
      std::uint64_t word;
      std::uint64_t line_ends;
      std::uint64_t mask;
      std::uint64_t to_blank;
      std::memcpy(&word, p + at, sizeof word);
      std::memcpy(&line_ends, kLineEnds.bytes + at % 24, sizeof line_ends);
      std::memcpy(&mask, kLineEndMask.bytes + at % 24, sizeof mask);
      std::memcpy(&to_blank, kToBlank.bytes + at % 24, sizeof to_blank);
      bad |= (word & mask) ^ line_ends;
      word ^= to_blank;
      std::memcpy(scratch + at, &word, sizeof word);
    }
    scratch[kFieldsBytes] = '\n';
    return bad == 0 ? scratch : nullptr;
  }
  // Two lines of eight numbers, the second with no leading blank.
  std::memcpy(scratch, p, kFieldsBytes + 1);
  scratch[kEighthBlank] = ' ';
  return scratch;
}

// A canonical body, or nullptr, and where the line after it starts; no
// body and a next line for a line that gives no byte, which the loops pass
// over.  Returned as a value, not through a pointer, so that it stays in
// registers.
struct Body {
  const char* body;
  const char* next;
};

// A line that starts with junk gives no byte, as hexloom-dump's block lines
// do among canonical ones: its next line, or none where it has no line feed
// or a Ctrl-Z, which ends the text.
inline Body junk_line(const char* p, const char* end) {
  if (!is_junk(static_cast<unsigned char>(*p))) return {nullptr, nullptr};
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
  if (lf == nullptr) return {nullptr, nullptr};
  const auto size = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
  if (std::memchr(p, kCtrlZ, size) != nullptr) return {nullptr, nullptr};
  return {nullptr, static_cast<const char*>(lf) + 1};
}

// The canonical body of a complete line at p.  Leading spaces are skipped.
// Shapes one step from canonical are rebuilt as canonical bodies in
// scratch: two blanks after the eighth field, "0x" before every field, and,
// as one body, two lines of eight fields (LF or CR LF) or sixteen lines of
// one.
inline Body find_other_shape(const char* p, const char* end, char* scratch) {
  while (p != end && *p == ' ') ++p;
  if (end - p <= static_cast<std::ptrdiff_t>(kFieldsBytes)) return {nullptr, nullptr};
  const char* next = nullptr;
  // A canonical line has a blank after its eighth number, shorter lines
  // that make a body together a line feed.
  if (p[kEighthBlank] == '\n') {
    const char* body = find_joined_body(p, next, scratch);
    return {body, body != nullptr ? next : nullptr};
  }
  const char e = p[kFieldsBytes];
  if (e == '\n') return {p, p + kFieldsBytes + 1};
  if (e == '\r' && end - p > static_cast<std::ptrdiff_t>(kFieldsBytes + 1) &&
      p[kFieldsBytes + 1] == '\n') {
    return {p, p + kFieldsBytes + 2};
  }
  const char* body = find_other_body(p, end, next, scratch);
  return {body, body != nullptr ? next : nullptr};
}

// As find_other_shape, with its checks in the order that canonical lines
// pass them quickest, and inlined: a call for every line costs more than
// its checks.
HEXLOOM_ALWAYS_INLINE Body find_body(const char* p, const char* end, char* scratch) {
  // Most lines: no leading blank, and the body and its line end in the text,
  // so that one length check does for all.
  if (end - p <= static_cast<std::ptrdiff_t>(kFieldsBytes + 1) || *p == ' ')
    return find_other_shape(p, end, scratch);
  const char e = p[kFieldsBytes];
  if (e == '\n' && p[kEighthBlank] != '\n') return {p, p + kFieldsBytes + 1};
  // No line end can stand after the eighth number of such a line: the
  // decoding checks that blank, as it checks every other.
  if (e == '\r' && p[kFieldsBytes + 1] == '\n') return {p, p + kFieldsBytes + 2};
  const char* next = nullptr;
  if (p[kEighthBlank] == '\n') {
    const char* body = find_joined_body(p, next, scratch);
    return {body, body != nullptr ? next : nullptr};
  }
  // Every other shape starts with a digit.
  if (kNibble.value[static_cast<unsigned char>(*p)] >= 16) return junk_line(p, end);
  const char* body = find_other_body(p, end, next, scratch);
  return {body, body != nullptr ? next : nullptr};
}

// Decodes whole canonical lines from the start of [text, end), at most
// max_lines of them, for kernels that take one body at a time:
// decode(body, out) writes a body's kMaxFields bytes, or returns false if it
// is not canonical.
template <class Decode>
std::size_t canonical_lines(const char*& text, const char* end, std::uint8_t* out,
                            std::size_t max_lines, Decode decode) {
  std::size_t lines = 0;
  const char* p = text;
  while (lines < max_lines) {
    alignas(16) char scratch[kBodyScratch];
    const Body found = find_body(p, end, scratch);
    if (found.body == nullptr) {
      if (found.next == nullptr) break;
      p = found.next;
      continue;
    }
    if (!decode(found.body, out)) break;
    out += kMaxFields;
    ++lines;
    p = found.next;
  }
  text = p;
  return lines;
}
