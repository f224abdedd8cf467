// The fast paths' kernels, as sets, one per instruction set, each giving
// exactly the bytes that the scanner gives or leaving the line to it.
//
// The canonical kernel takes lines in the common shape: sixteen two-digit
// hex numbers, one blank (space or tab) between them, optional leading
// spaces, then LF, CR LF, or anything that is no digit and no CR up to the
// line feed (past the sixteenth number nothing counts); and shapes one step
// from it (see generic/canonical.h).  The block kernel takes every other
// line of up to kBlockLineMax bytes, many at once, through bit masks over
// the classes of whole 64-byte blocks.  What neither takes is the
// scanner's.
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

// Why the block kernel stopped, at the line it did not take.
enum class BlockStop {
  limit,      // max_lines taken, or no room for another block's bytes
  not_whole,  // the line's end is not in [text, end)
  too_long,   // longer than kBlockLineMax
  declined,   // the one corner the masks do not follow: the scanner's
};

struct BlockResult {
  std::size_t bytes;  // written to out
  BlockStop stop;
};

// Decodes whole lines from the start of [text, end), carriage returns
// dropped, with kBlockReadable bytes readable past end, into out, which has
// room bytes; needs kBlockRoom of room to take any line.  Takes at least
// max_lines lines if it can, and all the others that end in the 64-byte
// block where the count is reached.  Advances text past the lines decoded.
using BlockKernel = BlockResult (*)(const char*& text, const char* end, std::uint8_t* out,
                                    std::size_t room, std::size_t max_lines);
inline constexpr std::size_t kBlockRoom = 64;
inline constexpr std::size_t kBlockLineMax = 4096;
// A block starts before end and is read whole, with one byte after it.
inline constexpr std::size_t kBlockReadable = 64;

// The classes of one 64-byte block as the block kernel finds them, bit i
// for byte i, and at each byte the value of the two hex digits that end
// there (a non-digit counting 0; byte 0's first digit counts 0).  For the
// tests, which check every set's against the character classes.
struct BlockMasks {
  std::uint64_t digit, zero, x, sign, minus, other, lf, cr;
  std::uint8_t pair[64];
};
using ClassifyBlock = void (*)(const char* block, BlockMasks& masks);

struct KernelSet {
  const char* name;
  const char* needs;    // the instruction sets it needs, or "" for none
  bool (*runs_here)();  // whether this CPU and system can run them
  CanonicalKernel canonical;
  BlockKernel block;       // or null: the scanner takes every other line
  ClassifyBlock classify;  // the block kernel's classification, or null
};

// Every set built in, fastest first.  The last two are plain C++ and run
// everywhere: the canonical kernel alone, and the canonical and the block
// kernel, which is slower than the scanner without vectors and is there for
// the tests, so that the block arithmetic is checked on every CPU.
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
  BlockResult block(const char*& text, const char* end, std::uint8_t* out,     \
                    std::size_t room, std::size_t max_lines);                  \
  void classify(const char* block, BlockMasks& masks);                         \
  }
HEXLOOM_DECLARE_KERNELS(portable)
HEXLOOM_DECLARE_KERNELS(avx2)
HEXLOOM_DECLARE_KERNELS(avx512)
HEXLOOM_DECLARE_KERNELS(neon)
#undef HEXLOOM_DECLARE_KERNELS

}  // namespace hexloom
