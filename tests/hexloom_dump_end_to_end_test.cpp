// Runs the built hexloom-dump, each case in a fresh temporary directory,
// with hexloom to read its dumps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "hexloom/hexloom.hpp"
#include "platform/platform.h"
#include "test_env.h"

namespace hexloom {
namespace {

using testing::EndToEnd;
using testing::Outcome;
using testing::quote;

// hexloom-dump, with the program itself to read its dumps: its tests are
// about hexloom-dump, so they run once.
class HexloomDumpTest : public EndToEnd {};

// hexloom-dump FILE, then hexloom on its dump, makes FILE again under its own
// name, with either line end, for files of every size, mapped or read, and
// for standard input through a pipe.
TEST_F(HexloomDumpTest, RoundTrips) {
  ASSERT_EQ(::mkdir((root_ + "/files").c_str(), 0755), 0);
  const auto files =
      round_trip_files("real-binary", read_file(HEXLOOM_SAMPLE_BINARY).value_or(""));
  for (const auto& [name, bytes] : files) {
    std::ofstream(root_ + "/files/" + name, std::ios::binary) << bytes;
  }
  const std::string dump = quote(HEXLOOM_DUMP_BINARY);
  for (const std::string line_end : {"--lf", "--crlf"}) {
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(line_end + " " + name);
      ASSERT_EQ(std::system(("cd " + quote(work_) + " && " + dump + " " + line_end +
                             " ../files/" + name + " >../dump")
                                .c_str()),
                0);
      EXPECT_EQ(run({}, "<../dump").status, 0);
      EXPECT_TRUE(same_bytes(read(name), bytes));
    }
    SCOPED_TRACE(line_end + " from a pipe");
    ASSERT_EQ(std::system(("cd " + quote(work_) + " && cat ../files/random-3MiB | " +
                           dump + " " + line_end + " - piped.bin >../dump")
                              .c_str()),
              0);
    EXPECT_EQ(run({}, "<../dump").status, 0);
    EXPECT_TRUE(same_bytes(read("piped.bin"), files.back().second));
  }
  // The platform's line end by default, the size in the second line.
  ASSERT_EQ(
      std::system(
          ("cd " + quote(work_) + " && " + dump + " ../files/one >../dump").c_str()),
      0);
  EXPECT_EQ(slurp("dump"),
            "Filename:one\nDump of one (1 byte)\n\n5A\n# 1 byte, CRC-32 59BC5767\n");
  // Standard input that is a file part read already: the size is what is left.
  write("part", "skip\nABC");
  ASSERT_EQ(std::system(("cd " + quote(work_) + " && (read -r line; " + dump +
                         " - x.bin) <part >../dump")
                            .c_str()),
            0);
  EXPECT_EQ(slurp("dump"),
            "Filename:x.bin\nDump of x.bin (3 bytes)\n\n41 42 43\n# 3 bytes, CRC-32 "
            "A3830348\n");
  // The shipped example is hexloom-dump's own form.
  const std::string examples = HEXLOOM_EXAMPLES;
  ASSERT_EQ(std::system(("cd " + quote(examples) + " && " + dump + " --crlf hello.txt >" +
                         quote(root_ + "/dump"))
                            .c_str()),
            0);
  EXPECT_EQ(slurp("dump"), read_file(examples + "/hello.dump").value_or("?"));
}

// What hexloom-dump refuses, each with its message and status 1, and nothing
// on standard output.
TEST_F(HexloomDumpTest, Failures) {
  write("in.bin", "AB");
  const std::string dump = quote(HEXLOOM_DUMP_BINARY);
  const std::string prefix = "hexloom-dump: ";
  const std::string long_name(80, 'n');
  struct Case {
    std::string args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"in.bin 'my file.bin'",
       prefix +
           "\"my file.bin\": a dump name cannot hold white space; give another NAME\n"},
      {"in.bin /etc/x",
       prefix + "\"/etc/x\": a dump name cannot be absolute; give another NAME\n"},
      {"in.bin ../x",
       prefix + "\"../x\": a dump name cannot have a .. component; give another NAME\n"},
      {"in.bin " + long_name,
       prefix + "\"" + long_name +
           "\": a dump name is at most 79 bytes; give another NAME\n"},
      {"in.bin .",
       prefix + "\".\": a dump name cannot end in a separator or .; give another NAME\n"},
      {"in.bin x/",
       prefix +
           "\"x/\": a dump name cannot end in a separator or .; give another NAME\n"},
      {"in.bin 'x\\'",
       prefix +
           "\"x\\\": a dump name cannot end in a separator or .; give another NAME\n"},
      {"in.bin a:b",
       prefix + "\"a:b\": a dump name cannot start with a drive letter; give another "
                "NAME\n"},
      {"x/", prefix + "x/: No such file or directory\n"},
      {"in.bin/", prefix + "in.bin/: Not a directory\n"},
      // Names and arguments in messages reach a terminal: their control
      // characters are shown as '?'.
      {"\"$(printf 'evil\\033]0;owned\\007')\"",
       prefix + "evil?]0;owned?: No such file or directory\n"},
      {"in.bin \"$(printf 'a \\033[2J\\233\\302\\233')\"",
       prefix + "\"a ?[2J??\": a dump name cannot hold white space; give another NAME\n"},
      {"\"$(printf -- '--\\033c')\"",
       prefix + "unrecognized option '--?c'\nTry 'hexloom-dump --help' for more "
                "information.\n"},
      {"no-such-file", prefix + "no-such-file: No such file or directory\n"},
      {".", prefix + ".: Is a directory\n"},
      {"- <in.bin",
       prefix + "standard input has no name: give NAME after -\nTry 'hexloom-dump "
                "--help' for more information.\n"},
      {"", prefix + "missing FILE\nTry 'hexloom-dump --help' for more information.\n"},
      {"--wide in.bin", prefix + "unrecognized option '--wide'\nTry 'hexloom-dump "
                                 "--help' for more information.\n"},
      {"in.bin x y",
       prefix + "extra operand 'y'\nTry 'hexloom-dump --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const int raw =
        std::system(("cd " + quote(work_) + " && " + dump + " " + c.args + " >" +
                     quote(root_ + "/out") + " 2>" + quote(root_ + "/err"))
                        .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(slurp("out"), "");
    EXPECT_EQ(slurp("err"), c.err);
  }
  if (::access("/dev/full", W_OK) == 0) {
    const int raw = std::system(("cd " + quote(work_) + " && " + dump +
                                 " in.bin >/dev/full 2>" + quote(root_ + "/err"))
                                    .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(slurp("err"), prefix + "write error: No space left on device\n");
    const int help =
        std::system((dump + " --help >/dev/full 2>" + quote(root_ + "/err")).c_str());
    EXPECT_EQ(WIFEXITED(help) ? WEXITSTATUS(help) : -1, 1);
    EXPECT_EQ(slurp("err"), prefix + "write error: No space left on device\n");
  }
  // --help and --version go to standard output, with status 0.
  ASSERT_EQ(std::system(("cd " + quote(work_) + " && " + dump + " --help >../out && " +
                         dump + " --version >>../out")
                            .c_str()),
            0);
  EXPECT_TRUE(
      slurp("out").starts_with("Usage: hexloom-dump [--crlf | --lf] FILE [NAME]\n"));
  EXPECT_NE(slurp("out").find("hexloom-dump (hexloom) "), std::string::npos);
}

// hexloom-dump's output is never the file it reads: appended to it, written
// over it, or reached through /dev/stdout, the run is refused before
// anything is written, and the file is left as it was.  A file-size limit
// keeps a run that went on regardless from filling the disk.
TEST_F(HexloomDumpTest, RefusesItsOwnInputAsOutput) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 251);
  const std::string dump = quote(HEXLOOM_DUMP_BINARY);
  const std::string prefix = "hexloom-dump: ";
  write("g.bin", bytes);
  ASSERT_EQ(
      std::system(("cd " + quote(work_) + " && " + dump + " g.bin >g.dump").c_str()), 0);
  const std::optional<std::string> own_dump = read("g.dump");
  ASSERT_TRUE(own_dump);
  struct Case {
    std::string command;
    std::string err;  // empty: where standard error is the input, nothing is said
  };
  const std::vector<Case> cases = {
      {dump + " g.bin >>g.bin", "g.bin: input file is output file"},
      {dump + " g.bin 1<>g.bin", "g.bin: input file is output file"},
      {dump + " /dev/stdout g.bin >>g.bin", "/dev/stdout: input file is output file"},
      {dump + " - g.bin <g.bin >>g.bin", "standard input: input file is output file"},
      {dump + " ./g.bin x 1<>g.bin", "./g.bin: input file is output file"},
      // The check's report would become lines of the dump it checks.
      {dump + " --check g.dump >>g.dump", "g.dump: input file is output file"},
      {dump + " --check <g.dump >>g.dump", "standard input: input file is output file"},
      {dump + " --check - <g.dump 1<>g.dump",
       "standard input: input file is output file"},
      {"ln -f g.dump hard && " + dump + " --check hard >>g.dump",
       "hard: input file is output file"},
      {dump + " --check g.dump >>g.dump 2>&1", ""},
      {dump + " --check g.dump 2>>g.dump >/dev/null", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.command.find("/dev/stdout") != std::string::npos &&
        ::access("/dev/stdout", F_OK) != 0) {
      continue;
    }
    write("g.bin", bytes);
    write("g.dump", *own_dump);
    const int raw = std::system(("cd " + quote(work_) + " && ulimit -f 4096 && { " +
                                 c.command + "; } 2>" + quote(root_ + "/err"))
                                    .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(slurp("err"), c.err.empty() ? "" : prefix + c.err + "\n");
    EXPECT_TRUE(same_bytes(read("g.bin"), bytes));
    EXPECT_TRUE(same_bytes(read("g.dump"), *own_dump));
  }
}

// A NAME that is hexloom-dump's own standard output would have hexloom make
// that file over the very dump it reads from a pipe: it is refused, and
// nothing is written.  A closed standard output is a failed write, not the
// file being read.
TEST_F(HexloomDumpTest, StandardOutputThatIsNotTheDump) {
  const std::string dump = quote(HEXLOOM_DUMP_BINARY);
  const std::string own =
      "\": a dump name cannot be the dump's own file; give another NAME\n";
  struct Case {
    std::string command;
    std::string err;
  };
  const std::vector<Case> cases = {
      {dump + " in.bin self.dump >self.dump", "\"self.dump" + own},
      {dump + " in.bin ./self.dump >self.dump", "\"./self.dump" + own},
      {dump + " - self.dump <in.bin >>self.dump", "\"self.dump" + own},
      {"ln -s self.dump link && " + dump + " in.bin link >self.dump", "\"link" + own},
      {dump + " in.bin >&-", "write error: Bad file descriptor\n"},
      {dump + " - n <in.bin >&-", "write error: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::system(("rm -f " + quote(work_) + "/*").c_str());
    write("in.bin", "AB");
    const int raw = std::system(
        ("cd " + quote(work_) + " && " + c.command + " 2>" + quote(root_ + "/err"))
            .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(slurp("err"), "hexloom-dump: " + c.err);
    EXPECT_EQ(read("self.dump").value_or(""), "");
  }
  // Another name into the same folder is written.
  write("in.bin", "AB");
  ASSERT_EQ(
      std::system(("cd " + quote(work_) + " && " + dump + " in.bin >self.dump").c_str()),
      0);
  EXPECT_TRUE(read("self.dump").value_or("").starts_with("Filename:in.bin\n"));
}

// hexloom-dump --check tells whether a dump gives the whole file: the dumps
// hexloom-dump writes do, of files and pipes with either line end, and the
// faults users meet each say what was lost, with status 1.
TEST_F(HexloomDumpTest, CheckSaysWhetherADumpIsWhole) {
  for (const std::string tool : {"od", "sed", "head"}) {
    if (!has_tool(tool)) GTEST_SKIP() << "needs " << tool << ", which this machine lacks";
  }
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 37 % 256);
  write("r.bin", bytes);
  const std::string dump = quote(HEXLOOM_DUMP_BINARY);
  const auto check = [&](const std::string& command) {
    const int raw = std::system(
        ("cd " + quote(work_) + " && " + command + " >../out 2>../err").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  // Every size about a block's end, and enough for the reader's hold and
  // many blocks; a dump of 1.5's form, without block lines, too.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{4095},
        std::size_t{4096}, std::size_t{4097}, std::size_t{5'000'000}}) {
    std::string sized(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      sized[i] = static_cast<char>(i * 37 + i / 4099);
    write("s.bin", sized);
    for (const std::string end : {"--lf", "--crlf"}) {
      for (const std::string how : {"file", "pipe"}) {
        SCOPED_TRACE(end + " " + how + " " + std::to_string(size));
        const std::string make =
            how == "file" ? dump + " " + end + " s.bin >s.dump"
                          : "cat s.bin | " + dump + " " + end + " - s.bin >s.dump";
        ASSERT_EQ(std::system(("cd " + quote(work_) + " && " + make).c_str()), 0);
        const std::string whole =
            ": whole: " + std::to_string(size) + (size == 1 ? " byte" : " bytes");
        EXPECT_EQ(check(dump + " --check s.dump"), 0);
        EXPECT_NE(slurp("out").find("s.dump" + whole), std::string::npos) << slurp("out");
        EXPECT_EQ(check(dump + " --check <s.dump"), 0);
        EXPECT_NE(slurp("out").find("standard input" + whole), std::string::npos);
        EXPECT_EQ(check("grep -v '^# bytes' s.dump | " + dump + " --check"), 0)
            << slurp("out");
      }
    }
  }
  // Several dumps, each in turn: a loss's status over an unconfirmed one's,
  // which is over a whole one's.
  ASSERT_EQ(
      std::system(("cd " + quote(work_) + " && sed '10s/^../ZZ/' s.dump >cut.dump && " +
                   "grep -v '^#' s.dump >old.dump")
                      .c_str()),
      0);
  EXPECT_EQ(check(dump + " --check s.dump old.dump"), 2);
  EXPECT_EQ(check(dump + " --check cut.dump old.dump s.dump"), 1);
  EXPECT_NE(slurp("out").find("s.dump: whole: "), std::string::npos) << slurp("out");
  EXPECT_EQ(check(dump + " --check s.dump s.dump"), 0);
  // r.dump: three header lines, 63 lines of numbers and the last line.
  ASSERT_EQ(
      std::system(("cd " + quote(work_) + " && " + dump + " r.bin >r.dump").c_str()), 0);
  struct Case {
    std::string input;
    std::string line;  // of the report
    int status = 1;
  };
  const std::string in = "standard input: ";
  const std::string ask =
      ": ask for hexloom-dump FILE, which writes the dump hexloom reads\n";
  const std::string no_last_line = in + "it has no last line \"# N bytes, CRC-32 ...\"";
  const std::vector<Case> cases = {
      {"head -n 20 r.dump",
       in +
           "not whole: 272 bytes, CRC-32 894C69AA, where the dump declares 1000 bytes\n"},
      {"head -n 20 r.dump", no_last_line},
      {"sed '10s/^../ZZ/' r.dump",
       "standard input:10:1: line ignored: 'Z' cannot start a number\n"},
      {"sed '10s/^../ZZ/' r.dump", in + "not whole: 984 bytes"},
      {"printf '41 42\\n43\\n44 45\\n'",
       in + "no header: the dump does not start with \"Filename:\", so it gives no name, "
            "and its first two lines are thrown away: 1 \"41 42\" and 2 \"43\"\n"},
      {"sed 's/^/> /' r.dump",
       in + "its lines are quoted, as a mail reply quotes them; try: sed "
            "'s/^\\(> \\{0,1\\}\\)*//' DUMP >fixed.dump\n"},
      {"(printf 'Filename:c.bin\\nmade by od\\n--\\n'; od -tx1 r.bin)",
       in + "looks like od with its offsets, which become bytes" + ask},
      {"(printf 'Filename:c.bin\\nmade by od\\n--\\n'; od -An -tx2 r.bin)",
       in +
           "looks like numbers of two or four bytes (od -tx2, -tx4), each giving one "
           "byte" +
           ask},
      // A dump of 1.4.0's form, without the last line: its count proves nothing.
      {"head -n 66 r.dump", in + "unconfirmed: 1000 bytes, CRC-32 ", 2},
      {"head -n 66 r.dump", no_last_line, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(check(c.input + " | " + dump + " --check"), c.status);
    EXPECT_NE(slurp("out").find(c.line), std::string::npos) << slurp("out");
    EXPECT_EQ(slurp("err"), "");
  }
  EXPECT_EQ(check(dump + " --check no.dump"), 1);
  EXPECT_EQ(slurp("err"), "hexloom-dump: no.dump: No such file or directory\n");
  EXPECT_EQ(check(dump + " --check a b"), 1);
  EXPECT_EQ(slurp("err"),
            "hexloom-dump: a: No such file or directory\n"
            "hexloom-dump: b: No such file or directory\n");
}

// A file-size limit fails the write with a message and status 1; a pipe
// whose reader left ends hexloom-dump by its signal, as it ends cat.
TEST_F(HexloomDumpTest, WriteLimits) {
  write("big.bin", std::string(200000, 'x'));
  const std::string dump = quote(HEXLOOM_DUMP_BINARY);
  const int raw = std::system(("cd " + quote(work_) + " && ulimit -f 100 && " + dump +
                               " big.bin >lim.dump 2>" + quote(root_ + "/err"))
                                  .c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
  EXPECT_EQ(slurp("err"), "hexloom-dump: write error: File too large\n");
  EXPECT_EQ(read("lim.dump").value_or("").size(), 100u * 512);

  // start() gives SIGPIPE its default, as a shell does.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // The child keeps no read end of its own, which would keep the pipe open.
  ASSERT_EQ(::fcntl(pipe_ends[0], F_SETFD, FD_CLOEXEC), 0);
  const pid_t pid = start(dump + " big.bin", "big.bin", pipe_ends[1]);
  ::close(pipe_ends[1]);
  char some[10];
  EXPECT_EQ(::read(pipe_ends[0], some, sizeof some), 10);
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

// A file cut short while it is dumped: the dump holds only bytes read from
// the file, never the zeros a mapping shows past the cut, and has no last
// line; status 1.  The dump goes to a FIFO, so that the run waits part way
// through until the test has made the cut.
TEST_F(HexloomDumpTest, FileCutShortWhileDumpedHoldsOnlyWhatWasRead) {
  // No zero byte, so that any zero in the dump was never in the file.
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < 3 * FdSource::kWindow + 5000; ++i)
    bytes += static_cast<char>(1 + i * 13 % 255);
  write("big.bin", bytes);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  const pid_t pid = start(quote(HEXLOOM_DUMP_BINARY) + " big.bin >fifo 2>../err", "", -1);
  ASSERT_GT(pid, 0);
  const int fifo = ::open(path("fifo").c_str(), O_RDONLY);
  ASSERT_GE(fifo, 0);
  std::string text(1, '\0');
  ASSERT_EQ(::read(fifo, text.data(), 1), 1);
  // Part way into a page and a window, far past what was read so far.
  const std::size_t cut = FdSource::kWindow + FdSource::kWindow / 2 + 1234;
  ASSERT_EQ(::truncate(path("big.bin").c_str(), static_cast<off_t>(cut)), 0);
  char buffer[65536];
  for (ssize_t n; (n = ::read(fifo, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fifo);
  EXPECT_EQ(wait_for(pid), 1);
  EXPECT_EQ(slurp("err"), "hexloom-dump: big.bin: read error\n");
  EXPECT_EQ(text.find(" bytes, CRC-32 "),
            std::string::npos);  // block lines, no last line
  const std::vector<std::uint8_t> got = api::decode(text).bytes;
  EXPECT_LE(got.size(), cut);
  EXPECT_TRUE(
      same_bytes(std::string(got.begin(), got.end()), bytes.substr(0, got.size())));
}

// A regular file that reports size 0 is read to its end, its dump without a
// count; an empty one still says 0 bytes.
TEST_F(HexloomDumpTest, OfFilesOfUnknownSize) {
  const std::string dump = quote(HEXLOOM_DUMP_BINARY);
  write("empty", "");
  ASSERT_EQ(
      std::system(("cd " + quote(work_) + " && " + dump + " empty >../dump").c_str()), 0);
  EXPECT_EQ(slurp("dump"),
            "Filename:empty\nDump of empty (0 bytes)\n\n# 0 bytes, CRC-32 00000000\n");
  const std::optional<std::string> version = read_file("/proc/version");
  if (!version || version->empty())
    GTEST_SKIP() << "needs /proc/version, which this system lacks";
  struct stat info {};
  ASSERT_EQ(::stat("/proc/version", &info), 0);
  ASSERT_EQ(info.st_size, 0);
  ASSERT_EQ(
      std::system(
          ("cd " + quote(work_) + " && " + dump + " /proc/version >../dump").c_str()),
      0);
  EXPECT_TRUE(slurp("dump").starts_with("Filename:version\nDump of version\n\n"));
  EXPECT_EQ(run({}, "<../dump").status, 0);
  EXPECT_EQ(read("version"), version);
}

// One rule of names for both programs: hexloom-dump refuses to write a dump
// of a name exactly where hexloom refuses that name from a dump, wherever
// the directories it needs are there.
TEST_F(HexloomDumpTest, RefusesWhatHexloomRefuses) {
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
  write("in.bin", "AB");
  const std::string dump = quote(HEXLOOM_DUMP_BINARY);
  const std::vector<std::string> names = {"plain.bin",
                                          "sub/x",
                                          "./y",
                                          "sub//z",
                                          ".",
                                          "./",
                                          "x/",
                                          "sub/",
                                          "sub/.",
                                          "..",
                                          "../x",
                                          "sub/../x",
                                          "/abs",
                                          "\\abs",
                                          "C:x",
                                          "x\\",
                                          "a\x1b"
                                          "b",
                                          "del\x7f",
                                          "c1\x9b",
                                          "\xc3\xa9t\xc3\xa9",
                                          "x*y",
                                          "x?y",
                                          "x<y",
                                          "x|y",
                                          "x\"y",
                                          "x:y",
                                          "CON",
                                          "aux.",
                                          "a\\.",
                                          ".\\",
                                          "sub\\.",
                                          "sub\\x",
                                          "a\\..\\b",
                                          "\xc2\x9b",
                                          std::string(79, 'n'),
                                          std::string(80, 'n')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const int raw = std::system(("cd " + quote(work_) + " && " + dump + " in.bin " +
                                 quote(name) + " >../made 2>../err")
                                    .c_str());
    const int dump_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    ASSERT_TRUE(dump_status == 0 || dump_status == 1) << dump_status;
    write("dump", "Filename:" + name + "\nx\ny\n41\n");
    const Outcome got = run({});
    EXPECT_EQ(dump_status == 1, got.status == 1) << slurp("err") << got.err;
    if (dump_status == 0) {
      // hexloom makes the file again from hexloom-dump's own dump.
      EXPECT_EQ(run({}, "<../made").status, 0);
      EXPECT_EQ(read(name), "AB");
    }
  }
}

// What text meets on its way (mail, chat, editors, head, a web form), each
// to a hexloom-dump dump of a 1,499-byte text: never "whole", and where the
// report says a command that undoes it, that command, run as printed, gives
// a dump that checks whole, or one that says what is still missing.
TEST_F(HexloomDumpTest, CheckOfDumpsAsTheyArrive) {
  for (const std::string tool : {"tr", "sed", "awk", "head", "od", "fold", "cut", "tail",
                                 "iconv", "gzip", "gunzip", "base64"}) {
    if (!has_tool(tool)) GTEST_SKIP() << "needs " << tool << ", which this machine lacks";
  }
  std::string text;
  for (int i = 0; text.size() < 1499; ++i)
    text += "Line " + std::to_string(i) + " of a licence, as people send it.\n";
  text.resize(1498);
  text += '\n';
  write("BSD", text);
  const std::string long_name(68, 'n');
  write(long_name, text);
  const std::string dump = quote(HEXLOOM_DUMP_BINARY);
  const auto sh = [&](const std::string& command) {
    const int raw = std::system(
        ("cd " + quote(work_) + " && (" + command + ") >../out 2>../err").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  ASSERT_EQ(sh(dump + " BSD >d.dump && cat BSD | " + dump + " - BSD >p.dump && " + dump +
               " " + long_name + " | fold -w 76 >long.dump"),
            0);
  struct Case {
    std::string what;
    std::string make;  // of x.dump
    int status;
    std::string said;  // a line of the report has it
    int fixed = -1;    // the status of the check of fixed.dump, where a command is said
  };
  const std::string u2028 = "awk '{printf \"%s\\342\\200\\250\", $0}' d.dump";
  const std::string digits = "sed '49y/0123456789ABCDEF/123456789ABCDEF0/'";
  const std::vector<Case> cases = {
      {"line ends made CRs alone", "tr '\\n' '\\r' <d.dump", 1, "CRs alone", 0},
      {"line ends made blanks", "tr '\\n' ' ' <d.dump", 1, "their line ends were lost"},
      {"line ends made U+2028", u2028, 1, "U+2028", 0},
      {"cut inside the header", "head -n 1 d.dump", 2, "unconfirmed: 0 bytes"},
      {"a pipe's dump cut short", "head -n 20 p.dump", 2, "it may be cut short"},
      {"last line lost, a digit changed", "head -n 97 d.dump | " + digits, 2,
       "unconfirmed: 1499 bytes"},
      {"CRC-32 retyped, a digit changed", "sed '$s/CRC-32/CRC/' d.dump | " + digits, 1,
       "not whole"},
      {"a blank line after a hand-made header",
       "(printf 'Filename:copy.bin\\n\\n'; od -An -tx1 -v BSD)", 1,
       "a line is missing there", 2},
      {"a long name wrapped", "cat long.dump", 1, "the header's line is wrapped", 0},
      {"od's decimal numbers behind a header",
       "(printf 'Filename:copy.bin\\nmade by od\\n--\\n'; od -An -tu1 -v BSD)", 1,
       "a number of more than two digits"},
      {"quoted in a mail", "sed 's/^/> /' d.dump", 1, "quoted", 0},
      {"numbered by cat -n", "cat -n d.dump", 1, "cat -n", 0},
      {"a byte-order mark", "(printf '\\357\\273\\277'; cat d.dump)", 1,
       "byte-order mark", 0},
      {"UTF-16", "iconv -f UTF-8 -t UTF-16LE d.dump", 1, "UTF-16", 0},
      {"no-break spaces", "awk '{gsub(/ /, \"\\302\\240\"); print}' d.dump", 1, "U+00A0",
       0},
      {"gzip", "gzip -c d.dump", 1, "gzip", 0},
      {"base64", "base64 d.dump", 1, "base64", 0},
      {"the header lost", "tail -n +4 d.dump", 1, "put a header", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(sh(c.make + " >x.dump"), 0) << slurp("err");
    EXPECT_EQ(sh(dump + " --check x.dump"), c.status) << slurp("out");
    const std::string report = slurp("out");
    EXPECT_NE(report.find(c.said), std::string::npos) << report;
    const std::size_t try_at = report.find("try: ");
    if (c.fixed < 0) {
      EXPECT_EQ(try_at, std::string::npos) << report;
      continue;
    }
    ASSERT_NE(try_at, std::string::npos) << report;
    const std::string command =
        report.substr(try_at + 5, report.find('\n', try_at) - try_at - 5);
    ASSERT_EQ(sh(command), 0) << command << ": " << slurp("err");
    EXPECT_EQ(sh(dump + " --check fixed.dump"), c.fixed) << command << "\n"
                                                         << slurp("out");
  }
}

}  // namespace
}  // namespace hexloom
