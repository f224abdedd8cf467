#include "encode/hex_dump.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/buffer.h"
#include "checksum/crc32.h"

namespace hexloom {

namespace {

constexpr std::size_t kLineBytes = 16;
// Two digits and a blank a byte, and CR LF at most.
constexpr std::size_t kMaxLineText = 3 * kLineBytes + 1;

// Each byte's two digits and a blank, stored as one 4-byte word: the fourth
// byte is overwritten by the next number, and the blank of a line's last
// number by the line end.
constexpr std::array<std::array<char, 4>, 256> make_digit_texts() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<std::array<char, 4>, 256> texts{};
  for (unsigned byte = 0; byte < 256; ++byte)
    texts[byte] = {kDigits[byte >> 4], kDigits[byte & 15], ' ', '\0'};
  return texts;
}

constexpr std::array<std::array<char, 4>, 256> kDigitTexts = make_digit_texts();

// Writes the line of count (1 to 16) bytes; returns the end of its text.
// out must have room for 3 * count + 1 bytes: the last word stored ends there.
inline char* encode_line(const unsigned char* in, std::size_t count, char* out,
                         LineEnd end) {
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(out + 3 * i, kDigitTexts[in[i]].data(), 4);
  char* line_end = out + 3 * count - 1;
  if (end == LineEnd::crlf) *line_end++ = '\r';
  *line_end++ = '\n';
  return line_end;
}

}  // namespace

// The output block, written out whenever it cannot take another line.
class DataLineEncoder::Writer {
 public:
  Writer(ByteSink& sink, LineEnd end)
      : sink_(sink), end_(end), block_(make_buffer(kDumpBlock)) {}

  void lines(const unsigned char* in, std::size_t count) {
    while (count > 0) {
      // More than a line's text: encode_line stores whole words.
      constexpr std::size_t kRoom = kMaxLineText + 2;
      if (kDumpBlock - used_ < kRoom) flush();
      char* out = block_.get() + used_;
      // Whole lines as many as fit, each with its count known, so that the
      // compiler unrolls it.
      std::size_t whole = std::min(count / kLineBytes, (kDumpBlock - used_) / kRoom);
      count -= whole * kLineBytes;
      for (; whole > 0; --whole, in += kLineBytes)
        out = encode_line(in, kLineBytes, out, end_);
      // The short last line where there is still room for it, else next time.
      if (count > 0 && count < kLineBytes &&
          kDumpBlock - static_cast<std::size_t>(out - block_.get()) >= kRoom) {
        out = encode_line(in, count, out, end_);
        in += count;
        count = 0;
      }
      used_ = static_cast<std::size_t>(out - block_.get());
    }
  }

  // A line of other text, at most kMaxLineText + 2 bytes.
  void text(std::string_view line) {
    if (kDumpBlock - used_ < line.size()) flush();
    std::memcpy(block_.get() + used_, line.data(), line.size());
    used_ += line.size();
  }

  void flush() {
    if (used_ > 0 && !failed_) failed_ = !sink_.write(block_.get(), used_);
    used_ = 0;
  }

  bool failed() const { return failed_; }

 private:
  ByteSink& sink_;
  LineEnd end_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

DataLineEncoder::DataLineEncoder(ByteSink& sink, LineEnd end)
    : writer_(std::make_unique<Writer>(sink, end)), end_(end) {}

DataLineEncoder::~DataLineEncoder() = default;

void DataLineEncoder::take(const std::uint8_t* in, std::size_t size) {
  while (size > 0) {
    const std::uint64_t in_block = bytes_ % kCheckBlock;
    const auto part =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kCheckBlock - in_block));
    take_lines(in, part);
    block_crc_ = crc32(block_crc_, in, part);
    bytes_ += part;
    in += part;
    size -= part;
    // A block ends at a line's end: it is a number of whole lines.
    if (bytes_ % kCheckBlock == 0) {
      writer_->text(block_line(bytes_ - kCheckBlock, block_crc_, end_));
      crc_ = crc32_combine(crc_, block_crc_, kCheckBlock);
      block_crc_ = 0;
    }
  }
}

void DataLineEncoder::take_lines(const std::uint8_t* in, std::size_t size) {
  if (carried_ > 0) {
    const std::size_t more = std::min(kLineBytes - carried_, size);
    std::memcpy(carry_ + carried_, in, more);
    carried_ += more;
    in += more;
    size -= more;
    if (carried_ < kLineBytes) return;
    writer_->lines(carry_, kLineBytes);
    carried_ = 0;
  }
  const std::size_t whole = size / kLineBytes * kLineBytes;
  writer_->lines(in, whole);
  carried_ = size - whole;
  if (carried_ > 0) std::memcpy(carry_, in + whole, carried_);
}

void DataLineEncoder::finish() {
  if (carried_ > 0) writer_->lines(carry_, carried_);
  carried_ = 0;
  writer_->flush();
}

bool DataLineEncoder::failed() const { return writer_->failed(); }

namespace {

// The decimal digits of the numbers k * step + offset for k from 0 to n - 1,
// all together, without a loop over them: by the runs of numbers of each
// length.
std::uint64_t digits_of_steps(std::uint64_t n, std::uint64_t step, std::uint64_t offset) {
  std::uint64_t total = 0;
  std::uint64_t below = 0;  // numbers under 10^(digits - 1), among the n
  std::uint64_t power = 10;
  for (std::uint64_t digits = 1; below < n; ++digits, power *= 10) {
    // How many of the n are under power: k * step + offset < power.
    const std::uint64_t under =
        power <= offset ? 0 : std::min(n, (power - offset + step - 1) / step);
    total += (under - below) * digits;
    below = under;
    if (digits == 19) {
      total += (n - below) * 20;  // past 10^19, which no uint64_t passes twice
      break;
    }
  }
  return total;
}

}  // namespace

std::uint64_t data_lines_size(std::uint64_t count, LineEnd end) {
  const std::uint64_t eol = end == LineEnd::crlf ? 2 : 1;
  const std::uint64_t lines = count / kLineBytes;
  const std::uint64_t rest = count % kLineBytes;
  // "# bytes FIRST-LAST, CRC-32 XXXXXXXX" and the line end, for each block.
  const std::uint64_t blocks = count / kCheckBlock;
  const std::uint64_t block_lines =
      blocks * (std::string_view("# bytes -, CRC-32 XXXXXXXX").size() + eol) +
      digits_of_steps(blocks, kCheckBlock, 0) +
      digits_of_steps(blocks, kCheckBlock, kCheckBlock - 1);
  return lines * (3 * kLineBytes - 1 + eol) + (rest > 0 ? 3 * rest - 1 + eol : 0) +
         block_lines;
}

std::string block_line(std::uint64_t first, std::uint32_t crc, LineEnd end) {
  char text[80];
  const int size =
      std::snprintf(text, sizeof text, "# bytes %llu-%llu, CRC-32 %08X%s",
                    static_cast<unsigned long long>(first),
                    static_cast<unsigned long long>(first + kCheckBlock - 1),
                    static_cast<unsigned>(crc), end == LineEnd::crlf ? "\r\n" : "\n");
  return std::string(text, static_cast<std::size_t>(size));
}

std::string dump_header(std::string_view name, long long size, LineEnd end) {
  const std::string eol = end == LineEnd::crlf ? "\r\n" : "\n";
  std::string header = "Filename:";
  header.append(name).append(eol).append("Dump of ").append(name);
  if (size >= 0) {
    header.append(" (")
        .append(std::to_string(size))
        .append(size == 1 ? " byte)" : " bytes)");
  }
  return header.append(eol).append(eol);
}

std::string dump_trailer(std::uint64_t bytes, std::uint32_t crc, LineEnd end) {
  char text[64];
  const int size =
      std::snprintf(text, sizeof text, "# %llu %s, CRC-32 %08X%s",
                    static_cast<unsigned long long>(bytes), bytes == 1 ? "byte" : "bytes",
                    static_cast<unsigned>(crc), end == LineEnd::crlf ? "\r\n" : "\n");
  return std::string(text, static_cast<std::size_t>(size));
}

EncodeResult write_data_lines(ByteSource& source, ByteSink& sink, LineEnd end,
                              std::uint64_t limit) {
  EncodeResult result;
  DataLineEncoder writer(sink, end);
  // Read, never lent: a mapped file cut short while it is dumped reads as
  // zeros until the cut is seen, and those would become the dump's bytes.
  const std::unique_ptr<char[]> buffer = make_buffer(kDumpBlock);
  const char* const data = buffer.get();
  while (!writer.failed()) {
    const long got = source.read(buffer.get(), kDumpBlock);
    if (got < 0) {
      result.read_failed = true;
      break;
    }
    if (got == 0) break;
    auto size = static_cast<std::size_t>(got);
    if (size > limit - writer.bytes()) {
      result.past_limit = true;
      size = static_cast<std::size_t>(limit - writer.bytes());
    }
    writer.take(reinterpret_cast<const std::uint8_t*>(data), size);
    if (result.past_limit) break;
  }
  writer.finish();
  result.bytes = writer.bytes();
  result.crc = writer.crc();
  result.write_failed = writer.failed();
  return result;
}

}  // namespace hexloom
