#include "dump_tool/dump_tool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/buffer.h"
#include "check/check.h"
#include "convert/kernels.h"
#include "dump_input.h"
#include "dump_tool/cat.h"
#include "dump_tool/check_report.h"
#include "encode/hex_dump.h"
#include "names/names.h"
#include "platform/platform.h"
#include "repair/repair.h"
#include "repair/report_text.h"

#ifndef HEXLOOM_VERSION
#error "the build defines HEXLOOM_VERSION"
#endif

namespace hexloom {

namespace {

constexpr std::string_view kProgram = "hexloom-dump";

constexpr std::string_view kUsage =
    "Usage: hexloom-dump [--crlf | --lf] FILE [NAME]\n"
    "  or:  hexloom-dump [--crlf | --lf] - NAME\n"
    "  or:  hexloom-dump --check [--all] [DUMP...]\n"
    "  or:  hexloom-dump --repair [--endian=big|little] [DUMP [NAME]]\n"
    "Write the dump of FILE (with -, of standard input) to standard output, as\n"
    "hexloom reads it: a header line that names the file, then lines of sixteen\n"
    "two-digit hexadecimal numbers.  hexloom <DUMP makes the file again.\n"
    "\n"
    "NAME is the name in the dump, FILE's last component unless given.\n"
    "\n"
    "  --check    decode DUMP (without it, or with -, standard input) as hexloom\n"
    "             does, write no file, and report what it gives: the name, the\n"
    "             text that gives no byte, the blocks that are damaged, what the\n"
    "             text met on its way and the command that undoes it, and\n"
    "             whether the bytes are the count and CRC-32 the dump declares\n"
    "  --all      with --check, every run of lines with ignored text, as found\n"
    "             (else the first eight)\n"
    "  --repair   read DUMP (without it, or with -, standard input) in hexloom's\n"
    "             form or another tool's (od, hexdump, xxd, bare hex, gdb,\n"
    "             Format-Hex, db), undo what mail, chat or editors did to it,\n"
    "             and write hexloom's dump of its bytes, named NAME, else as\n"
    "             the text names them; the report goes to standard error\n"
    "  --endian=big|little\n"
    "             with --repair, the byte order of numbers wider than a byte\n"
    "             (od -tx2, hexdump); the machine's own unless given\n"
    "  --crlf     end lines with CR LF\n"
    "  --lf       end lines with LF\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Lines end as the platform's text files do unless --crlf or --lf says.\n"
    "A line after every 4096 bytes, and the last line, which hexloom ignores,\n"
    "declare the count and CRC-32 of the bytes (as zlib, gzip and Python's\n"
    "zlib.crc32 compute it).\n"
    "With --check the status is 0 when the dump is whole: its bytes are the count\n"
    "and CRC-32 its last line declares, every block whole, under a name hexloom\n"
    "takes; 1 when something shows a loss, and on any failure; 2 when nothing\n"
    "shows a loss but nothing proves the bytes (no CRC-32 declared).\n"
    "hexloom-dump --check DUMP && hexloom <DUMP makes only a whole file.\n"
    "With --repair the status is 0 when every byte is proven (by the dump's count\n"
    "and CRC-32s, or by the offsets of the form, to the last); 1 when some could\n"
    "not be recovered, and on any failure; 2 when nothing proves them.\n"
#ifdef _WIN32
    "Exit status: 0 on success, 1 on any failure, a pipe whose reader has gone\n"
    "included.\n";
#else
    "Exit status: 0 on success, 1 on any failure; a pipe whose reader has gone\n"
    "ends it by SIGPIPE, as it ends cat.\n";
#endif

// A message names files and holds arguments: their control characters
// reach the terminal as '?', as in hexloom's echo.
int fail(const std::string& message) {
  std::fflush(stdout);
  const std::string shown = echoed_name(message, true);
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kProgram.size()), kProgram.data(),
               static_cast<int>(shown.size()), shown.data());
  return 1;
}

int usage_error(const std::string& message) {
  fail(message);
  std::fprintf(stderr, "Try '%.*s --help' for more information.\n",
               static_cast<int>(kProgram.size()), kProgram.data());
  return 1;
}

// The last component of a path, after its last slash (or backslash, on
// Windows).
std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of(kWindowsNames ? "/\\" : "/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A source whose first block was read before the header was written.
class Prefetched : public ByteSource {
 public:
  explicit Prefetched(ByteSource& source) : source_(source) {}

  // Reads the first block; returns its size, 0 at the end, -1 on failure.
  long fetch() {
    block_ = make_buffer(kDumpBlock);
    size_ = source_.read(block_.get(), kDumpBlock);
    return size_;
  }

  long read(char* buffer, std::size_t size) override {
    if (size_ <= 0 || given_ >= static_cast<std::size_t>(size_))
      return source_.read(buffer, size);
    const std::size_t count = std::min(size, static_cast<std::size_t>(size_) - given_);
    std::memcpy(buffer, block_.get() + given_, count);
    given_ += count;
    return static_cast<long>(count);
  }

 private:
  ByteSource& source_;
  std::unique_ptr<char[]> block_;
  long size_ = 0;
  std::size_t given_ = 0;
};

// Dumps what fd reads to standard output; what names it in messages.
int dump(int fd, const std::string& what, std::string_view name, LineEnd end) {
  // Its own dump would be appended to what it reads, or written over it.
  if (may_be_standard_output(fd)) return fail(cat({what, ": input file is output file"}));
  // hexloom would make the named file over the very dump it reads, from a
  // pipe, where it cannot tell the two are one.
  const std::string name_text(name);
  if (names_standard_output(name_text.c_str())) {
    return fail(cat({"\"", name,
                     "\": a dump name cannot be the dump's own file; give "
                     "another NAME"}));
  }
  StandardOutput out;
  FdSource file(fd);
  // Never more than the file held when the run began, so that a file that
  // grows (into the dump itself, where identity cannot be had) still ends.
  long long size = file.bytes_ahead();
  Prefetched prefetched(file);
  ByteSource* source = &file;
  if (size == 0) {
    // Files of /proc and /sys report 0 and hold text: their size is unknown
    // until they are read.
    const long got = prefetched.fetch();
    if (got < 0) return fail(cat({what, ": read error"}));
    if (got > 0) size = -1;
    source = &prefetched;
  }
  // Control characters of the name reach a terminal as '?', as in hexloom's
  // echo; elsewhere the dump holds the name as it is.
  const std::string header =
      dump_header(echoed_name(name, stdout_is_terminal()), size, end);
  if (!out.write(header.data(), header.size()))
    return fail(cat({"write error: ", last_error_text()}));
  const EncodeResult result = write_data_lines(
      *source, out, end, size >= 0 ? static_cast<std::uint64_t>(size) : kNoLimit);
  if (result.write_failed) return fail(cat({"write error: ", last_error_text()}));
  if (result.read_failed) return fail(cat({what, ": read error"}));
  // The header's count would not hold.
  if (result.past_limit) return fail(cat({what, ": grew while it was read"}));
  const std::string trailer = dump_trailer(result.bytes, result.crc, end);
  if (!out.write(trailer.data(), trailer.size()))
    return fail(cat({"write error: ", last_error_text()}));
  return 0;
}

// Decodes what fd reads as hexloom does and reports on it; the status.
int check(int fd, const std::string& what, std::string_view path, bool all) {
  // The report appended to the dump, or written over it, would become part
  // of it: a later hexloom would decode its digits.  Where standard error is
  // the dump, even the refusal is left unwritten.
  if (may_be_standard_error(fd)) return 1;
  if (may_be_standard_output(fd)) return fail(cat({what, ": input file is output file"}));
  FdSource source(fd, Reach::to_its_first_size);
  const std::string shown = echoed_name(what, true);
  SpanSink each_span;
  if (all) {
    each_span = [&](const api::CheckReport::Span& span) {
      const std::string text = span_text(span, shown);
      std::fwrite(text.data(), 1, text.size(), stdout);
    };
  }
  const CheckOutcome outcome = check_dump(source, best_kernel_set(), each_span);
  if (outcome.read_failed) return fail(cat({what, ": read error"}));
  const std::string report = check_report_text(outcome.report, shown, path, all);
  std::fwrite(report.data(), 1, report.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return fail(cat({"write error: ", last_error_text()}));
  return outcome.report.status();
}

// Reads what fd reads in whatever form, and writes hexloom's dump of its
// bytes; the report on standard error.  The status.
int repair(int fd, const std::string& what, const RepairOptions& options,
           std::string_view path) {
  // The report appended to the text it reads would change it; where standard
  // error is that text, even the refusal is left unwritten.
  if (may_be_standard_error(fd)) return 1;
  if (may_be_standard_output(fd)) return fail(cat({what, ": input file is output file"}));
  StandardOutput out;
  RepairRun run(options, out);
  // Mapped where it is a file, as hexloom reads it.
  FdSource source(fd, Reach::to_its_first_size);
  TextBlocks blocks(source);
  std::string_view block;
  while (!run.write_failed() && blocks.next(block)) run.feed(block);
  const bool failed = blocks.failed();
  const api::RepairReport report = run.finish(failed);
  if (run.write_failed()) return fail(cat({"write error: ", last_error_text()}));
  if (failed) fail(cat({what, ": read error"}));
  std::fflush(stdout);
  const std::string text =
      repair_report_text(report, cat({kProgram, ": ", echoed_name(what, true), ": "}), path);
  std::fwrite(text.data(), 1, text.size(), stderr);
  return report.status();
}

}  // namespace

namespace {

// Writes text to standard output; the status.
int show(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout)
             ? 0
             : fail(cat({"write error: ", last_error_text()}));
}

// --check [--all] [DUMP...]: each in turn; the worst status, a loss's over
// an unconfirmed one's.
int check_command(const std::vector<std::string_view>& operands, bool all) {
  if (operands.empty()) return check(kStandardInput, "standard input", "", all);
  int worst = 0;
  for (const std::string_view operand : operands) {
    const bool from_stdin = operand == "-";
    const std::string dump_name = from_stdin ? "" : std::string(operand);
    const int fd = from_stdin ? kStandardInput : open_for_reading(dump_name.c_str());
    int status = 1;
    if (fd < 0) {
      fail(cat({dump_name, ": ", last_error_text()}));
    } else {
      status = check(fd, from_stdin ? "standard input" : dump_name, dump_name, all);
      if (!from_stdin) close_descriptor(fd);
    }
    if (status == 1 || worst == 0) worst = worst == 1 ? 1 : status;
  }
  return worst;
}

// --repair [DUMP [NAME]].
int repair_command(const std::vector<std::string_view>& operands, RepairOptions options) {
  if (operands.size() > 2) return usage_error(cat({"extra operand '", operands[2], "'"}));
  const bool from_stdin = operands.empty() || operands[0] == "-";
  if (operands.size() == 2) options.name.assign(operands[1]);
  if (!options.name.empty()) {
    const std::string_view problem = dump_name_problem(options.name);
    if (!problem.empty())
      return fail(cat({"\"", options.name, "\": ", problem, "; give another NAME"}));
  }
  const std::string dump_name = from_stdin ? "" : std::string(operands[0]);
  const int fd = from_stdin ? kStandardInput : open_for_reading(dump_name.c_str());
  if (fd < 0) return fail(cat({dump_name, ": ", last_error_text()}));
  const int status =
      repair(fd, from_stdin ? "standard input" : dump_name, options, dump_name);
  if (!from_stdin) close_descriptor(fd);
  return status;
}

// FILE [NAME], or - NAME.
int dump_command(const std::vector<std::string_view>& operands, LineEnd end) {
  if (operands.size() > 2) return usage_error(cat({"extra operand '", operands[2], "'"}));
  const auto operand_count = static_cast<int>(operands.size());
  if (operand_count == 0) return usage_error("missing FILE");
  const std::string_view file = operands[0];
  const bool from_stdin = file == "-";
  if (from_stdin && operand_count < 2)
    return usage_error("standard input has no name: give NAME after -");
  const std::string_view name = operand_count == 2 ? operands[1] : last_component(file);
  // Nothing is written for a name hexloom would not take.  A name given is
  // judged before the file is opened; FILE's own is judged after, so that
  // a directory is told as one.
  const std::string_view problem = dump_name_problem(name);
  const auto refuse_name = [&] {
    return fail(cat({"\"", name, "\": ", problem, "; give another NAME"}));
  };
  const bool name_given = operand_count == 2;
  if (name_given && !problem.empty()) return refuse_name();

  const std::string file_name(file);
  const int fd = from_stdin ? kStandardInput : open_for_reading(file_name.c_str());
  if (fd < 0) return fail(cat({file_name, ": ", last_error_text()}));
  const std::string what = from_stdin ? "standard input" : file_name;
  const int status = problem.empty() ? dump(fd, what, name, end) : refuse_name();
  if (!from_stdin) close_descriptor(fd);
  return status;
}

}  // namespace

int run_dump_tool(int argc, const char* const* argv) {
  // A file-size limit fails the write, as a full disk does; a pipe whose
  // reader left ends the program, as it ends cat.
  prepare_process(BrokenPipe::ends_the_process);
  LineEnd end = kCrLfLineEnds ? LineEnd::crlf : LineEnd::lf;
  std::vector<std::string_view> operands;
  bool options_end = false;
  bool checking = false;
  bool all = false;
  bool repairing = false;
  RepairOptions repair_options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_end && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_end = true;
      } else if (arg == "--crlf" || arg == "--lf") {
        end = arg == "--crlf" ? LineEnd::crlf : LineEnd::lf;
      } else if (arg == "--check") {
        checking = true;
      } else if (arg == "--all") {
        all = true;
      } else if (arg == "--repair") {
        repairing = true;
      } else if (arg == "--endian=big" || arg == "--endian=little") {
        repair_options.order = arg == "--endian=big" ? WordOrder::big : WordOrder::little;
        repair_options.order_given = true;
      } else if (arg == "--help") {
        return show(kUsage);
      } else if (arg == "--version") {
        return show(cat({"hexloom-dump (hexloom) ", HEXLOOM_VERSION,
                         "\nLicense MIT: see LICENSE.\n"}));
      } else {
        return usage_error(cat({"unrecognized option '", arg, "'"}));
      }
      continue;
    }
    operands.push_back(arg);
  }
  if (all && !checking) return usage_error("--all goes with --check");
  if (checking && repairing) return usage_error("--check and --repair go apart");
  if (repair_options.order_given && !repairing)
    return usage_error("--endian goes with --repair");
  if (repairing) {
    repair_options.end = end;
    repair_options.terminal = stdout_is_terminal();
    return repair_command(operands, repair_options);
  }
  return checking ? check_command(operands, all) : dump_command(operands, end);
}

}  // namespace hexloom
