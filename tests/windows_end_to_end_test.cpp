// Runs the built hexloom.exe on Windows (or under Wine), each case in a fresh
// temporary directory, through the command interpreter as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "test_env.h"

#include <windows.h>

namespace hexloom {
namespace {

namespace fs = std::filesystem;

// The console's lines end in CR LF, the platform's line end.
std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A path from a UTF-8 name, whatever the ANSI code page.
fs::path utf8_path(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

// Read through the path itself, not its ANSI form, which cannot hold every
// name.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::wstring wide(const std::string& utf8) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), size);
  text.pop_back();
  return text;
}

// Runs a command line through the command interpreter, which wants the whole
// line quoted once more; the line is UTF-8, so that it can name any file. 9009 is the interpreter's own "could not start it",
// never a status of ours: Wine on a loaded machine now and then fails to start
// a process, so that is tried again before it counts.
int run_in_interpreter(const std::string& line) {
  int status = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    status = ::_wsystem(wide("\"" + line + "\"").c_str());
    if (status != 9009) break;
  }
  return status;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class WindowsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ =
        make_temp_dir((fs::temp_directory_path() / "hexloom-").string() + info->name());
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ / "work");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name) const { return dir_ / "work" / utf8_path(name); }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "work"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Runs hexloom in the work directory with the file dump as standard input.
  Outcome run(const std::string& args = "") const {
    return run_program(HEXLOOM_BINARY, args + " <dump");
  }

  // Runs hexloom-dump in the work directory.
  Outcome run_dump(const std::string& args) const {
    return run_program(HEXLOOM_DUMP_BINARY, args);
  }

  Outcome run_program(const std::string& program, const std::string& args) const {
    const std::string command = "cd /d \"" + (dir_ / "work").string() + "\" && \"" +
                                program + "\" " + args + " >\"" + (dir_ / "out").string() +
                                "\" 2>\"" + (dir_ / "err").string() + "\"";
    const int status = run_in_interpreter(command);
    return {status, slurp(dir_ / "out"), slurp(dir_ / "err")};
  }

  // A handle that a started program inherits.
  static HANDLE open_inherited(const fs::path& file, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return ::CreateFileW(file.c_str(), access | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  // Runs program with args in the work directory, with these standard
  // handles, which it closes; started here, not through the interpreter,
  // whose redirections cannot make a file both input and output.  A run
  // that ran_away() says has gone on too long is stopped, with status 99.
  DWORD run_with_handles(const std::string& program, const std::string& args, HANDLE in,
                         HANDLE out, HANDLE err,
                         const std::function<bool()>& ran_away) const {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring line = L"\"" + wide(program) + L"\" " + wide(args);
    const std::wstring work = (dir_ / "work").wstring();
    PROCESS_INFORMATION process{};
    // Wine on a loaded machine now and then fails to start a process.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
      started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 work.c_str(), &startup, &process);
      if (!started) ::Sleep(200);
    }
    ::CloseHandle(in);
    if (out != in) ::CloseHandle(out);
    if (err != in && err != out) ::CloseHandle(err);
    if (!started) return 98;
    for (int waited = 0; ::WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT;
         ++waited) {
      if (waited > 600 || ran_away()) ::TerminateProcess(process.hProcess, 99);
    }
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return status;
  }

  fs::path dir_;
};

const std::string kDump =
    "Filename:DATA.BIN\r\nDump of DATA.BIN\r\n\r\n4D 5A 90 00\r\n0A 0D 1A\r\n";
const std::string kBytes("\x4d\x5a\x90\x00\x0a\x0d\x1a", 7);

TEST_F(WindowsEndToEndTest, BytesExactlyAndConsoleLinesInCrLf) {
  write("dump", kDump);
  const Outcome got = run();
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, crlf(std::string(kCreditLine) + "Filename:DATA.BIN\n"));
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(slurp(path("DATA.BIN")), kBytes);
}

// A real binary, dumped as od -An -tx1 -v would, with LF and with CR LF.
TEST_F(WindowsEndToEndTest, RoundTripOfARealBinary) {
  const std::string bytes = slurp(HEXLOOM_BINARY);
  ASSERT_GT(bytes.size(), 1000u);
  for (const std::string eol : {"\n", "\r\n"}) {
    std::string dump = "Filename:copy" + eol + "od -An -tx1 -v" + eol + "--" + eol;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      dump += ' ';
      dump += kDigits[byte >> 4];
      dump += kDigits[byte & 15];
      if (i % 16 == 15 || i + 1 == bytes.size()) dump += eol;
    }
    write("dump", dump);
    fs::remove(path("copy"));
    EXPECT_EQ(run().status, 0);
    EXPECT_TRUE(same_bytes(slurp(path("copy")), bytes));
  }
}

TEST_F(WindowsEndToEndTest, OutputIsTheDumpItself) {
  const std::string dump = "Filename:dump\r\nx\r\ny\r\n41 42\r\n";
  write("dump", dump);
  for (const std::string args : {"", "dump", ".\\dump", "DUMP"}) {
    SCOPED_TRACE(args);
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, crlf("file open error\n"));
    EXPECT_EQ(slurp(path("dump")), dump);
  }
}

// Names from the dump that would escape on Windows create nothing.
TEST_F(WindowsEndToEndTest, RefusedDumpNames) {
  for (const std::string name :
       {"CON",     "nul.txt",     "Aux.tar.gz",  "COM1",   "lpt9.x",      "a:b",
        "C:x",     "\\x",         "/x",          "..\\x",  "sub/../../x", "CONOUT$",
        "conout$", ".\\CONOUT$",  "CONOUT$.txt", "CONIN$", "COM0",        "LPT0.bin",
        "COM\xB9", "lpt\xB2.txt", "aux.",        "sub./x"}) {
    SCOPED_TRACE(name);
    write("dump", "Filename:" + name + "\r\nx\r\ny\r\n41\r\n");
    const Outcome got = run();
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, crlf("file open error\n"));
    EXPECT_EQ(listing(), std::vector<std::string>{"dump"});
  }
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

// Names from the dump go through real directories, and a new or existing
// file in them is written.
TEST_F(WindowsEndToEndTest, DumpNamesThroughDirectories) {
  fs::create_directories(path("sub/deeper"));
  write("sub/deeper/old.bin", "old contents");
  for (const std::string name : {"sub/new.bin", "sub\\deeper\\old.bin", ".\\sub//./x"}) {
    SCOPED_TRACE(name);
    write("dump", "Filename:" + name + "\r\nx\r\ny\r\n41\r\n");
    EXPECT_EQ(run().status, 0);
  }
  EXPECT_EQ(slurp(path("sub/new.bin")), "A");
  EXPECT_EQ(slurp(path("sub/deeper/old.bin")), "A");
  EXPECT_EQ(slurp(path("sub/x")), "A");
}

// A link in a name from the dump, to a file or a directory, is refused;
// the same links named by the argument are followed.
TEST_F(WindowsEndToEndTest, DumpNameFollowsNoLink) {
  write("../victim", "keep");
  fs::create_directories(dir_ / "outside");
  std::error_code error;
  fs::create_symlink("..\\victim", path("file-link"), error);
  fs::create_directory_symlink("..\\outside", path("dir-link"), error);
  if (!fs::is_symlink(path("file-link")) || !fs::is_symlink(path("dir-link"))) {
    // Wine 8 says it made them and makes nothing; it cannot make a junction
    // either.  Its Unix symlinks are tried from a Unix shell instead.
    GTEST_SKIP() << "this system makes no symbolic links here";
  }
  for (const std::string name : {"file-link", "dir-link\\x"}) {
    SCOPED_TRACE(name);
    write("dump", "Filename:" + name + "\r\nx\r\ny\r\n41\r\n");
    const Outcome got = run();
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, crlf("file open error\n"));
  }
  EXPECT_EQ(slurp(dir_ / "victim"), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "outside" / "x"));
  EXPECT_EQ(run("file-link").status, 0);
  EXPECT_EQ(slurp(dir_ / "victim"), "A");
}

// hexloom-dump FILE, then hexloom on its dump, makes FILE again, with the
// platform's CR LF and with --lf, for files of every size, and for standard
// input through a pipe.
TEST_F(WindowsEndToEndTest, HexloomDumpRoundTrips) {
  const auto files = round_trip_files("copy.exe", slurp(HEXLOOM_BINARY));
  // What goes through the pipe comes from cmd's type, which takes text: no
  // control characters, among them the Ctrl-Z that would end it.
  std::string text_bytes = files.back().second;
  for (char& c : text_bytes) c = static_cast<char>(static_cast<unsigned char>(c) | 0x20);
  fs::create_directories(dir_ / "files");
  for (const auto& [name, bytes] : files)
    std::ofstream(dir_ / "files" / name, std::ios::binary) << bytes;
  std::ofstream(dir_ / "files" / "text", std::ios::binary) << text_bytes;
  const auto in_work = [&](const std::string& command) {
    const std::string line = "cd /d \"" + (dir_ / "work").string() + "\" && " + command;
    return run_in_interpreter(line);
  };
  const std::string dump = std::string("\"") + HEXLOOM_DUMP_BINARY + "\" ";
  for (const std::string option : {"", "--lf"}) {
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(option + " " + name);
      ASSERT_EQ(in_work(dump + option + " ..\\files\\" + name + " >dump"), 0);
      EXPECT_EQ(slurp(path("dump")).find("\r\n") != std::string::npos, option.empty());
      EXPECT_EQ(run().status, 0);
      EXPECT_TRUE(same_bytes(slurp(path(name)), bytes));
      fs::remove(path(name));
    }
    SCOPED_TRACE(option + " from a pipe");
    ASSERT_EQ(in_work("type ..\\files\\text | " + dump + option + " - piped.bin >dump"),
              0);
    EXPECT_EQ(run().status, 0);
    EXPECT_TRUE(same_bytes(slurp(path("piped.bin")), text_bytes));
    fs::remove(path("piped.bin"));
  }
}

// One rule of names for both programs, with the names Windows cannot hold:
// hexloom-dump refuses to write a dump of a name exactly where hexloom
// refuses that name from a dump.
TEST_F(WindowsEndToEndTest, HexloomDumpRefusesWhatHexloomRefuses) {
  fs::create_directories(path("sub"));
  write("in.bin", "AB");
  for (const std::string name :
       {"plain.bin", "sub\\x", "sub/y", ".\\z", ".", ".\\", "x\\", "sub/", "sub\\.",
        "x*y", "x?y", "x<y", "x>y", "x|y", "ab:c", "CON", "aux.", "..\\x",
        "\xc3\xa9t\xc3\xa9.bin"}) {
    SCOPED_TRACE(name);
    const Outcome dumped = run_dump("in.bin \"" + name + "\"");
    ASSERT_TRUE(dumped.status == 0 || dumped.status == 1) << dumped.status;
    write("dump", "Filename:" + name + "\r\nx\r\ny\r\n41\r\n");
    const Outcome got = run();
    EXPECT_EQ(dumped.status == 1, got.status == 1) << dumped.err << got.err;
    if (dumped.status == 0) {
      write("dump", dumped.out);
      EXPECT_EQ(run().status, 0);
      EXPECT_EQ(slurp(path(name)), "AB");
    }
  }
}

// Each refusal names the one rule the name breaks; a folder is told as one.
// --help says what a pipe whose reader went away does here.
TEST_F(WindowsEndToEndTest, HexloomDumpSaysWhy) {
  write("in.bin", "AB");
  fs::create_directories(path("sub"));
  const std::string give = "; give another NAME\n";
  struct Case {
    std::string args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"in.bin a:b", "\"a:b\": a dump name cannot start with a drive letter" + give},
      {"in.bin ab:c",
       "\"ab:c\": a dump name cannot hold ':' on Windows, where it names a drive or a "
       "stream" +
           give},
      {"in.bin CON", "\"CON\": a dump name cannot name a device on Windows" + give},
      {"in.bin sub\\nul.txt",
       "\"sub\\nul.txt\": a dump name cannot name a device on Windows" + give},
      {"in.bin x.", "\"x.\": a dump name cannot end a component in a dot on Windows" + give},
      {"in.bin x*y", "\"x*y\": a dump name cannot hold '*' on Windows" + give},
      {"in.bin x^|y", "\"x|y\": a dump name cannot hold '|' on Windows" + give},
      {"in.bin sub\\", "\"sub\\\": a dump name cannot end in a separator or ." + give},
      {".", ".: Is a directory\n"},
      {"sub", "sub: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome got = run_dump(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, crlf("hexloom-dump: " + c.err));
  }
  // A NAME that is standard output's own file: the dump would name itself.
  const HANDLE out = open_inherited(path("self.dump"), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = open_inherited(dir_ / "err", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  ASSERT_NE(err, INVALID_HANDLE_VALUE);
  EXPECT_EQ(run_with_handles(HEXLOOM_DUMP_BINARY, "in.bin self.dump", err, out, err,
                             [] { return false; }),
            1u);
  EXPECT_EQ(slurp(dir_ / "err"),
            crlf("hexloom-dump: \"self.dump\": a dump name cannot be the dump's own "
                 "file; give another NAME\n"));
  EXPECT_EQ(slurp(path("self.dump")), "");

  const Outcome help = run_dump("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("SIGPIPE"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("a pipe whose reader has gone\r\nincluded.\r\n"),
            std::string::npos)
      << help.out;
}

// hexloom-dump's dumps, CR LF and all, check as whole; one cut short does not.
TEST_F(WindowsEndToEndTest, HexloomDumpChecks) {
  write("in.bin", std::string(1000, '\x5a'));
  const Outcome dumped = run_dump("in.bin");
  ASSERT_EQ(dumped.status, 0);
  write("d.dump", dumped.out);
  const Outcome whole = run_dump("--check d.dump");
  EXPECT_EQ(whole.status, 0);
  EXPECT_NE(whole.out.find("d.dump: whole: 1000 bytes, CRC-32 "), std::string::npos)
      << whole.out;
  write("cut.dump", dumped.out.substr(0, dumped.out.size() / 2));
  const Outcome cut = run_dump("--check <cut.dump");
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("standard input: not whole: "), std::string::npos) << cut.out;
}

// hexloom-dump's output appended to the file it reads, or written over it
// from its start, is refused before anything is written.  The run is
// started here, not through the interpreter, so that one that went on
// regardless is stopped before it fills the disk.
TEST_F(WindowsEndToEndTest, HexloomDumpRefusesItsOwnInputAsOutput) {
  const std::string bytes(300000, 'x');
  for (const DWORD access : {DWORD{FILE_APPEND_DATA}, DWORD{GENERIC_WRITE}}) {
    SCOPED_TRACE(access == FILE_APPEND_DATA ? "appended" : "written over");
    write("g.bin", bytes);
    const HANDLE out = open_inherited(path("g.bin"), access, OPEN_EXISTING);
    const HANDLE err = open_inherited(dir_ / "err", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    const DWORD status = run_with_handles(HEXLOOM_DUMP_BINARY, "g.bin", err, out, err, [&] {
      return fs::file_size(path("g.bin")) > 10 * bytes.size();
    });
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(slurp(dir_ / "err"), crlf("hexloom-dump: g.bin: input file is output file\n"));
    EXPECT_TRUE(same_bytes(slurp(path("g.bin")), bytes));
  }
}

// hexloom's standard output that is the dump itself, appended to or written
// over from its start: no console text goes into it, so the dump is left as
// it was, and the output holds exactly its bytes.
TEST_F(WindowsEndToEndTest, ConsoleThatIsTheDumpIsNotWritten) {
  const std::string dump = "Filename:out.bin\r\nx\r\ny\r\n41 42 43\r\n";
  for (const DWORD access : {DWORD{FILE_APPEND_DATA}, DWORD{GENERIC_WRITE}}) {
    for (const std::string args : {"", "arg.bin"}) {
      SCOPED_TRACE((access == FILE_APPEND_DATA ? "appended " : "written over ") + args);
      fs::remove(path("out.bin"));
      fs::remove(path("arg.bin"));
      write("dump", dump);
      const HANDLE in = open_inherited(path("dump"), GENERIC_READ, OPEN_EXISTING);
      const HANDLE out = open_inherited(path("dump"), access, OPEN_EXISTING);
      const HANDLE err = open_inherited(dir_ / "err", GENERIC_WRITE, CREATE_ALWAYS);
      ASSERT_NE(in, INVALID_HANDLE_VALUE);
      ASSERT_NE(out, INVALID_HANDLE_VALUE);
      ASSERT_NE(err, INVALID_HANDLE_VALUE);
      EXPECT_EQ(run_with_handles(HEXLOOM_BINARY, args, in, out, err, [] { return false; }),
                0u);
      EXPECT_EQ(slurp(path("dump")), dump);
      EXPECT_EQ(slurp(path(args.empty() ? "out.bin" : args)), "ABC");
      EXPECT_EQ(slurp(dir_ / "err"), "");
    }
  }
}

// Names in a dump are UTF-8 where they are valid UTF-8, whatever the ANSI
// code page; one that is not is read in the ANSI code page, as older
// Windows builds wrote it.  hexloom-dump takes any name and writes it in
// UTF-8.
TEST_F(WindowsEndToEndTest, NamesInUtf8) {
  for (const std::string name : {"\xc3\xa9t\xc3\xa9.bin", "\xe6\x97\xa5\xe6\x9c\xac.bin",
                                 "\xf0\x9f\x98\x80/x.bin"}) {
    SCOPED_TRACE(name);
    fs::create_directories(path("\xf0\x9f\x98\x80"));
    write("dump", "Filename:" + name + "\r\nx\r\ny\r\n41\r\n");
    EXPECT_EQ(run().status, 0);
    const fs::path made = path(name);
    EXPECT_EQ(slurp(made), "A");

    // hexloom-dump of that file names it in UTF-8, and hexloom makes it again.
    const Outcome dumped = run_dump("\"" + name + "\"");
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    const std::string last = name.substr(name.find_last_of('/') + 1);
    EXPECT_TRUE(dumped.out.starts_with("Filename:" + last + "\r\n")) << dumped.out;
    fs::remove(made);
    write("dump", dumped.out);
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(slurp(path(last)), "A");
  }

  // 0xE9 alone is no UTF-8: the ANSI code page reads it.
  const std::string ansi = "\xe9t\xe9.bin";
  wchar_t expected[MAX_PATH];
  ASSERT_GT(::MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, expected, MAX_PATH), 0);
  write("dump", "Filename:" + ansi + "\r\nx\r\ny\r\n41\r\n");
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(slurp(dir_ / "work" / fs::path(expected)), "A");
}

}  // namespace
}  // namespace hexloom
