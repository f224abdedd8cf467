// What the language leaves to each compiler, in one place: g++ and clang++
// spell it the GNU way, MSVC its own, others go without.
#pragma once

#if defined(__GNUC__)
#define HEXLOOM_NOINLINE [[gnu::noinline]]
#define HEXLOOM_ALWAYS_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define HEXLOOM_NOINLINE __declspec(noinline)
#define HEXLOOM_ALWAYS_INLINE __forceinline
#else
#define HEXLOOM_NOINLINE
#define HEXLOOM_ALWAYS_INLINE inline
#endif
