#include "read/dump_reader.h"

#include <algorithm>
#include <cstring>

#include "base/buffer.h"
#include "base/char_class.h"

namespace hexloom {

DumpReader::DumpReader(DumpText what, const KernelSet& kernels)
    : what_(what),
      skipping_(what == DumpText::whole ? 2 : 0),
      paths_(kernels),
      held_(make_buffer(kHeld + TextBlocks::kReadSlack)) {}

std::size_t DumpReader::feed(std::string_view piece, Slack slack, ByteWriter* out) {
  const bool was_ended = ended_;
  const std::size_t taken = take(piece, slack, out);
  if (watcher_ != nullptr && !was_ended && start_.size() < kStartKept)
    start_.append(piece.substr(0, std::min(taken, kStartKept - start_.size())));
  return taken;
}

std::size_t DumpReader::take(std::string_view piece, Slack slack, ByteWriter* out) {
  // An empty piece may have no address at all.
  if (ended_ || piece.empty()) return piece.size();
  const char* z = nullptr;  // the Ctrl-Z that ends the text, once found
  std::size_t taken = 0;
  if (!header_settled()) {
    taken = take_header(piece, z);
    if (z == nullptr && !header_settled()) return piece.size();
  }
  if (out == nullptr) {
    // The header has ended, or the text within it.
    if (z == nullptr) return taken;
    end_at(piece, z, nullptr);
    return piece.size();
  }
  if (z == nullptr && skipping_ > 0) taken += take_skipped(piece.substr(taken), z);
  if (z == nullptr && skipping_ == 0) {
    if (!data_begun_) {
      data_begun_ = true;
      if (watcher_ != nullptr) watcher_->data_begins(line_);
    }
    if (taken < piece.size()) z = take_data(piece.substr(taken), slack, *out);
  }
  if (z != nullptr) end_at(piece, z, out);
  return piece.size();
}

// The Ctrl-Z at z in piece has ended the text.
void DumpReader::end_at(std::string_view piece, const char* z, ByteWriter* out) {
  if (out != nullptr) {
    finish(*out);
  } else {
    ended_ = true;  // within the header: nothing is left to decode
  }
  if (watcher_ != nullptr) {
    const std::string_view after =
        piece.substr(static_cast<std::size_t>(z - piece.data()) + 1);
    const bool text_after = std::any_of(after.begin(), after.end(), [](char c) {
      return !is_space(static_cast<unsigned char>(c));
    });
    watcher_->ctrl_z(data_begun_ ? 0 : line_, header_column_, text_after);
  }
}

// The header, a character at a time, as the program scans it.
std::size_t DumpReader::take_header(std::string_view text, const char*& z) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == static_cast<unsigned char>(kCtrlZ)) {
      z = text.data() + i;
      header_column_ = column_ + 1;
      return i;
    }
    column_ = c == '\n' ? 0 : column_ + 1;
    if (after_cr_ && c != '\n' && c != kCarriageReturn) ++lone_crs_;
    after_cr_ = c == kCarriageReturn;
    if (c == kCarriageReturn) continue;
    // The character the header stopped at starts the first line thrown away.
    if (!header_.take(c)) {
      skipped_from_ = column_ - 1;
      return i;
    }
    if (c == '\n') ++line_;
  }
  return text.size();
}

// The two lines after the header, thrown away whatever they hold.
std::size_t DumpReader::take_skipped(std::string_view text, const char*& z) {
  std::size_t taken = 0;
  while (skipping_ > 0 && taken < text.size()) {
    const int i = 2 - skipping_;
    if (skipped_line_[i] == 0) skipped_line_[i] = line_;
    const std::size_t newline = text.find('\n', taken);
    std::size_t stop = std::min(newline, text.size());
    z = find_ctrl_z(text.data() + taken, text.data() + stop);
    if (z != nullptr) stop = static_cast<std::size_t>(z - text.data());
    skipped_size_[i] += stop - taken;
    // A line thrown away that starts right after the header's name starts
    // in its line.
    if (z != nullptr)
      header_column_ = (i == 0 ? skipped_from_ : 0) + skipped_size_[i] + 1;
    for (std::size_t at = taken; at < stop && skipped_text_[i].size() < kSkippedKept;
         ++at) {
      if (after_cr_ && text[at] != '\n' && text[at] != kCarriageReturn) ++lone_crs_;
      after_cr_ = text[at] == kCarriageReturn;
      if (text[at] != kCarriageReturn) skipped_text_[i] += text[at];
    }
    if (z != nullptr) return stop;
    if (newline == std::string_view::npos) return text.size();
    taken = newline + 1;
    ++line_;
    --skipping_;
  }
  return taken;
}

// Data lines, raw: gathered from small pieces, decoded in place from large
// ones, the line left open waiting for the next piece.  Returns the Ctrl-Z
// that ends the text, or nullptr: the kernels find one in what they take,
// and the text held is looked through for one as it is held.
const char* DumpReader::take_data(std::string_view text, Slack slack, ByteWriter& out) {
  const bool gather = text.size() < kInPlace;
  while (!text.empty()) {
    if (scanning_) {
      const std::size_t newline = std::min(text.find('\n'), text.size());
      const char* z = find_ctrl_z(text.data(), text.data() + newline);
      scan(text.substr(
          0, z != nullptr ? static_cast<std::size_t>(z - text.data()) : newline));
      if (z != nullptr) return z;
      if (newline == text.size()) return nullptr;
      end_scanned_line(true, out);
      text.remove_prefix(newline + 1);
    } else if (gather) {
      const std::size_t part = std::min(kHeld - held_size_, text.size());
      const char* z = find_ctrl_z(text.data(), text.data() + part);
      hold(text.substr(0,
                       z != nullptr ? static_cast<std::size_t>(z - text.data()) : part));
      if (z != nullptr) return z;
      text.remove_prefix(part);
      if (held_size_ == kHeld) decode_held(false, out);
    } else if (held_size_ > 0) {
      // Decodes the lines held and ends the open line, in the hold.
      decode_held(false, out);
      if (held_size_ == 0) continue;
      const std::size_t newline = text.find('\n');
      if (newline == std::string_view::npos || held_size_ + newline + 1 > kHeld) {
        scan_held();
        continue;
      }
      const char* z = find_ctrl_z(text.data(), text.data() + newline);
      if (z != nullptr) {
        hold(text.substr(0, static_cast<std::size_t>(z - text.data())));
        return z;
      }
      hold(text.substr(0, newline + 1));
      text.remove_prefix(newline + 1);
      decode_held(true, out);
    } else {
      // In place, through the last line end, or where the piece has no
      // slack, through the last that leaves the kernels' reach inside it.
      const std::size_t reach = slack == Slack::follows ? text.size()
                                : text.size() > kWindowReadable
                                    ? text.size() - kWindowReadable
                                    : 0;
      const std::size_t lines = reach == 0 ? 0 : text.rfind('\n', reach - 1) + 1;
      if (lines > 0) {
        const char* z = convert(text.data(), text.data() + lines, out);
        if (z != nullptr) return z;
        text.remove_prefix(lines);
      }
      if (text.size() >= kHeld) {
        long_line_.reset();
        scanning_ = true;
        continue;
      }
      // The open line waits in the hold; the lines past the kernels' reach
      // are decoded from it, so that a piece gives out every line it ends.
      const char* z = find_ctrl_z(text.data(), text.data() + text.size());
      hold(text.substr(
          0, z != nullptr ? static_cast<std::size_t>(z - text.data()) : text.size()));
      if (z != nullptr) return z;
      text = {};
      if (slack == Slack::none) decode_held(false, out);
    }
  }
  return nullptr;
}

// Whole lines, from a line's start, through the paths; with marks, each
// line that starts with '#' apart, after the bytes before it are written.
const char* DumpReader::convert(const char* text, const char* end, ByteWriter& out) {
  if (!marks_) return convert_lines(text, end, out, paths_);
  while (text != end) {
    const char* mark = text;
    if (*text != '#') {
      // The next '#' that starts a line.
      for (mark = text;; ++mark) {
        mark = static_cast<const char*>(
            std::memchr(mark, '#', static_cast<std::size_t>(end - mark)));
        if (mark == nullptr || mark[-1] == '\n') break;
      }
      const char* z = convert_lines(text, mark != nullptr ? mark : end, out, paths_);
      if (z != nullptr || mark == nullptr) return z;
    }
    out.flush();
    const void* newline = std::memchr(mark, '\n', static_cast<std::size_t>(end - mark));
    const char* after = newline != nullptr ? static_cast<const char*>(newline) + 1 : end;
    const char* z = convert_lines(mark, after, out, paths_);
    if (z != nullptr) return z;
    text = after;
  }
  return nullptr;
}

// Text added to the hold, which has room for it.
void DumpReader::hold(std::string_view text) {
  if (text.empty()) return;
  std::memcpy(held_.get() + held_size_, text.data(), text.size());
  held_size_ += text.size();
}

// Decodes the lines held, through the last line end, or all of them at the
// end of the text; keeps the rest.  A whole hold with no line end in it is
// the start of a long line, which goes to the scanner.
void DumpReader::decode_held(bool all, ByteWriter& out) {
  const std::string_view text(held_.get(), held_size_);
  const std::size_t lines = all ? held_size_ : text.rfind('\n') + 1;
  if (lines == 0) {
    if (held_size_ == kHeld) scan_held();
    return;
  }
  // The slack after the hold lets the kernels read past the lines; the text
  // after them is read too, and never matters, but holds values: the hold
  // is not zeroed, so that its pages are touched only as it fills.
  std::memset(held_.get() + held_size_, 0, TextBlocks::kReadSlack);
  // What is held was cut at the first Ctrl-Z as it was held: none is left
  // for the kernels to find.
  convert(held_.get(), held_.get() + lines, out);
  held_size_ -= lines;
  std::memmove(held_.get(), held_.get() + lines, held_size_);
}

void DumpReader::scan_held() {
  long_line_.reset();
  scanning_ = true;
  scan({held_.get(), held_size_});
  held_size_ = 0;
}

// Part of the open line to the scanner, as a line is read: without its CRs.
void DumpReader::scan(std::string_view text) {
  for_each_run_without_crs(
      text.data(), text.data() + text.size(),
      [&](const char* from, const char* to) { long_line_.feed(from, to); });
  if (watcher_ != nullptr && !text.empty()) watcher_->long_part(text, long_line_);
}

void DumpReader::end_scanned_line(bool ended, ByteWriter& out) {
  scanning_ = false;
  const std::uint64_t at = out.total();
  out.put(long_line_.finish());
  if (watcher_ != nullptr) watcher_->long_end(ended, long_line_, at);
}

void DumpReader::flush(ByteWriter& out) {
  // No line is left to throw away only once the data lines have begun.
  if (!ended_ && skipping_ == 0) decode_held(false, out);
}

void DumpReader::finish(ByteWriter& out) {
  if (ended_) return;
  ended_ = true;
  if (scanning_) end_scanned_line(false, out);
  decode_held(true, out);
}

void DumpReader::fail(ByteWriter& out) {
  if (ended_) return;
  ended_ = true;
  // The lines that ended before the failure are the text's; the one it hit
  // is dropped.
  if (!scanning_) decode_held(false, out);
  scanning_ = false;
  held_size_ = 0;
}

}  // namespace hexloom
