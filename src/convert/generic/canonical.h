// What every canonical kernel shares: finding a line's body.
//
// The generic files are plain C++ included by each instruction set's files
// inside that set's own namespace, so that every set has its own copy: a
// function compiled for AVX2 must never be what a portable caller links to.
// For the same reason they use plain arrays, not standard templates.
#pragma once

// A canonical line: 16 fields of 2 digits and 15 blanks, then LF or CR LF.
inline constexpr std::size_t kFieldsBytes = 47;

// The body of a complete line at p that may be canonical, after its leading
// blanks, or nullptr; next is where the line after it starts.
inline const char* find_body(const char* p, const char* end, const char*& next) {
  while (p != end && *p == ' ') ++p;
  if (end - p <= static_cast<std::ptrdiff_t>(kFieldsBytes)) return nullptr;
  const char e = p[kFieldsBytes];
  if (e == '\n') {
    next = p + kFieldsBytes + 1;
    return p;
  }
  if (e == '\r' && end - p > static_cast<std::ptrdiff_t>(kFieldsBytes + 1) &&
      p[kFieldsBytes + 1] == '\n') {
    next = p + kFieldsBytes + 2;
    return p;
  }
  return nullptr;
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
    const char* next = nullptr;
    const char* q = find_body(p, end, next);
    if (q == nullptr || !decode(q, out)) break;
    out += kMaxFields;
    ++lines;
    p = next;
  }
  text = p;
  return lines;
}
