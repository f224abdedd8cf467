// The fast paths' kernels, as sets, one per instruction set, each giving
// exactly the bytes that the scanner gives or leaving the line to it.
//
// The canonical kernel takes lines in the common shape: sixteen two-digit
// hex numbers, one blank (space or tab) between them, optional leading
// spaces, then LF, CR LF, or anything that is no digit and no CR up to the
// line feed (past the sixteenth number nothing counts); shapes one step
// from it; and lines that start with junk, which give no byte (see
// generic/canonical.h).  The window decoder takes every other
// line of up to kWindowLineMax bytes, many at once, through bit masks over
// 64-byte windows of the text (see generic/window.h).  What neither takes
// is the scanner's.  Where a set has one, the layout kernel takes a run of
// lines of one fixed layout learned from the first of them, a chunk of
// lines at a time (see convert/layout.h and generic/layout.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cpu/cpu_features.h"

namespace hexloom {

// As many lines as a kernel will take.
inline constexpr std::size_t kAllLines = static_cast<std::size_t>(-1);

// Decodes whole bodies of sixteen numbers in its shapes from the start of
// [text, end), at most max_lines of them, kMaxFields bytes each into out; a
// body is a line, or lines that make one together.  A line that starts
// with junk gives no byte, and is passed over (hexloom-dump's block lines).
// Stops at the first that is not in those shapes or not complete.  Advances
// text past the lines taken and returns the count of bodies.
using CanonicalKernel = std::size_t (*)(const char*& text, const char* end,
                                        std::uint8_t* out, std::size_t max_lines);

// Why the window decoder stopped, at the line it did not take.
enum class WindowStop {
  limit,      // max_lines taken, or no room for another window's bytes
  not_whole,  // the line's end is not in [text, end)
  too_long,   // longer than kWindowLineMax
};

struct WindowResult {
  std::size_t bytes;  // written to out
  WindowStop stop;
};

// Decodes whole lines from the start of [text, end), carriage returns
// dropped, with kWindowReadable bytes readable past end, into out, which
// has room bytes; needs kWindowRoom of room to take any line.  Takes at
// least max_lines lines if it can, and all the others that end in the
// window where the count is reached.  Advances text past the lines decoded.
using WindowKernel = WindowResult (*)(const char*& text, const char* end,
                                      std::uint8_t* out, std::size_t room,
                                      std::size_t max_lines);
inline constexpr std::size_t kWindowRoom = 128;
inline constexpr std::size_t kWindowLineMax = 4096;
// A window starts before end and is read whole, and so are the two bytes
// after a raw one.
inline constexpr std::size_t kWindowReadable = 64;

// The classes of one 64-byte window, bit i for byte i.  The sets find the
// first five for every window, the rest only for those with a rare byte
// (and left unset until then, since most windows never need them).
struct WindowMasks {
  std::uint64_t digit;  // 0-9, a-f, A-F
  std::uint64_t junk;   // no digit, white space, sign or x: NUL and 0x80-0xFF too
  std::uint64_t lf;
  std::uint64_t cr;
  std::uint64_t rare;  // x or a sign: the masks below are needed (a set may give
                       // every bit where there is one, until it finds them)
  std::uint64_t x;
  std::uint64_t sign;  // + or -
  std::uint64_t minus;
  std::uint64_t zero;
};

// A set's masks of the 64 bytes at window, all of them, and, where pairs is
// not null, at each byte of its 64 the value of the two hex digits before it
// (bytes i - 2 and i - 1, a non-digit counting 0, and so bytes before the
// window).  For the check, and the tests, which check every set's against
// the character classes.
using ClassifyWindow = void (*)(const char* window, WindowMasks& masks,
                                std::uint8_t* pairs);

// The layout of a line, learned from one (convert/layout.h), for a run of
// lines that repeat it: a chunk of whole lines of it, the bytes that must be
// as they are (exact) and those that must be digits, and where each field's
// two digits start.  A line of the layout holds no CR but the one before its
// line feed, no sign, x but in 0x, junk or run of three digits, so that its
// fields are its digit pairs, whatever their values.
struct Layout {
  static constexpr int kChunkMax = 128;  // bytes of a chunk
  static constexpr int kFieldsMax = 32;  // bytes a chunk gives
  static constexpr int kWriteMax = 48;   // bytes a set may write for a chunk
  int line = 0;    // a line's bytes, its line feed included
  int chunk = 0;   // lines * line
  int lines = 0;   // of a chunk
  int fields = 0;  // the bytes a chunk gives
  alignas(64) unsigned char bytes[kChunkMax] = {};  // the exact bytes, 0 elsewhere
  std::uint64_t exact[2] = {};  // bit i of byte i
  std::uint64_t digit[2] = {};
  unsigned char first[kFieldsMax] = {};  // each field's first digit's place
};

// Decodes whole chunks of the layout from the start of [text, end), with
// kWindowReadable bytes readable past end, into out, which has room bytes,
// while they are of it; needs Layout::kWriteMax of room to take a chunk.
// Advances text past the chunks taken and returns the bytes written.
using LayoutKernel = std::size_t (*)(const char*& text, const char* end, std::uint8_t* out,
                                     std::size_t room, const Layout& layout);

struct KernelSet {
  const char* name;
  unsigned features;  // the CpuFeature bits it needs, 0 for none
  CanonicalKernel canonical;
  WindowKernel window;      // or null: the scanner takes every other line
  ClassifyWindow classify;  // the window decoder's classification, or null
  LayoutKernel layout = nullptr;  // or null: no line is taken by its layout
  // Whether the canonical kernel takes the shapes it rebuilds faster than
  // the layout kernel, which then has only dumps that it misses on.
  bool canonical_first = false;
};

// Whether this CPU and system can run the set.
inline bool runs_here(const KernelSet& set) {
  return (cpu_features() & set.features) == set.features;
}

// Every set built in, fastest first.  The last two are plain C++ and run
// everywhere: the canonical kernel alone, and the canonical kernel and the
// window decoder, which is slower than the scanner without vectors and is
// there for the tests, so that the window arithmetic is checked on every
// CPU.
std::span<const KernelSet* const> kernel_sets();
// The sets of kernel_sets() that this CPU can run.
std::vector<const KernelSet*> runnable_kernel_sets();
// The first of them: what a conversion uses unless told otherwise.
const KernelSet& best_kernel_set();

// Waits longer after each miss, so that dumps a fast path does not suit pay
// little for trying it: the canonical kernel, and the window decoder's loop
// of plain windows.
class Backoff {
 public:
  bool due() {
    if (waited_ < pause_) {
      ++waited_;
      return false;
    }
    return true;
  }
  void hit() { pause_ = 0; }
  // Has missed more than once since it last hit.
  bool missing() const { return pause_ > 1; }
  void miss() {
    pause_ = pause_ == 0 ? 1 : std::min(2 * pause_, kMaxPause);
    waited_ = 0;
  }

 private:
  // Once it misses for good, a try every 64 passes, each of which takes a
  // window decoder call of many lines: on 5 MB of ragged or of messy text
  // (callgrind, AVX2) the tries cost about 1,100 instructions in all.
  static constexpr unsigned kMaxPause = 64;
  unsigned pause_ = 0;
  unsigned waited_ = 0;
};

// Each instruction set's kernels, defined in its own folder.
#define HEXLOOM_DECLARE_KERNELS(isa)                                                \
  namespace isa {                                                                   \
  std::size_t canonical(const char*& text, const char* end, std::uint8_t* out,      \
                        std::size_t max_lines);                                     \
  WindowResult window(const char*& text, const char* end, std::uint8_t* out,        \
                      std::size_t room, std::size_t max_lines);                     \
  void classify(const char* window, WindowMasks& masks, std::uint8_t* pairs);       \
  }
HEXLOOM_DECLARE_KERNELS(portable)
HEXLOOM_DECLARE_KERNELS(avx2)
HEXLOOM_DECLARE_KERNELS(avx512)
HEXLOOM_DECLARE_KERNELS(neon)
HEXLOOM_DECLARE_KERNELS(simd128)
#undef HEXLOOM_DECLARE_KERNELS
namespace avx512 {
std::size_t layout(const char*& text, const char* end, std::uint8_t* out,
                   std::size_t room, const Layout& layout);
}
namespace avx2 {
std::size_t layout(const char*& text, const char* end, std::uint8_t* out,
                   std::size_t room, const Layout& layout);
}
namespace neon {
std::size_t layout(const char*& text, const char* end, std::uint8_t* out,
                   std::size_t room, const Layout& layout);
}
// The AVX2 window decoder without pext and pdep, for CPUs that microcode them.
namespace avx2_no_pdep {
WindowResult window(const char*& text, const char* end, std::uint8_t* out,
                    std::size_t room, std::size_t max_lines);
}

}  // namespace hexloom
