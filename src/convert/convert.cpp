#include "convert/convert.h"

#include <algorithm>
#include <string_view>

#include "convert/byte_writer.h"
#include "convert/kernels.h"
#include "line_scanner.h"

namespace hexloom {

static_assert(DumpInput::kReadSlack >= kWindowReadable);

ConvertResult convert_data_lines(DumpInput& input, ByteSink& out) {
  return convert_data_lines(input, out, best_kernel_set());
}

ConvertResult convert_data_lines(DumpInput& input, ByteSink& out,
                                 const KernelSet& kernels) {
  ByteWriter writer(out);
  return convert_data_lines(input, writer, kernels);
}

ConvertResult convert_data_lines(DumpInput& input, ByteWriter& writer,
                                 const KernelSet& kernels) {
  LineScanner scanner;
  Backoff canonical;
  const auto feed = [&scanner](const char* data, std::size_t size) {
    scanner.feed(data, data + size);
  };
  for (;;) {
    // Canonical lines while they come.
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
    // Window lines while they come; right after canonical lines only the odd
    // one out, since the canonical kernel is faster on the lines after it.
    if (kernels.window != nullptr) {
      if (writer.room() < kWindowRoom) writer.flush();
      const std::size_t max_lines =
          kernels.canonical == nullptr || canonical.missing() ? kAllLines : 1;
      const std::string_view text = input.buffered();
      const char* next = text.data();
      const WindowResult result = kernels.window(next, text.data() + text.size(),
                                                 writer.tail(), writer.room(), max_lines);
      writer.advance(result.bytes);
      input.take(static_cast<std::size_t>(next - text.data()));
      if (result.stop == WindowStop::limit) continue;
    }
    // One line through the scanner: one over the window decoder's limit, or
    // the last of the buffered text, which may go on past it.
    scanner.reset();
    if (!input.fetch_line(feed)) break;
    writer.put(scanner.finish());
  }
  writer.flush();
  return {writer.failed(), input.failed()};
}

}  // namespace hexloom
