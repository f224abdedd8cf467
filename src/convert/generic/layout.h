// The layout kernel: chunks of lines of one learned layout (see
// convert/layout.h), each checked against it and decoded by a set's class
// L, which supplies L(const Layout&) and bool chunk(p, out): whether the
// Layout::chunk bytes at p are of the layout, and if so their fields'
// bytes written at out (it may write Layout::kWriteMax).  Included inside
// the set's namespace.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "convert/kernels.h"

template <class L>
std::size_t decode_layout(const char*& text, const char* end, std::uint8_t* out,
                          std::size_t room, const Layout& layout) {
  if (room < static_cast<std::size_t>(Layout::kWriteMax)) return 0;
  const L set(layout);
  // One count for the text and the room, so that the loop has one test.
  const auto chunk = static_cast<std::size_t>(layout.chunk);
  const auto fields = static_cast<std::size_t>(layout.fields);
  const std::size_t chunks =
      std::min(static_cast<std::size_t>(end - text) / chunk,
               (room - static_cast<std::size_t>(Layout::kWriteMax)) / fields + 1);
  const char* p = text;
  std::uint8_t* o = out;
  for (std::size_t i = 0; i < chunks && set.chunk(p, o); ++i) {
    p += chunk;
    o += fields;
  }
  text = p;
  return static_cast<std::size_t>(o - out);
}

// A set's layout(), over its class L.
#define HEXLOOM_DEFINE_LAYOUT_KERNEL(L)                                              \
  std::size_t layout(const char*& text, const char* end, std::uint8_t* out,          \
                     std::size_t room, const Layout& layout) {                       \
    return decode_layout<L>(text, end, out, room, layout);                           \
  }
