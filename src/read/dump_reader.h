// The one reader of dumps, which the program, the library and the check all
// drive: it takes the text in pieces of any size, from one byte to the
// whole, and reads what the dump is made of, in order: the header line, the
// two lines after it thrown away, then the data lines, whose bytes go
// through the kernels and the scanner to a writer, up to the text's end or
// its first Ctrl-Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/byte_io.h"
#include "convert/byte_writer.h"
#include "convert/convert.h"
#include "dump_input.h"
#include "names/names.h"

namespace hexloom {

struct KernelSet;

// A whole dump, or data lines only (the library reads either).
enum class DumpText { whole, data_lines };

// Whether kReadSlack bytes past a piece may be read: they may where the
// piece is a block of TextBlocks, not where it is a caller's.
enum class Slack { none, follows };

// What a driver may watch besides the bytes: the check does.  It sees every
// data line once, in order, as the paths take it (LineWatcher), and a line
// too long to hold as the scanner takes it.
class DumpWatcher : public LineWatcher {
 public:
  // The data lines begin, at that line (from 1).
  virtual void data_begins(std::uint64_t line) = 0;
  // Part of a line too long to hold, raw, right after the scanner has
  // taken it; the scanner's answer so far.
  virtual void long_part(std::string_view part, const LineScanner& scanner) = 0;
  // The long line has ended, by a line feed or not; its bytes start at out.
  virtual void long_end(bool ended, const LineScanner& scanner, std::uint64_t out) = 0;
  // A Ctrl-Z has ended the text, after every line before it has been seen;
  // before the data lines began, in that line of the header or of a
  // thrown-away one, at that column (0 and 0 where in the data); and with
  // text other than white space after it in its piece.
  virtual void ctrl_z(std::uint64_t header_line, std::uint64_t column,
                      bool text_after) = 0;
};

class DumpReader {
 public:
  // Pieces of data lines smaller than kInPlace are gathered to kHeld bytes,
  // so that each pass of the kernels is long; larger ones are decoded in
  // place.  A line that fills the hold goes to the scanner as it comes,
  // which holds a line of any length in a few bytes.
  static constexpr std::size_t kInPlace = 16 * 1024;
  static constexpr std::size_t kHeld = 64 * 1024;
  // Of each thrown-away line, what is kept for a report.
  static constexpr std::size_t kSkippedKept = 256;

  DumpReader(DumpText what, const KernelSet& kernels);
  DumpReader(const DumpReader&) = delete;
  DumpReader& operator=(const DumpReader&) = delete;

  // Takes the next piece of the text.  Without a writer it stops right after
  // the header (so that the program can create its file first) and returns
  // how much of the piece it took; with one it takes all of it.
  std::size_t feed(std::string_view piece, Slack slack, ByteWriter* out);
  // Gives out to out the bytes of every data line ended so far.
  void flush(ByteWriter& out);
  // The text has ended: the line left open is the last.
  void finish(ByteWriter& out);
  // Reading failed: the line it hit is dropped, and the text has ended.
  void fail(ByteWriter& out);
  // A Ctrl-Z, finish() or fail() has ended the text.
  bool ended() const { return ended_; }

  // The header: settled once a character after it, or the text's end, has
  // come; until then, what it would be if the text ended here.
  bool header_settled() const {
    return header_.done() || ended_ || what_ == DumpText::data_lines;
  }
  // As HeaderScanner::result(); 0 for data lines only.
  int header_result() const {
    return what_ == DumpText::data_lines ? 0 : header_.result();
  }
  bool header_prefix_matched() const { return header_.prefix_matched(); }
  const NameBuffer& name() const { return name_; }
  // The two lines thrown away: their line numbers (from 1; 0 where the text
  // ended before one), and their first kSkippedKept bytes, without CRs.
  std::uint64_t skipped_line(int i) const { return skipped_line_[i]; }
  std::string_view skipped_text(int i) const { return skipped_text_[i]; }
  // Their sizes, raw, without their line feeds.
  std::uint64_t skipped_size(int i) const { return skipped_size_[i]; }
  // For a report on what the text met on its way: its first kStartKept
  // bytes, raw, and the CRs not before a line feed in the header and the
  // kept text of the lines thrown away.
  static constexpr std::size_t kStartKept = 256;
  std::string_view text_start() const { return start_; }
  std::uint64_t lone_crs() const { return lone_crs_; }

  void watch(DumpWatcher* watcher) {
    watcher_ = watcher;
    paths_.watcher = watcher;
  }
  // Each data line that starts with '#' (hexloom-dump's block lines and
  // its last line) decoded apart, with the bytes before it written out
  // first: the writer's sink has then seen exactly the bytes before it.
  void mark_declarations() { marks_ = true; }
  void use_kernels(const KernelSet& kernels) { paths_.kernels = &kernels; }

 private:
  std::size_t take(std::string_view piece, Slack slack, ByteWriter* out);
  std::size_t take_header(std::string_view text, const char*& z);
  std::size_t take_skipped(std::string_view text, const char*& z);
  const char* take_data(std::string_view text, Slack slack, ByteWriter& out);
  void hold(std::string_view text);
  const char* convert(const char* text, const char* end, ByteWriter& out);
  void end_at(std::string_view piece, const char* z, ByteWriter* out);
  void decode_held(bool all, ByteWriter& out);
  void scan_held();
  void scan(std::string_view text);
  void end_scanned_line(bool ended, ByteWriter& out);

  DumpText what_;
  NameBuffer name_;
  HeaderScanner header_{name_};
  int skipping_;            // lines still to throw away
  std::uint64_t line_ = 1;  // counted through the header and the lines thrown away
  std::uint64_t skipped_line_[2] = {0, 0};
  std::string skipped_text_[2];
  std::uint64_t skipped_size_[2] = {0, 0};
  std::string start_;
  std::uint64_t lone_crs_ = 0;
  bool after_cr_ = false;
  std::uint64_t column_ = 0;         // of the header's last character, raw
  std::uint64_t skipped_from_ = 0;   // the column before the first line thrown away
  std::uint64_t header_column_ = 0;  // of a Ctrl-Z before the data
  bool ended_ = false;
  bool data_begun_ = false;
  LinePaths paths_;
  // Data lines and the open line, followed by room for kReadSlack bytes.
  std::unique_ptr<char[]> held_;
  std::size_t held_size_ = 0;
  bool scanning_ = false;  // the open line is long: long_line_ has it
  LineScanner long_line_;
  DumpWatcher* watcher_ = nullptr;
  bool marks_ = false;
};

struct ReadResult {
  bool write_failed = false;
  bool read_failed = false;
};

// Reads source to its end through reader, in blocks of up to capacity
// bytes where it cannot lend, the bytes to out.  ready(), once the header
// is settled, says whether to go on: the program creates its file there.
template <class Ready>
ReadResult read_dump(DumpReader& reader, ByteSource& source, ByteSink& out, Ready&& ready,
                     std::size_t capacity = TextBlocks::kDefaultCapacity) {
  TextBlocks blocks(source, capacity);
  // What is left of the block the header ended in.
  std::string_view block;
  while (!reader.header_settled() && blocks.next(block))
    block.remove_prefix(reader.feed(block, Slack::follows, nullptr));
  if (!ready()) return {};
  ByteWriter writer(out);
  if (!block.empty()) reader.feed(block, Slack::follows, &writer);
  while (!reader.ended() && blocks.next(block))
    reader.feed(block, Slack::follows, &writer);
  if (blocks.failed()) {
    reader.fail(writer);
  } else {
    reader.finish(writer);
  }
  writer.flush();
  return {writer.failed(), blocks.failed()};
}

inline ReadResult read_dump(DumpReader& reader, ByteSource& source, ByteSink& out,
                            std::size_t capacity = TextBlocks::kDefaultCapacity) {
  return read_dump(
      reader, source, out, [] { return true; }, capacity);
}

// Data lines alone, as a source gives them.
inline ReadResult read_data_lines(ByteSource& source, ByteSink& out,
                                  const KernelSet& kernels = best_kernel_set(),
                                  std::size_t capacity = TextBlocks::kDefaultCapacity) {
  DumpReader reader(DumpText::data_lines, kernels);
  return read_dump(reader, source, out, capacity);
}

}  // namespace hexloom
