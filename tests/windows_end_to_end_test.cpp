// Runs the built hexloom.exe on Windows (or under Wine), each case in a fresh
// temporary directory, through the command interpreter as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "test_env.h"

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

std::string slurp(const fs::path& path) { return read_file(path.string()).value_or(""); }

// Runs a command line through the command interpreter, which wants the whole
// line quoted once more. 9009 is the interpreter's own "could not start it",
// never a status of ours: Wine on a loaded machine now and then fails to start
// a process, so that is tried again before it counts.
int run_in_interpreter(const std::string& line) {
  int status = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    status = std::system(("\"" + line + "\"").c_str());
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

  fs::path path(const std::string& name) const { return dir_ / "work" / name; }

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
    const std::string command = "cd /d \"" + (dir_ / "work").string() + "\" && \"" +
                                HEXLOOM_BINARY + "\" " + args + " <dump >\"" +
                                (dir_ / "out").string() + "\" 2>\"" +
                                (dir_ / "err").string() + "\"";
    const int status = run_in_interpreter(command);
    return {status, slurp(dir_ / "out"), slurp(dir_ / "err")};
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

}  // namespace
}  // namespace hexloom
