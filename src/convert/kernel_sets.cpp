// The one place that knows which kernel sets are built and picks among them.
#include <algorithm>
#include <iterator>

#include "convert/kernels.h"
#include "cpu/cpu_features.h"

namespace hexloom {

namespace {

// Without vectors, classifying a window costs more than scanning its lines,
// so the portable set leaves those lines to the scanner.  The portable
// window set is never the best, but ships: the tests and fuzzers run every
// set through the library they link, the one users get, so that the window
// arithmetic is checked on every CPU, big-endian ones among them; and the
// check's lint classifies with it where a CPU has no vector set.  It costs
// the program about 15 KB.
constexpr KernelSet kPortable{"portable", 0, portable::canonical, nullptr, nullptr};
constexpr KernelSet kPortableWindow{"portable-window", 0, portable::canonical,
                                    portable::window, portable::classify};

#ifdef HEXLOOM_HAVE_AVX2
// The AVX2 canonical kernel for AVX-512 too: one with a 64-byte load a line
// took as many instructions and ran at less than half its speed (in memory,
// CR LF).
constexpr KernelSet kAvx512{"avx512", kCpuAvx512 | kCpuBmi2 | kCpuFastPdep,
                            avx2::canonical, avx512::window, avx512::classify,
                            avx512::layout};
constexpr KernelSet kAvx2{"avx2", kCpuAvx2 | kCpuBmi2 | kCpuFastPdep, avx2::canonical,
                          avx2::window, avx2::classify, avx2::layout};
// Where pext and pdep are microcoded, the cap is worked out line by line:
// on AMD's CPUs before Zen 3 each is a microcoded sequence whose time grows
// with the mask's bits, to hundreds of cycles (Agner Fog's instruction
// tables; 3 cycles from Zen 3 on), which a window's cap would pay a few
// times.  On Zen 4 this set is 0-5% slower than the one with them.
constexpr KernelSet kAvx2NoPdep{"avx2-no-pdep", kCpuAvx2 | kCpuBmi2, avx2::canonical,
                                avx2_no_pdep::window, avx2::classify, avx2::layout};
#endif

#ifdef HEXLOOM_HAVE_NEON
constexpr KernelSet kNeon{"neon", kCpuNeon, neon::canonical, neon::window,
                          neon::classify, neon::layout, true};
#endif

#ifdef HEXLOOM_HAVE_SIMD128
constexpr KernelSet kSimd128{"simd128", kCpuSimd128, simd128::canonical, simd128::window,
                             simd128::classify};
#endif

constexpr const KernelSet* kSets[] = {
#ifdef HEXLOOM_HAVE_AVX2
    &kAvx512,   &kAvx2,           &kAvx2NoPdep,
#endif
#ifdef HEXLOOM_HAVE_NEON
    &kNeon,
#endif
#ifdef HEXLOOM_HAVE_SIMD128
    &kSimd128,
#endif
    &kPortable, &kPortableWindow,
};

}  // namespace

std::span<const KernelSet* const> kernel_sets() { return kSets; }

std::vector<const KernelSet*> runnable_kernel_sets() {
  std::vector<const KernelSet*> runnable;
  std::copy_if(std::begin(kSets), std::end(kSets), std::back_inserter(runnable),
               [](const KernelSet* set) { return runs_here(*set); });
  return runnable;
}

const KernelSet& best_kernel_set() {
  const auto* best = std::find_if(std::begin(kSets), std::end(kSets),
                                  [](const KernelSet* set) { return runs_here(*set); });
  return best != std::end(kSets) ? **best : kPortable;
}

}  // namespace hexloom
