// The fast paths' kernels, as sets, one per instruction set, each giving
// exactly the bytes that the scanner gives or leaving the line to it.
//
// The canonical kernel takes lines in the common shape: sixteen two-digit
// hex numbers, one blank (space or tab) between them, optional leading
// spaces, then LF, CR LF, or anything that is no digit and no CR up to the
// line feed (past the sixteenth number nothing counts); and two shapes one
// step from it: two blanks after the eighth number, "0x" before each.
// The block kernel takes other lines, many at once, through bit masks over
// the classes of whole 64-byte blocks.  The mask kernel takes the odd line
// the block kernel leaves, of up to kMaskLineMax bytes, through bit masks
// over the classes of that line alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hexloom {

// Decodes whole bodies of sixteen numbers in its shapes from the start of
// [text, end), at most max_lines of them, kMaxFields bytes each into out; a
// body is a line, or lines that make one together.  Stops at the first that
// is not in those shapes or not complete.  Advances text past the bodies
// decoded and returns their count.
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

// Decodes whole lines from the start of [text, end), as the mask kernel
// does, but needs kBlockRoom bytes of room, reads up to 63 bytes past end,
// and may take more than max_lines: all the lines that end in the 64-byte
// block where the count is reached.  Stops with declined at a line the
// masks cannot follow, which the mask kernel or the scanner must take.
// Longer lines go back as too_long: the scanner skips what follows a line's
// data faster than the masks can.
using BlockKernel = MaskKernel;
inline constexpr std::size_t kBlockRoom = 64;
inline constexpr std::size_t kBlockLineMax = 4096;

struct KernelSet {
  const char* name;
  const char* needs;    // the instruction sets it needs, or "" for none
  bool (*runs_here)();  // whether this CPU has them
  CanonicalKernel canonical;
  BlockKernel block;  // or null: the mask kernel, if any, takes all lines
  MaskKernel mask;    // or null: the scanner takes every other line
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
  MaskResult block(const char*& text, const char* end, std::uint8_t* out,      \
                   std::size_t room, std::size_t max_lines);                   \
  MaskResult mask(const char*& text, const char* end, std::uint8_t* out,       \
                  std::size_t room, std::size_t max_lines);                    \
  }
HEXLOOM_DECLARE_KERNELS(portable)
HEXLOOM_DECLARE_KERNELS(avx2)
HEXLOOM_DECLARE_KERNELS(neon)
#undef HEXLOOM_DECLARE_KERNELS

}  // namespace hexloom
