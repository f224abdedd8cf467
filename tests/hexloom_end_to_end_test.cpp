// Runs the built hexloom binary, each case in a fresh temporary directory:
// the program itself, and its build with the portable kernels forced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver.h"
#include "end_to_end.h"
#include "platform/platform.h"
#include "test_env.h"

namespace hexloom {
namespace {

using testing::EndToEnd;
using testing::Outcome;
using testing::quote;

const std::string kCredit(kCreditLine);
const std::string kOpenError = "file open error\n";

// The program itself and its build with the portable kernels forced.
class EndToEndTest : public EndToEnd, public ::testing::WithParamInterface<const char*> {
 protected:
  const char* hexloom() const override { return GetParam(); }
};

const std::string kDump =
    "Filename:DATA.BIN\r\nDump of DATA.BIN\r\n\r\n4D 5A 90 00\r\nzz\r\n01 02\r\n";
const std::string kBytes("\x4d\x5a\x90\x00\x01\x02", 6);

TEST_P(EndToEndTest, OutputNameFromHeaderOrArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
  };
  const std::vector<Case> cases = {
      {{}, "DATA.BIN"},
      {{"out.bin"}, "out.bin"},
      {{""}, "DATA.BIN"},
      {{" \t "}, "DATA.BIN"},
      {{"a b"}, "a"},
      {{"x", "y", "z"}, "x"},
      {{std::string(79, 'n')}, std::string(79, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("output " + c.name);
    std::system(("rm -f " + quote(work_) + "/*").c_str());
    write("dump", kDump);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, kCredit + "Filename:" + c.name + "\n");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(read(c.name), kBytes);
    EXPECT_EQ(listing().size(), 2u);  // the dump and the output, nothing else
  }
}

TEST_P(EndToEndTest, RefusedNamesCreateNothing) {
  struct Case {
    std::string what;
    std::string dump;
    std::vector<std::string> args;
    std::string echoed;
  };
  const std::string long_name(80, 'n');
  const std::vector<Case> cases = {
      {"empty text", "", {}, ""},
      {"no header", "filename:DATA.BIN\nx\n41\n", {}, ""},
      {"text ends before the name", "Filename:  \n", {}, ""},
      {"empty argument and no header", "41\n", {""}, ""},
      {"long argument", kDump, {long_name}, long_name.substr(0, 79)},
      {"long header name",
       "Filename:" + long_name + "\nx\ny\n41\n",
       {},
       long_name.substr(0, 79)},
      {"absolute header name",
       "Filename:" + root_ + "/evil\nx\ny\n41\n",
       {},
       root_ + "/evil"},
      {"backslash header name", "Filename:\\evil\nx\ny\n41\n", {}, "\\evil"},
      {"drive header name", "Filename:C:evil\nx\ny\n41\n", {}, "C:evil"},
      {"parent in header name", "Filename:./../evil\nx\ny\n41\n", {}, "./../evil"},
      {"NUL in header name",
       std::string("Filename:ev\0il\nx\ny\n41\n", 23),
       {},
       std::string("ev\0il", 5)},
      {"missing directory", kDump, {"no/such/dir"}, "no/such/dir"},
      {"directory as output", kDump, {"."}, "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("dump", c.dump);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, kCredit + "Filename:" + c.echoed + "\n");
    EXPECT_EQ(got.err, kOpenError);
    EXPECT_EQ(listing(), std::vector<std::string>{"dump"});
  }
  struct stat info {};
  EXPECT_NE(::stat((root_ + "/evil").c_str(), &info), 0);
}

// A name from the dump follows no symlink, in any component; a name given
// as the argument is the user's own and follows them.
TEST_P(EndToEndTest, DumpNameFollowsNoSymlink) {
  ASSERT_EQ(::mkdir((root_ + "/outside").c_str(), 0755), 0);
  write("../victim", "keep");
  ASSERT_EQ(::symlink("../outside", path("link").c_str()), 0);
  ASSERT_EQ(::symlink("../victim", path("out.bin").c_str()), 0);
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("../sub", path("sub/back").c_str()), 0);
  for (const std::string name : {"link/x", "out.bin", "./link/x", "sub/back/x", "link"}) {
    SCOPED_TRACE(name);
    write("dump", "Filename:" + name + "\nx\ny\n41\n");
    const Outcome got = run({});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, kOpenError);
  }
  EXPECT_EQ(slurp("victim"), "keep");
  EXPECT_NE(::access((root_ + "/outside/x").c_str(), F_OK), 0);
  EXPECT_NE(::access(path("sub/x").c_str(), F_OK), 0);

  // Real directories are fine, and so are links named by the argument.
  write("dump", "Filename:sub//x\nx\ny\n41\n");
  EXPECT_EQ(run({}).status, 0);
  EXPECT_EQ(read("sub/x"), "A");
  EXPECT_EQ(run({"link/x"}).status, 0);
  EXPECT_EQ(slurp("outside/x"), "A");
  EXPECT_EQ(run({"out.bin"}).status, 0);
  EXPECT_EQ(slurp("victim"), "A");
}

TEST_P(EndToEndTest, ArgumentNameIsUsedAsGiven) {
  write("dump", kDump);
  const Outcome got = run({"../above.bin"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(slurp("above.bin"), kBytes);
}

TEST_P(EndToEndTest, ExistingFileIsTruncatedInPlace) {
  write("dump", kDump);
  write("DATA.BIN", std::string(10000, 'x'));
  ASSERT_EQ(::link(path("DATA.BIN").c_str(), path("alias").c_str()), 0);
  const Outcome got = run({});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(read("DATA.BIN"), kBytes);
  EXPECT_EQ(read("alias"), kBytes);
}

TEST_P(EndToEndTest, NewFileGetsTheUmaskPermissions) {
  write("dump", kDump);
  ASSERT_EQ(run({}, "<dump", "umask 027 && ").status, 0);
  struct stat info {};
  ASSERT_EQ(::stat(path("DATA.BIN").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_P(EndToEndTest, DumpEndingAfterHeaderGivesEmptyFile) {
  for (const std::string dump :
       {"Filename:E.BIN", "Filename:E.BIN\n", "Filename:E.BIN\nx\n"}) {
    write("dump", dump);
    write("E.BIN", "old");
    const Outcome got = run({});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(read("E.BIN"), "");
  }
}

TEST_P(EndToEndTest, OutputIsTheDumpItself) {
  const std::string dump = "Filename:dump\nx\ny\n41 42\n";
  write("dump", dump);
  ASSERT_EQ(::link(path("dump").c_str(), path("same").c_str()), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"dump"}, {"./same"}, {"/dev/stdin"}}) {
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, kOpenError);
    EXPECT_EQ(read("dump"), dump);
  }
}

// Standard output (or standard error) that is the dump itself, appended to
// or written over from its start: no console text goes into it, so the dump
// is left as it was and nothing of it is lost or read twice; the output
// file holds exactly the dump's bytes.  Short dumps are read, long ones
// mapped in windows.
TEST_P(EndToEndTest, ConsoleThatIsTheDumpIsNotWritten) {
  std::string lines;
  std::string bytes;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (unsigned i = 0; lines.size() < 3 * FdSource::kWindow; ++i) {
    const unsigned value = (i * 7) & 0xFF;
    lines += kDigits[value >> 4];
    lines += kDigits[value & 15];
    lines += i % 16 == 15 ? '\n' : ' ';
    bytes += static_cast<char>(value);
  }
  const std::size_t short_size = 10 * 48;
  struct Case {
    std::vector<std::string> args;
    std::string redirection;
    int status;
    std::string output;  // the file made, or none
  };
  const std::vector<Case> cases = {
      {{}, ">>dump 2>../err", 0, "out.bin"},
      {{"arg.bin"}, ">>dump 2>../err", 0, "arg.bin"},
      {{}, "1<>dump 2>../err", 0, "out.bin"},
      {{"arg.bin"}, "1<>dump 2>../err", 0, "arg.bin"},
      {{"no/such/dir"}, ">>dump 2>&1", 1, ""},
      {{"no/such/dir"}, ">../out 2<>dump", 1, ""},
  };
  for (const std::size_t size : {short_size, lines.size()}) {
    const std::string dump = "Filename:out.bin\nx\ny\n" + lines.substr(0, size);
    const std::string expected = bytes.substr(0, size / 3);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(size) + ' ' + c.redirection + ' ' +
                   (c.args.empty() ? std::string() : c.args[0]));
      std::system(("rm -f " + quote(work_) + "/*").c_str());
      write("dump", dump);
      std::string command = "cd " + quote(work_) + " && " + quote(hexloom());
      for (const std::string& arg : c.args) command.append(" ").append(quote(arg));
      command.append(" <dump ").append(c.redirection);
      const int raw = std::system(command.c_str());
      EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
      EXPECT_TRUE(same_bytes(read("dump"), dump));
      if (!c.output.empty()) {
        EXPECT_TRUE(same_bytes(read(c.output), expected));
      }
    }
  }
}

TEST_P(EndToEndTest, WriteFailureIsStatus255) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no /dev/full";
  write("dump", kDump);
  const Outcome got = run({"/dev/full"});
  EXPECT_EQ(got.status, 255);
  EXPECT_EQ(got.out, kCredit + "Filename:/dev/full\n");
  EXPECT_EQ(got.err, "");
}

TEST_P(EndToEndTest, ReadFailureIsStatus255) {
  const Outcome got = run({"out.bin"}, "<.");
  EXPECT_EQ(got.status, 255);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(read("out.bin"), "");

  // Without an argument there is no name at all.
  EXPECT_EQ(run({}, "<.").status, 1);
}

// A console that cannot be written to changes neither the file nor the
// status; it must not take the output's place either.
TEST_P(EndToEndTest, ConsoleFailuresChangeNothing) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);  // nobody reads: every write to it fails
  write("dump", kDump);
  EXPECT_EQ(spawn({}, "dump", pipe_fds[1]), 0);
  ::close(pipe_fds[1]);
  EXPECT_EQ(read("DATA.BIN"), kBytes);

  std::system(("rm -f " + quote(path("DATA.BIN"))).c_str());
  EXPECT_EQ(spawn({}, "dump", -1), 0);  // standard output closed
  EXPECT_EQ(read("DATA.BIN"), kBytes);
}

// A closed standard input is a failed read of an empty dump; the output,
// never given descriptor 0, is created and left empty.
TEST_P(EndToEndTest, ClosedStandardInputIsAFailedRead) {
  const int out = ::open((root_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  EXPECT_EQ(spawn({"new.bin"}, "", out), 255);
  ::close(out);
  EXPECT_EQ(slurp("out"), kCredit + "Filename:new.bin\n");
  EXPECT_EQ(read("new.bin"), "");
}

// A dump file cut short while it is read, mapped or not, is a failed read:
// the line the cut falls in is dropped.  The output is a FIFO, so that the
// run waits, part way through the dump, until the test has made the cut.
TEST_P(EndToEndTest, DumpCutShortWhileReadIsAFailedRead) {
  std::string lines;
  std::string bytes;
  for (unsigned line = 0; lines.size() < FdSource::kWindow / 2; ++line) {
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned value = (line * 16 + i) & 0xFF;
      static constexpr char kDigits[] = "0123456789ABCDEF";
      lines += kDigits[value >> 4];
      lines += kDigits[value & 15];
      lines += i < 15 ? ' ' : '\n';
      bytes += static_cast<char>(value);
    }
  }
  const std::string header = "Filename:x\nx\ny\n";
  // Under a window, so read; and longer than one, so mapped, then read.
  for (const std::size_t size : {lines.size(), 3 * lines.size()}) {
    SCOPED_TRACE(size);
    const std::string text = lines + lines + lines;
    write("dump", header + text.substr(0, size));
    std::system(("rm -f " + quote(path("fifo"))).c_str());
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    const pid_t pid = start(quote(hexloom()) + " fifo", "dump", -1);
    ASSERT_GT(pid, 0);
    const int fifo = ::open(path("fifo").c_str(), O_RDONLY);
    ASSERT_GE(fifo, 0);
    char first = 0;
    ASSERT_EQ(::read(fifo, &first, 1), 1);
    // Far past what was read before the first block of bytes, part way
    // into a line.
    const std::size_t cut = size - 1000 - 20;
    ASSERT_EQ(::truncate(path("dump").c_str(), static_cast<off_t>(header.size() + cut)),
              0);
    std::string got(1, first);
    char buffer[65536];
    for (ssize_t n; (n = ::read(fifo, buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    ::close(fifo);
    EXPECT_EQ(wait_for(pid), 255);
    const std::size_t whole_lines = cut / 48;
    EXPECT_TRUE(same_bytes(got, (bytes + bytes + bytes).substr(0, 16 * whole_lines)));
  }
}

// A dump in a file that reports size 0 though it holds text (/proc, /sys,
// some FUSE files) is read to its end, as cat reads it.
TEST_P(EndToEndTest, FileThatReportsSizeZeroIsReadToItsEnd) {
  int pipe_end = -1;
  const pid_t holder = hold_in_proc("Filename:p.bin\nx\ny\n41 42 43\n", pipe_end);
  if (holder < 0) GTEST_SKIP() << "needs /proc/PID/cmdline, which this system lacks";
  const std::string cmdline = "/proc/" + std::to_string(holder) + "/cmdline";
  struct stat info {};
  ASSERT_EQ(::stat(cmdline.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  const Outcome got = run({}, "<" + cmdline);
  std::system((quote(HEXLOOM_DUMP_BINARY) + " --check <" + cmdline + " >" +
               quote(root_ + "/checked"))
                  .c_str());
  stop_holding(holder, pipe_end);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, kCredit + "Filename:p.bin\n");
  EXPECT_EQ(read("p.bin"), "ABC");
  EXPECT_NE(slurp("checked").find(" 3 bytes, CRC-32 A3830348"), std::string::npos)
      << slurp("checked");
}

// Status 1 never leaves a file behind: with standard input closed and no
// descriptor above 2 to be had, the file just created is refused and removed.
TEST_P(EndToEndTest, RefusedOutputIsRemovedAgain) {
  if (HEXLOOM_EMULATED || HEXLOOM_SANITIZED) {
    GTEST_SKIP()
        << "the emulator or the sanitizers' runtime needs descriptors of its own";
  }
  if (!has_tool("bash")) GTEST_SKIP() << "needs bash, which this machine lacks";
  const std::string three_descriptors =
      "bash -c 'exec 0<&-; ulimit -n 3; exec \"$0\" \"$@\"' ";
  const Outcome got = run({"new.bin"}, "", three_descriptors);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, kOpenError);
  EXPECT_EQ(listing(), std::vector<std::string>{});

  // A dangling link creates its target, which the name does not name.
  ASSERT_EQ(::symlink("target.bin", path("link.bin").c_str()), 0);
  const Outcome linked = run({"link.bin"}, "", three_descriptors);
  EXPECT_EQ(linked.status, 1);
  EXPECT_EQ(linked.err, kOpenError);
  EXPECT_EQ(listing(), std::vector<std::string>{"link.bin"});
}

// A file-size limit makes the write fail, not the process die: the file
// holds the bytes up to the limit, and the status is 255.
TEST_P(EndToEndTest, FileSizeLimitIsAFailedWrite) {
  std::string dump = "Filename:big.bin\nx\ny\n";
  std::string bytes;
  for (int i = 0; i < 2000; ++i) {
    dump += "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n";
    for (int j = 0; j < 16; ++j) bytes += static_cast<char>(j * 0x11);
  }
  bytes.resize(32000);
  write("dump", dump);
  // ulimit -f counts blocks of 512 bytes.
  for (const int blocks : {0, 10}) {
    SCOPED_TRACE(blocks);
    const Outcome got = run({}, "<dump", "ulimit -f " + std::to_string(blocks) + " && ");
    EXPECT_EQ(got.status, 255);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(read("big.bin"), bytes.substr(0, 512 * static_cast<std::size_t>(blocks)));
  }
}

// An output FIFO whose reader goes away is a failed write, not a death.
TEST_P(EndToEndTest, OutputPipeWhoseReaderLeftIsAFailedWrite) {
  std::string dump = "Filename:x\nx\ny\n";
  for (int i = 0; i < 20000; ++i)
    dump += "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n";
  write("dump", dump);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  const Outcome got = run({"fifo"}, "<dump", "(head -c 1 fifo >/dev/null &) && ");
  EXPECT_EQ(got.status, 255);
  EXPECT_EQ(got.err, "");
}

// On a terminal the echo line shows control characters of the name as '?';
// elsewhere it shows the bytes.  The file has the real name either way.
TEST_P(EndToEndTest, EchoLineKeepsControlCharactersOffTheTerminal) {
  // 0x9B alone is the 8-bit CSI; in é it is part of a UTF-8 character, and
  // U+009B and U+0085 are C1 controls in UTF-8.
  const std::string name = "red\x1b[31m\x7f\x9b\xc3\xa9\xc2\x9b\xc2\x85";
  write("dump", "Filename:" + name + "\nx\ny\n41\n");
  const Outcome piped = run({});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, kCredit + "Filename:" + name + "\n");
  EXPECT_EQ(read(name), "A");

  std::system(("rm -f " + quote(path(name))).c_str());
  if (!has_tool("script")) GTEST_SKIP() << "needs script, which this machine lacks";
  // script gives the program a terminal; its own lines end in CR LF.
  const std::string inner = quote(hexloom()) + " <dump";
  ASSERT_EQ(std::system(("cd " + quote(work_) + " && script -qec " + quote(inner) +
                         " /dev/null </dev/null >" + quote(root_ + "/tty"))
                            .c_str()),
            0);
  const std::string on_terminal = slurp("tty");
  EXPECT_NE(on_terminal.find("Filename:red?[31m??\xc3\xa9??\r\n"), std::string::npos)
      << on_terminal;
  EXPECT_EQ(read(name), "A");

  // hexloom-dump's header on a terminal shows the name as the echo does;
  // elsewhere the dump holds it as it is.
  const std::string dumped =
      quote(HEXLOOM_DUMP_BINARY) + " " + quote(name) + " " + quote(name + "2");
  ASSERT_EQ(std::system(("cd " + quote(work_) + " && script -qec " + quote(dumped) +
                         " /dev/null </dev/null >" + quote(root_ + "/tty"))
                            .c_str()),
            0);
  EXPECT_TRUE(slurp("tty").starts_with("Filename:red?[31m??\xc3\xa9??" "2\r\n"))
      << slurp("tty");
  ASSERT_EQ(std::system(("cd " + quote(work_) + " && " + dumped + " >../dump").c_str()),
            0);
  EXPECT_TRUE(slurp("dump").starts_with("Filename:" + name + "2\n"));
}

TEST_P(EndToEndTest, RoundTripOfARealBinary) {
  // The program's own executable is real data with every byte value in it.
  // Repeated, it spans several of the windows a file is mapped in, and it
  // must come out the same from a file as from a pipe.
  const std::string dumped = root_ + "/od";
  ASSERT_EQ(std::system(
                ("od -An -tx1 -v " + quote(HEXLOOM_SAMPLE_BINARY) + " >" + quote(dumped))
                    .c_str()),
            0);
  std::vector<std::string> lines;
  std::ifstream in(dumped);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string bytes = read_file(HEXLOOM_SAMPLE_BINARY).value_or("");
  ASSERT_GT(bytes.size(), 1000u);
  const std::size_t copies = 1 + 3 * FdSource::kWindow / (3 * bytes.size());
  std::string lf = "Filename:copy\nod -An -tx1 -v\n\n";
  std::string crlf = "Filename:copy\r\nod -An -tx1 -v\r\n\r\n";
  std::string expected;
  for (std::size_t copy = 0; copy < copies; ++copy) {
    for (const std::string& line : lines) {
      lf += line + "\n";
      crlf += line + "\r\n";
    }
    expected += bytes;
  }
  ASSERT_GT(lf.size(), 3 * FdSource::kWindow);
  for (const std::string& dump : {lf, crlf}) {
    write("dump", dump);
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(piped ? "from a pipe" : "from a file");
      std::system(("rm -f " + quote(path("copy"))).c_str());
      EXPECT_EQ(piped ? run({}, "", "cat dump | ").status : run({}).status, 0);
      EXPECT_TRUE(same_bytes(read("copy"), expected));
    }
  }
}

// The dump forms that the README says convert as they are, each made by its
// tool from a real binary, with a header put before it.
TEST_P(EndToEndTest, ToolFormsConvertAsTheyAre) {
  const std::string bytes = read_file(HEXLOOM_SAMPLE_BINARY).value_or("");
  ASSERT_GT(bytes.size(), 1000u);
  for (const std::string command :
       {"od -An -tx1 -v", "xxd -p -c1", "hexdump -v -e '16/1 \"%02X \" \"\\n\"'"}) {
    SCOPED_TRACE(command);
    const std::string tool = command.substr(0, command.find(' '));
    if (!has_tool(tool)) {
      std::cout << "[  SKIPPED ] " << command << ": needs " << tool
                << ", which this machine lacks\n";
      continue;
    }
    const std::string make = "cd " + quote(work_) +
                             " && (printf 'Filename:copy\\nmade by a tool\\n--\\n'; " +
                             command + " " + quote(HEXLOOM_SAMPLE_BINARY) + ") >dump";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::system(("rm -f " + quote(path("copy"))).c_str());
    EXPECT_EQ(run({}).status, 0);
    EXPECT_TRUE(same_bytes(read("copy"), bytes));
  }
}

// The header rules and examples that the README gives, each as it says.
TEST_P(EndToEndTest, ReadmeExamples) {
  struct Case {
    std::string what;
    std::string dump;
    std::string output;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a name ends at white space; the rest of the line is thrown away",
       "Filename:my file.bin\nthrown\n41\n", "my", "A"},
      {"blank lines after the header are taken in",
       "Filename:c.bin\n\nfirst\nsecond\n41\n", "c.bin", "A"},
      {"the second line after the header may be blank", "Filename:h.bin\nDump\n\n41\n",
       "h.bin", "A"},
      {"an empty name takes the next line's first word", "Filename:\nn.bin\nx\ny\n41\n",
       "n.bin", "A"},
      {"a run too long for a number", "Filename:r.bin\nx\ny\nFFFFFFFFFFFFFFFFFFFF\n",
       "r.bin", "\xFF\xFF\xFF"},
      {"the digit that overflows ends the number",
       "Filename:s.bin\nx\ny\n123456789A 42\n", "s.bin", "\xFF\x0A\x42"},
      {"a sign, and numbers run together after it", "Filename:t.bin\nx\ny\n-1 41-42\n",
       "t.bin", "\xFF\x41\xBE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("dump", c.dump);
    EXPECT_EQ(run({}).status, 0);
    EXPECT_EQ(read(c.output), c.bytes);
  }

  // The sharp edge beside the usage line: without the <, the argument names
  // the output, and a standard input at its end empties it.
  write("mine.dump", kDump);
  EXPECT_EQ(run({"mine.dump"}, "</dev/null").status, 0);
  EXPECT_EQ(read("mine.dump"), "");

  // The round-trip check, as written.
  write("photo.jpg", kBytes);
  EXPECT_EQ(std::system(("cd " + quote(work_) + " && " + quote(HEXLOOM_DUMP_BINARY) +
                         " photo.jpg >photo.dump && mkdir copy && (cd copy && " +
                         quote(hexloom()) + " <../photo.dump >/dev/null) && cmp photo.jpg " +
                         "copy/photo.jpg")
                            .c_str()),
            0);

  // The od recipe, under another name than the file's.
  if (!has_tool("od")) GTEST_SKIP() << "needs od, which this machine lacks";
  write("data.bin", kBytes);
  ASSERT_EQ(std::system(("cd " + quote(work_) +
                         " && (printf 'Filename:copy.bin\\nmade by od\\n--\\n'; od -An "
                         "-tx1 -v data.bin) >data.dump")
                            .c_str()),
            0);
  EXPECT_EQ(run({}, "<data.dump").status, 0);
  EXPECT_EQ(read("copy.bin"), kBytes);
  EXPECT_EQ(read("data.bin"), kBytes);
}

// Each fixture NAME.dump, and the shipped example, names in its header the
// file whose bytes it must give.
TEST_P(EndToEndTest, FixturesAndShippedExample) {
  const std::string fixtures = HEXLOOM_FIXTURES;
  const std::string examples = HEXLOOM_EXAMPLES;
  struct Case {
    std::string dump;
    std::string expected;
    std::string output;
  };
  for (const Case& c :
       {Case{fixtures + "/canonical-crlf.dump", fixtures + "/canonical-crlf.bin",
             "canonical-crlf.bin"},
        Case{fixtures + "/syntax.dump", fixtures + "/syntax.bin", "syntax.bin"},
        Case{examples + "/hello.dump", examples + "/hello.txt", "hello.txt"}}) {
    SCOPED_TRACE(c.dump);
    std::string input = "<";
    input += quote(c.dump);
    const Outcome got = run({}, input);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    const std::optional<std::string> expected = read_file(c.expected);
    ASSERT_TRUE(expected && !expected->empty());
    EXPECT_TRUE(same_bytes(read(c.output), *expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Binaries, EndToEndTest,
                         ::testing::Values(HEXLOOM_BINARY, HEXLOOM_PORTABLE_BINARY),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? "best" : "portable";
                         });

}  // namespace
}  // namespace hexloom
