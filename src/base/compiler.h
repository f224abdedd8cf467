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

// HEXLOOM_KEEP(v): the compiler forgets what the vector v holds, so that it
// keeps v in a register, or on the stack, instead of making the constant
// anew in every pass of a loop.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define HEXLOOM_KEEP(v) __asm__("" : "+v"(v))
#else
#define HEXLOOM_KEEP(v) (void)(v)
#endif
