// The one place that knows which kernel sets are built and picks among them.
#include <algorithm>
#include <iterator>

#include "convert/kernels.h"
#include "platform.h"

namespace hexloom {

namespace {

bool always() { return true; }

// Without vectors, classifying a block costs more than scanning its line,
// so the portable set leaves those lines to the scanner; the block set is
// there for the tests.
constexpr KernelSet kPortable{"portable",          "",      always,
                              portable::canonical, nullptr, nullptr};
constexpr KernelSet kPortableBlock{"portable-block", "",
                                   always,           portable::canonical,
                                   portable::block,  portable::classify};

#if defined(HEXLOOM_HAVE_AVX2) && !defined(HEXLOOM_PORTABLE_ONLY)
bool has_avx512() { return avx512_usable(); }
bool has_avx2() { return avx2_usable(); }
// The AVX2 canonical kernel: one with a 64-byte load a line took as many
// instructions and ran at less than half its speed (in memory, CR LF).
constexpr KernelSet kAvx512{"avx512",      "AVX-512F, BW, VL, VBMI, VBMI2, BMI2",
                            has_avx512,    avx2::canonical,
                            avx512::block, avx512::classify};
constexpr KernelSet kAvx2{"avx2",          "AVX2",      has_avx2,
                          avx2::canonical, avx2::block, avx2::classify};
#endif

#if defined(HEXLOOM_HAVE_NEON) && !defined(HEXLOOM_PORTABLE_ONLY)
// Every aarch64 CPU has NEON.
constexpr KernelSet kNeon{"neon",          "NEON",      always,
                          neon::canonical, neon::block, neon::classify};
#endif

#ifdef HEXLOOM_PORTABLE_ONLY
// The test build with the portable kernels forced runs both of them.
constexpr const KernelSet* kSets[] = {&kPortableBlock, &kPortable};
#else
constexpr const KernelSet* kSets[] = {
#ifdef HEXLOOM_HAVE_AVX2
    &kAvx512,   &kAvx2,
#endif
#ifdef HEXLOOM_HAVE_NEON
    &kNeon,
#endif
    &kPortable, &kPortableBlock,
};
#endif

}  // namespace

std::span<const KernelSet* const> kernel_sets() { return kSets; }

std::vector<const KernelSet*> runnable_kernel_sets() {
  std::vector<const KernelSet*> runnable;
  std::copy_if(std::begin(kSets), std::end(kSets), std::back_inserter(runnable),
               [](const KernelSet* set) { return set->runs_here(); });
  return runnable;
}

const KernelSet& best_kernel_set() {
  const auto* best = std::find_if(std::begin(kSets), std::end(kSets),
                                  [](const KernelSet* set) { return set->runs_here(); });
  return best != std::end(kSets) ? **best : kPortable;
}

}  // namespace hexloom
