// Compiles the code between HEXLOOM_AVX512_BEGIN and HEXLOOM_AVX512_END for
// AVX-512 (F, BW, VL, VBMI, VBMI2) and BMI2, with the bit instructions every such CPU
// has, as avx2/target.h does for AVX2.
#pragma once

// clang-format off
#if defined(__clang__)
#define HEXLOOM_AVX512_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2,lzcnt\"))), apply_to = function)")
#define HEXLOOM_AVX512_END _Pragma("clang attribute pop")
#elif defined(__GNUC__)
#define HEXLOOM_AVX512_BEGIN \
  _Pragma("GCC push_options") \
  _Pragma("GCC target(\"avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2,lzcnt\")")
#define HEXLOOM_AVX512_END _Pragma("GCC pop_options")
#else
// MSVC compiles any intrinsic anywhere.
#define HEXLOOM_AVX512_BEGIN
#define HEXLOOM_AVX512_END
#endif
// clang-format on
