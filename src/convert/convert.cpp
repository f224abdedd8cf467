#include "convert/convert.h"

#include <algorithm>
#include <string_view>

#include "convert/byte_writer.h"
#include "convert/kernels.h"
#include "line_scanner.h"

namespace hexloom {

namespace {

// The mask kernel reads this far past each line start, and a line may start
// at the last byte of the block; the block kernel reads less.
static_assert(DumpInput::kReadSlack >= kMaskReadable);
static_assert(kMaskReadable >= 64);

constexpr std::size_t kAllLines = static_cast<std::size_t>(-1);
// The text a call of the block kernel must take to count as a hit.
constexpr std::ptrdiff_t kBlockWorth = 256;
constexpr std::size_t kMaskLinesWhileBlockWaits = 64;

// Waits longer after each miss, so that dumps a fast path does not suit pay
// little for trying it.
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
  static constexpr unsigned kMaxPause = 64;
  unsigned pause_ = 0;
  unsigned waited_ = 0;
};

}  // namespace

ConvertResult convert_data_lines(DumpInput& input, ByteSink& out) {
  return convert_data_lines(input, out, best_kernel_set());
}

ConvertResult convert_data_lines(DumpInput& input, ByteSink& out,
                                 const KernelSet& kernels) {
  ByteWriter writer(out);
  LineScanner scanner;
  Backoff canonical;
  Backoff block;
  Backoff mask;
  const auto feed = [&scanner](const char* data, std::size_t size) {
    scanner.feed(data, data + size);
  };
  // Runs the block or the mask kernel on the buffered text, given room for
  // at least `room` bytes; returns its result and the text it took.
  struct Taken {
    MaskResult result;
    std::ptrdiff_t text;
  };
  const auto run = [&](MaskKernel kernel, std::size_t room, std::size_t max_lines) {
    if (writer.room() < room) writer.flush();
    const std::string_view text = input.buffered();
    const char* next = text.data();
    const MaskResult result =
        kernel(next, text.data() + text.size(), writer.tail(), writer.room(), max_lines);
    writer.advance(result.bytes);
    input.take(static_cast<std::size_t>(next - text.data()));
    return Taken{result, next - text.data()};
  };
  for (;;) {
    if (kernels.canonical != nullptr && canonical.due()) {
      if (writer.room() < kMaxFields) writer.flush();
      const std::string_view text = input.buffered();
      const char* next = text.data();
      const std::size_t lines = kernels.canonical(
          next, text.data() + text.size(), writer.tail(), writer.room() / kMaxFields);
      input.take(static_cast<std::size_t>(next - text.data()));
      writer.advance(lines * kMaxFields);
      if (lines > 0) {
        canonical.hit();
        continue;
      }
      canonical.miss();
    }
    // Right after canonical lines, only the odd one out: the canonical
    // kernel is faster on the lines after it.
    const std::size_t max_lines =
        kernels.canonical == nullptr || canonical.missing() ? kAllLines : 1;
    bool odd_line = false;  // one the block kernel declined
    bool block_ran = false;
    if (kernels.block != nullptr && block.due()) {
      block_ran = true;
      const Taken taken = run(kernels.block, kBlockRoom, max_lines);
      const MaskResult& result = taken.result;
      // Where it declines every few lines, as in messy dumps, the mask
      // kernel is faster: the block kernel starts over after each decline.
      if (taken.text >= kBlockWorth) {
        block.hit();
      } else if (result.stop == MaskStop::declined || result.stop == MaskStop::too_long) {
        block.miss();
      }
      if (result.stop == MaskStop::limit) continue;
      odd_line = result.stop != MaskStop::not_whole;
    }
    // While the block kernel waits, the mask kernel takes the lines, a few
    // at a time, so that the block kernel is tried again now and then.
    if (kernels.mask != nullptr && (odd_line || (!block_ran && mask.due()))) {
      const Taken taken = run(
          kernels.mask, kMaxFields,
          odd_line ? 1
                   : (kernels.block != nullptr ? kMaskLinesWhileBlockWaits : max_lines));
      const MaskResult& result = taken.result;
      if (taken.text > 0) mask.hit();
      if (result.stop == MaskStop::declined || result.stop == MaskStop::too_long) {
        mask.miss();
      } else if (result.stop == MaskStop::limit) {
        continue;
      }
      // The line it stopped at is the scanner's.
    }
    scanner.reset();
    if (!input.fetch_line(feed)) break;
    writer.put(scanner.finish());
  }
  writer.flush();
  return {writer.failed(), input.failed()};
}

}  // namespace hexloom
