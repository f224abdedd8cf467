// Buffers that are written before they are read, so not zeroed.
#pragma once

#include <cstddef>
#include <memory>

namespace hexloom {

inline std::unique_ptr<char[]> make_buffer(std::size_t size) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<char[]>(size);
#else
  // libc++ before 16 lacks it; new char[n] does not zero either.
  return std::unique_ptr<char[]>(new char[size]);
#endif
}

}  // namespace hexloom
