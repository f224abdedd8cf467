#include "driver.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "line_scanner.h"

namespace hexloom {

void ByteWriter::flush() {
  if (used_ > 0 && !failed_ && !sink_.write(buffer_.data(), used_)) failed_ = true;
  used_ = 0;
}

namespace {

// Room for a whole line that the general fast path may take, once its
// carriage returns are dropped.
constexpr std::size_t kCompactMax = 2 * kGeneralLineMax;

constexpr std::size_t kAllLines = static_cast<std::size_t>(-1);

enum class Taken { yes, too_long, declined };

// Runs the general fast path on a whole line.
Taken take_general_line(DumpInput& input, const DumpInput::WholeLine& line,
                        GeneralKernel general, ByteWriter& writer,
                        std::array<char, kCompactMax + kGeneralReadable>& compact) {
  const char* text = line.text;
  std::size_t size = line.size;
  if (line.has_cr) {
    if (size > kCompactMax) return Taken::too_long;
    // Copy the runs between carriage returns; there are few of them.
    std::size_t kept = 0;
    for (const char* p = text; p != text + size;) {
      const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(text + size - p));
      const char* stop = cr != nullptr ? static_cast<const char*>(cr) : text + size;
      std::memcpy(compact.data() + kept, p, static_cast<std::size_t>(stop - p));
      kept += static_cast<std::size_t>(stop - p);
      p = cr != nullptr ? stop + 1 : stop;
    }
    text = compact.data();
    size = kept;
  }
  if (size > kGeneralLineMax) return Taken::too_long;
  if (writer.room() < kMaxFields) writer.flush();
  const int count = general(text, size, writer.tail());
  if (count == kDeclined) return Taken::declined;
  input.take(line.length);
  if (count > 0) writer.advance(static_cast<std::size_t>(count));
  return Taken::yes;
}

// Waits longer after each miss, so that dumps the fast path does not suit
// pay little for trying it.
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

ConvertResult convert_data_lines(DumpInput& input, ByteSink& out, Kernels kernels) {
  ByteWriter writer(out);
  LineScanner scanner;
  std::array<char, kCompactMax + kGeneralReadable> compact{};
  Backoff canonical;
  Backoff general;
  const auto feed = [&scanner](const char* data, std::size_t size) {
    scanner.feed(data, data + size);
  };
  for (;;) {
    if (kernels.canonical != nullptr && canonical.due()) {
      if (writer.room() < kFastLineBytes) writer.flush();
      const std::string_view text = input.buffered();
      const char* next = text.data();
      const std::size_t lines = kernels.canonical(
          next, text.data() + text.size(), writer.tail(), writer.room() / kFastLineBytes);
      input.take(static_cast<std::size_t>(next - text.data()));
      writer.advance(lines * kFastLineBytes);
      if (lines > 0) {
        canonical.hit();
        continue;
      }
      canonical.miss();
    }
    const bool general_due = kernels.general != nullptr && general.due();
    if (general_due && kernels.general_lines != nullptr) {
      if (writer.room() < kFastLineBytes) writer.flush();
      const std::string_view text = input.buffered();
      const char* next = text.data();
      // Right after canonical lines, only the odd one out: the canonical
      // kernel is faster on the lines after it.
      const std::size_t max_lines =
          kernels.canonical == nullptr || canonical.missing() ? kAllLines : 1;
      writer.advance(kernels.general_lines(next, text.data() + text.size(), writer.tail(),
                                           writer.room(), max_lines));
      input.take(static_cast<std::size_t>(next - text.data()));
      if (next != text.data()) {
        general.hit();
        continue;
      }
    }
    DumpInput::WholeLine line{};
    const bool whole = input.peek_line(line);
    if (whole && general_due && line.size <= kCompactMax) {
      const Taken taken =
          take_general_line(input, line, kernels.general, writer, compact);
      if (taken == Taken::yes) {
        general.hit();
        continue;
      }
      if (taken == Taken::declined) general.miss();
    }
    scanner.reset();
    if (whole) {
      input.take_line(line, feed);
    } else if (!input.fetch_line(feed)) {
      break;
    }
    writer.put(scanner.finish());
  }
  writer.flush();
  return {writer.failed(), input.failed()};
}

std::string_view first_word(std::string_view arg) {
  std::size_t begin = 0;
  while (begin < arg.size() && is_space(static_cast<unsigned char>(arg[begin]))) ++begin;
  std::size_t end = begin;
  while (end < arg.size() && !is_space(static_cast<unsigned char>(arg[end]))) ++end;
  return arg.substr(begin, end - begin);
}

bool is_unsafe_dump_name(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  const auto first = static_cast<unsigned char>(name[0]);
  const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
  if (letter && name.size() > 1 && name[1] == ':') return true;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    std::size_t end = name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(begin, end - begin) == "..") return true;
    begin = end + 1;
  }
  return false;
}

bool name_is_usable(const NameBuffer& name, bool has_name, bool from_dump) {
  return has_name && !name.too_long() && !name.has_nul() &&
         !(from_dump && is_unsafe_dump_name(name.text()));
}

namespace {

int open_error() {
  std::fflush(stdout);
  std::fputs("file open error\n", stderr);
  return kExitOpenError;
}

}  // namespace

int run(int argc, const char* const* argv) {
  // 1. The credit line, before anything is read.
  std::fwrite(kCreditLine.data(), 1, kCreditLine.size(), stdout);
  std::fflush(stdout);

  // 2-3. The name from the header, unless the first argument has a word.
  FdSource source(STDIN_FILENO);
  DumpInput input(source);
  NameBuffer name;
  bool has_name = scan_header(input, name) == 1;
  bool from_dump = has_name;
  if (argc > 1) {
    const std::string_view word = first_word(argv[1]);
    if (!word.empty()) {
      name.assign(word);
      has_name = true;
      from_dump = false;
    }
  }

  // 4. The echo line.
  const std::string_view shown = name.text();
  std::fputs("Filename:", stdout);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);

  // 5. The output file; a name is never cut, and one from the dump stays here.
  if (!name_is_usable(name, has_name, from_dump)) return open_error();
  OutputFile out;
  if (!out.open(name.c_str(), STDIN_FILENO)) return open_error();

  // 6-7. Two lines thrown away, then the data lines.
  input.skip_line();
  input.skip_line();
  const ConvertResult result = convert_data_lines(input, out);

  // 8. Any lost byte or unread input is a failure, as is a failed close.
  const bool closed = out.close();
  return closed && !result.write_failed && !result.read_failed ? kExitOk : kExitIoError;
}

}  // namespace hexloom
