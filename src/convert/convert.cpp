#include "convert/convert.h"

#include <cstring>

#include "convert/byte_writer.h"
#include "convert/layout.h"
#include "dump_input.h"

namespace hexloom {

static_assert(TextBlocks::kReadSlack >= kWindowReadable);

namespace {

// Whether the n bodies the canonical kernel took in [p, q) are n lines that
// give all their bytes: each a body and its line end alone, LF, CR LF or a
// blank and LF, none two lines of eight or lines of one.
bool plain_bodies(const char* p, const char* q, std::size_t n) {
  const auto size = static_cast<std::size_t>(q - p);
  const std::size_t stride = size == 48 * n ? 48 : size == 49 * n ? 49 : 0;
  if (stride == 0) return false;
  for (const char* line = p; line < q; line += stride) {
    if (line[stride - 1] != '\n' || line[23] == '\n') return false;
    if (stride == 49 && line[47] != '\r' &&
        !is_line_space(static_cast<unsigned char>(line[47])))
      return false;
  }
  return true;
}

// The line at text through the scanner, and text past it; the Ctrl-Z that
// ends the text in it, or nullptr.
// A run of lines of one layout, learned from its first, and whether it
// took any.  Where fewer bytes are left than the last layout's chunk, as at
// the end of each block, no chunk of it can be taken.
bool layout_lines(const char*& text, const char* end, ByteWriter& writer,
                  LinePaths& paths) {
  if (end - text < paths.layout.chunk || !paths.layouts.due()) return false;
  if (writer.room() < kWindowRoom) writer.flush();
  const KernelSet& kernels = *paths.kernels;
  const char* const from = text;
  const bool learned =
      learn_layout(text, end, paths.scanner, paths.layout, kernels.canonical == nullptr);
  if (learned)
    writer.advance(kernels.layout(text, end, writer.tail(), writer.room(), paths.layout));
  if (text != from) {
    paths.layouts.hit();
    return true;
  }
  // A text too short for the chunk of a layout learned anew is no miss.
  if (!learned || end - text >= paths.layout.chunk) paths.layouts.miss();
  return false;
}

const char* scan_line(const char*& text, const char* end, ByteWriter& writer,
                      LinePaths& paths) {
  const void* newline = std::memchr(text, '\n', static_cast<std::size_t>(end - text));
  const char* stop = newline != nullptr ? static_cast<const char*>(newline) : end;
  const char* const ctrl_z = find_ctrl_z(text, stop);
  if (ctrl_z != nullptr) stop = ctrl_z;
  LineScanner& scanner = paths.scanner;
  scanner.reset();
  for_each_run_without_crs(
      text, stop, [&](const char* from, const char* to) { scanner.feed(from, to); });
  const std::uint64_t out = writer.total();
  writer.put(scanner.finish());
  if (paths.watcher != nullptr)
    paths.watcher->scanned_line(text, stop, newline != nullptr && ctrl_z == nullptr,
                                scanner, out);
  text = newline != nullptr ? stop + 1 : end;
  return ctrl_z;
}

}  // namespace

const char* convert_lines(const char* text, const char* end, ByteWriter& writer,
                          LinePaths& paths) {
  const KernelSet& kernels = *paths.kernels;
  Backoff& canonical = paths.canonical;
  LineWatcher* const watcher = paths.watcher;
  // The check is told of canonical and window lines only.
  const bool layouts = kernels.layout != nullptr && watcher == nullptr;
  while (text != end) {
    if (layouts && !kernels.canonical_first && layout_lines(text, end, writer, paths))
      continue;
    // Canonical lines while they come.
    if (kernels.canonical != nullptr && canonical.due()) {
      if (writer.room() < kMaxFields) writer.flush();
      const char* const from = text;
      const std::size_t lines =
          kernels.canonical(text, end, writer.tail(), writer.room() / kMaxFields);
      writer.advance(lines * kMaxFields);
      // Lines that give no byte may be all it took.
      if (text != from) {
        canonical.hit();
        if (watcher != nullptr)
          watcher->canonical_lines(from, text, lines, plain_bodies(from, text, lines),
                                   writer.total() - lines * kMaxFields);
        continue;
      }
      canonical.miss();
    }
    // Where the canonical kernel comes first, only once it misses for good:
    // a single miss is most often the end of a block.
    if (layouts && kernels.canonical_first && canonical.missing() &&
        layout_lines(text, end, writer, paths))
      continue;
    // Window lines while they come; right after canonical lines only the odd
    // one out, since the canonical kernel is faster on the lines after it.
    if (kernels.window != nullptr) {
      if (writer.room() < kWindowRoom) writer.flush();
      const std::size_t max_lines =
          (kernels.canonical == nullptr || canonical.missing()) &&
                  (!layouts || paths.layouts.missing())
              ? kAllLines
              : 1;
      const char* const from = text;
      const WindowResult result =
          kernels.window(text, end, writer.tail(), writer.room(), max_lines);
      writer.advance(result.bytes);
      if (watcher != nullptr && text != from)
        watcher->window_lines(from, text, writer.total() - result.bytes);
      if (result.stop == WindowStop::limit) continue;
      if (text == end) break;
    }
    // One line through the scanner: one over the window decoder's limit, one
    // with a Ctrl-Z, or the last, which may have no line feed.
    const char* const ctrl_z = scan_line(text, end, writer, paths);
    if (ctrl_z != nullptr) return ctrl_z;
  }
  return nullptr;
}

}  // namespace hexloom
