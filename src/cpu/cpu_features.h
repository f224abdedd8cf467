// What of the CPU the kernels and the CRC-32 may use, as the system enables
// it: found once, in cpu_features.cpp.
#pragma once

namespace hexloom {

enum CpuFeature : unsigned {
  kCpuAvx2 = 1,
  kCpuBmi2 = 2,
  // pext and pdep in a few cycles: not on AMD's CPUs before Zen 3, which
  // microcode them at up to hundreds of cycles.
  kCpuFastPdep = 4,
  // F, BW, VL, VBMI and VBMI2, with the ZMM state enabled.
  kCpuAvx512 = 8,
  kCpuNeon = 16,  // every aarch64 CPU
  kCpuClmul = 32,  // x86 PCLMULQDQ and SSE4.1
  kCpuCrc32 = 64,  // the ARMv8 CRC32 instructions
  // WebAssembly SIMD128: an engine without it refuses the whole module, so
  // every run of a module built with it has it.
  kCpuSimd128 = 128,
};
unsigned cpu_features();

}  // namespace hexloom
