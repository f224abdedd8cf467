// What the language leaves to each compiler, in one place: g++ and clang++
// spell it the GNU way, MSVC its own, others go without.
#pragma once

// HEXLOOM_KNOWN_ZERO(x): the compiler knows, once it has inlined, that x is
// 0; false where it cannot tell.
#if defined(__GNUC__)
#define HEXLOOM_NOINLINE [[gnu::noinline]]
#define HEXLOOM_ALWAYS_INLINE [[gnu::always_inline]] inline
#define HEXLOOM_KNOWN_ZERO(x) (__builtin_constant_p(x) && (x) == 0)
#elif defined(_MSC_VER)
#define HEXLOOM_NOINLINE __declspec(noinline)
#define HEXLOOM_ALWAYS_INLINE __forceinline
#define HEXLOOM_KNOWN_ZERO(x) false
#else
#define HEXLOOM_NOINLINE
#define HEXLOOM_ALWAYS_INLINE inline
#define HEXLOOM_KNOWN_ZERO(x) false
#endif
