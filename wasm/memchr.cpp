// memchr with SIMD128: wasi-libc's goes a word at a time, and the decoder
// asks it for every Ctrl-Z, CR and line feed of the text.  Only whole
// 16-byte blocks inside the range are loaded: a load past the module's
// memory would trap.
#include <cstddef>
#include <cstdint>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>

extern "C" void* memchr(const void* begin, int c, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(begin);
  const auto byte = static_cast<unsigned char>(c);
  const v128_t wanted = wasm_i8x16_splat(static_cast<std::int8_t>(byte));
  const auto at = [&](v128_t block) { return wasm_i8x16_bitmask(wasm_i8x16_eq(block, wanted)); };
  for (; size >= 64; p += 64, size -= 64) {
    const v128_t a = wasm_i8x16_eq(wasm_v128_load(p), wanted);
    const v128_t b = wasm_i8x16_eq(wasm_v128_load(p + 16), wanted);
    const v128_t c2 = wasm_i8x16_eq(wasm_v128_load(p + 32), wanted);
    const v128_t d = wasm_i8x16_eq(wasm_v128_load(p + 48), wanted);
    if (wasm_v128_any_true(wasm_v128_or(wasm_v128_or(a, b), wasm_v128_or(c2, d)))) break;
  }
  for (; size >= 16; p += 16, size -= 16) {
    if (const std::uint32_t m = at(wasm_v128_load(p)); m != 0)
      return const_cast<unsigned char*>(p + __builtin_ctz(m));
  }
  for (; size > 0; ++p, --size) {
    if (*p == byte) return const_cast<unsigned char*>(p);
  }
  return nullptr;
}
#endif
