/*
 * Reads the command line, settles the name that goes into the dump, then copies one input to
 * standard output as a header followed by data lines. The name is judged before the input is
 * opened, and the input's size is taken before the header is written, since the header states it.
 * Failures go through fail(), whose result of 1 becomes the exit status.
 */
#include "dump_tool.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "hex_dump.h"
#include "output_name.h"
#include "platform.h"

#ifndef HEXLOOM_VERSION
#error "the build defines HEXLOOM_VERSION"
#endif

namespace hexloom {

namespace {

constexpr std::string_view kProgram = "hexloom-dump";

constexpr std::string_view kUsage =
    "Usage: hexloom-dump [--crlf | --lf] FILE [NAME]\n"
    "  or:  hexloom-dump [--crlf | --lf] - NAME\n"
    "Write the dump of FILE (with -, of standard input) to standard output, as\n"
    "hexloom reads it: a header line that names the file, then lines of sixteen\n"
    "two-digit hexadecimal numbers.  hexloom <DUMP makes the file again.\n"
    "\n"
    "NAME is the name in the dump, FILE's last component unless given.\n"
    "\n"
    "  --crlf     end lines with CR LF\n"
    "  --lf       end lines with LF\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Lines end as the platform's text files do unless --crlf or --lf says.\n"
    "Exit status: 0 on success, 1 on any failure.\n";

// The parts one after the other.  Not "literal" + string, which g++ 12
// warns about (-Wrestrict) when it inlines the insert.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

int fail(const std::string& message) {
  // Pushes out pending stdio output ahead of the message. Callers build the message first, so an
  // error text in it was fetched before this flush could change it.
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(kProgram.size()), kProgram.data(),
               message.c_str());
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
  // "a/b.bin" gives "b.bin"; a path that ends in a slash gives an empty name.
  const std::size_t slash = path.find_last_of(kWindowsNames ? "/\\" : "/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

int run_dump_tool(int argc, const char* const* argv) {
  LineEnd end = kCrLfLineEnds ? LineEnd::crlf : LineEnd::lf;
  std::string_view operands[2];
  int operand_count = 0;
  bool options_end = false;
  // Options may stand before, between or after the operands, and the last of --crlf and --lf wins.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is too short to be an option and falls through to the operands, where it means
    // standard input.
    if (!options_end && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_end = true;
      } else if (arg == "--crlf") {
        end = LineEnd::crlf;
      } else if (arg == "--lf") {
        end = LineEnd::lf;
      } else if (arg == "--help") {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        // The text may still sit in stdio's buffer, so a full disk can show up only at the flush;
        // ferror also catches an error from the write before it.
        return std::fflush(stdout) == 0 && !std::ferror(stdout)
                   ? 0
                   : fail(cat({"write error: ", last_error_text()}));
      } else if (arg == "--version") {
        std::printf("hexloom-dump (hexloom) %s\nLicense MIT: see LICENSE.\n",
                    HEXLOOM_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout)
                   ? 0
                   : fail(cat({"write error: ", last_error_text()}));
      } else {
        return usage_error(cat({"unrecognized option '", arg, "'"}));
      }
      continue;
    }
    // Tested before the store, which would otherwise run past the two slots of operands.
    if (operand_count == 2) return usage_error(cat({"extra operand '", arg, "'"}));
    operands[operand_count++] = arg;
  }
  if (operand_count == 0) return usage_error("missing FILE");
  const std::string_view file = operands[0];
  const bool from_stdin = file == "-";
  if (from_stdin && operand_count < 2)
    return usage_error("standard input has no name: give NAME after -");
  const std::string_view name = operand_count == 2 ? operands[1] : last_component(file);
  // Nothing is read or written for a name hexloom would not take.
  const std::string_view problem = dump_name_problem(name);
  if (!problem.empty()) {
    return fail(cat({"\"", name, "\": ", problem, "; give another NAME"}));
  }

  // A string_view does not promise a terminating NUL, which the c_str() below needs.
  const std::string file_name(file);
  const int fd = from_stdin ? kStandardInput : open_for_reading(file_name.c_str());
  if (fd < 0) return fail(cat({file_name, ": ", last_error_text()}));
  const std::string shown = from_stdin ? "standard input" : file_name;
  // Failures inside the block set status instead of returning, so that the descriptor is still
  // closed below, after out and source have been destroyed.
  int status = 0;
  {
    StandardOutput out;
    FdSource source(fd);
    // Asked before anything is read. A negative value means the size is unknown: the check after
    // the copy is then skipped.
    const long long size = source.bytes_ahead();
    const std::string header = dump_header(name, size, end);
    if (!out.write(header.data(), header.size())) {
      status = fail(cat({"write error: ", last_error_text()}));
    } else {
      const EncodeResult result = write_data_lines(source, out, end);
      if (result.write_failed) {
        status = fail(cat({"write error: ", last_error_text()}));
      } else if (result.read_failed) {
        // The sign is tested first because -1 cast to unsigned would be a huge count. With 100
        // announced and 120 bytes dumped the status is 1, though the output has already been
        // handed to out.
        status = fail(cat({shown, ": read error"}));
      } else if (size >= 0 && result.bytes != static_cast<unsigned long long>(size)) {
        // The header's count would not hold.
        status = fail(cat({shown, ": grew while it was read"}));
      }
    }
  }
  // Standard input was not opened here, so it is left open.
  if (!from_stdin) close_descriptor(fd);
  return status;
}

}  // namespace hexloom
