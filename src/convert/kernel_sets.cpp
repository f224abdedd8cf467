// The one place that knows which kernel sets are built and picks among them.
#include "convert/kernels.h"

namespace hexloom {

namespace {

bool always() { return true; }

constexpr KernelSet kPortable{"portable", always, portable::canonical, portable::mask};

#if defined(HEXLOOM_HAVE_AVX2) && !defined(HEXLOOM_PORTABLE_ONLY)
bool has_avx2() { return __builtin_cpu_supports("avx2"); }
constexpr KernelSet kAvx2{"avx2", has_avx2, avx2::canonical, avx2::mask};
#endif

constexpr const KernelSet* kSets[] = {
#if defined(HEXLOOM_HAVE_AVX2) && !defined(HEXLOOM_PORTABLE_ONLY)
    &kAvx2,
#endif
    &kPortable,
};

}  // namespace

std::span<const KernelSet* const> kernel_sets() { return kSets; }

std::vector<const KernelSet*> runnable_kernel_sets() {
  std::vector<const KernelSet*> runnable;
  for (const KernelSet* set : kernel_sets()) {
    if (set->runs_here()) runnable.push_back(set);
  }
  return runnable;
}

const KernelSet& best_kernel_set() {
  for (const KernelSet* set : kernel_sets()) {
    if (set->runs_here()) return *set;
  }
  return kPortable;
}

const KernelSet& portable_kernel_set() { return kPortable; }

}  // namespace hexloom
