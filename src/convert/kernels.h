// The fast paths' kernels, as sets, one per instruction set, each giving
// exactly the bytes that the scanner gives or leaving the line to it.
//
// The canonical kernel takes lines in the common shape: sixteen two-digit
// hex numbers, one blank between them, optional leading blanks, LF or CR LF.
// The mask kernel takes other lines of up to kMaskLineMax bytes at once,
// through bit masks over the classes of their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hexloom {

// Decodes whole lines in the common shape from the start of [text, end), at
// most max_lines of them, kMaxFields bytes each into out.  Stops at the
// first line that is not in that shape or not complete.  Advances text past
// the lines decoded and returns their count.
using CanonicalKernel = std::size_t (*)(const char*& text, const char* end,
                                        std::uint8_t* out, std::size_t max_lines);

// The longest line the mask kernel takes, without its line feed, and what it
// may read from a line's start.
inline constexpr std::size_t kMaskLineMax = 255;
inline constexpr std::size_t kMaskReadable = 256;

// Why the mask kernel stopped, at the line it did not take.
enum class MaskStop {
  limit,      // max_lines taken, or no room for another line's bytes
  not_whole,  // the line's end is not in [text, end)
  too_long,   // longer than kMaskLineMax
  declined,   // holds what the masks cannot follow: it needs the scanner
};

struct MaskResult {
  std::size_t bytes;  // written to out
  MaskStop stop;
};

// Decodes whole lines from the start of [text, end), carriage returns
// dropped, with kMaskReadable bytes readable past end, at most max_lines of
// them and while room leaves space for a line's bytes.  Advances text past
// the lines decoded.
using MaskKernel = MaskResult (*)(const char*& text, const char* end, std::uint8_t* out,
                                  std::size_t room, std::size_t max_lines);

struct KernelSet {
  const char* name;
  const char* needs;    // the instruction sets it needs, or "" for none
  bool (*runs_here)();  // whether this CPU has them
  CanonicalKernel canonical;
  MaskKernel mask;  // or null: the scanner takes every other line
};

// Every set built in, fastest first.  The last two are plain C++ and run
// everywhere: the canonical kernel alone, and the canonical and the mask
// kernel, which is slower than the scanner without vectors and is there for
// the tests, so that the mask arithmetic of every set is checked on every
// CPU.
std::span<const KernelSet* const> kernel_sets();
// The sets of kernel_sets() that this CPU can run.
std::vector<const KernelSet*> runnable_kernel_sets();
// The first of them: what a conversion uses unless told otherwise.
const KernelSet& best_kernel_set();

// Each instruction set's kernels, defined in its own folder.
#define HEXLOOM_DECLARE_KERNELS(isa)                                           \
  namespace isa {                                                              \
  std::size_t canonical(const char*& text, const char* end, std::uint8_t* out, \
                        std::size_t max_lines);                                \
  MaskResult mask(const char*& text, const char* end, std::uint8_t* out,       \
                  std::size_t room, std::size_t max_lines);                    \
  }
HEXLOOM_DECLARE_KERNELS(portable)
HEXLOOM_DECLARE_KERNELS(avx2)
HEXLOOM_DECLARE_KERNELS(neon)
#undef HEXLOOM_DECLARE_KERNELS

}  // namespace hexloom
