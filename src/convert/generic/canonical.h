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
