// Compiles the code between HEXLOOM_AVX2_BEGIN and HEXLOOM_AVX2_END for AVX2,
// one setting for the region instead of an attribute on every function;
// between HEXLOOM_AVX2_BMI2_BEGIN and HEXLOOM_AVX2_END for AVX2 and BMI2,
// with the bit instructions every such CPU has (BMI1, LZCNT, POPCNT).  Only
// code declared inside the region gets it: the standard headers, and with
// them their inline functions, are included before it.
#pragma once

// clang-format off
#if defined(__clang__)
#define HEXLOOM_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define HEXLOOM_AVX2_BMI2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2,bmi,bmi2,popcnt,lzcnt\"))), apply_to = function)")
#define HEXLOOM_AVX2_END _Pragma("clang attribute pop")
#elif defined(__GNUC__)
#define HEXLOOM_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define HEXLOOM_AVX2_BMI2_BEGIN \
  _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2,popcnt,lzcnt\")")
#define HEXLOOM_AVX2_END _Pragma("GCC pop_options")
#else
// MSVC compiles any intrinsic anywhere.
#define HEXLOOM_AVX2_BEGIN
#define HEXLOOM_AVX2_BMI2_BEGIN
#define HEXLOOM_AVX2_END
#endif
// clang-format on
