// The one place that asks what the CPU can do.

#include "cpu/cpu_features.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__)) && \
    __has_include(<sys/platform/x86.h>)
// The header is C; its _Bool is bool in C++, which clang, unlike g++, does
// not know as _Bool.
#ifdef __clang__
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#ifdef __clang__
#undef _Bool
#endif
#define HEXLOOM_LOADER_CPU_FEATURES 1
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// g++'s and clang++'s: MSVC would need __cpuidex and _xgetbv instead, and
// without them runs the portable kernels.
#include <cpuid.h>
#define HEXLOOM_CPUID 1
#endif
#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace hexloom {

namespace {

#if defined(HEXLOOM_LOADER_CPU_FEATURES) || defined(HEXLOOM_CPUID)
// pext and pdep are microcoded on AMD from family 15h to 17h (Zen 2).  The
// CPUs with them that have SSE4A are AMD's (and Hygon's, on Zen); of
// those, the ones from Zen 3 on, where they are fast, have VAES, and the
// older ones lack it.  So the feature bits tell, without a family table.
bool slow_pdep(bool sse4a, bool vaes) { return sse4a && !vaes; }
#endif

unsigned detect() {
  unsigned features = 0;
#if defined(HEXLOOM_LOADER_CPU_FEATURES)
  // What the C library found at start-up: no CPUID of our own, which on a
  // virtual machine traps to the hypervisor, at every start.  ACTIVE, not
  // just present: the system must have enabled the state.
  if (CPU_FEATURE_ACTIVE(AVX2)) features |= kCpuAvx2;
  if (CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSE4_1)) features |= kCpuClmul;
  if (CPU_FEATURE_ACTIVE(BMI2)) {
    features |= kCpuBmi2;
    if (!slow_pdep(CPU_FEATURE_PRESENT(SSE4A), CPU_FEATURE_PRESENT(VAES)))
      features |= kCpuFastPdep;
  }
  if (CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
      CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512_VBMI) &&
      CPU_FEATURE_ACTIVE(AVX512_VBMI2)) {
    features |= kCpuAvx512;
  }
#elif defined(HEXLOOM_CPUID)
  // libgcc checks the system's XCR0 before it reports any AVX feature.
  if (__builtin_cpu_supports("avx2")) features |= kCpuAvx2;
  if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"))
    features |= kCpuClmul;
  if (__builtin_cpu_supports("bmi2")) {
    features |= kCpuBmi2;
    unsigned a = 0, b = 0, c = 0, d = 0;
    const bool sse4a =
        __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & (1u << 6)) != 0;
    const bool vaes =
        __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (c & (1u << 9)) != 0;
    if (!slow_pdep(sse4a, vaes)) features |= kCpuFastPdep;
  }
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2")) {
    features |= kCpuAvx512;
  }
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
  features |= kCpuNeon;
#endif
#if defined(__wasm_simd128__)
  features |= kCpuSimd128;
#endif
#if defined(__aarch64__) && defined(__linux__)
  // HWCAP_CRC32, bit 7 of AT_HWCAP, spelled out: older headers lack it.
  if ((::getauxval(AT_HWCAP) & (1ul << 7)) != 0) features |= kCpuCrc32;
#elif defined(__aarch64__) && defined(__APPLE__)
  features |= kCpuCrc32;  // every Apple CPU of the architecture has them
#endif
  return features;
}

}  // namespace

unsigned cpu_features() {
  static const unsigned features = detect();
  return features;
}

}  // namespace hexloom
