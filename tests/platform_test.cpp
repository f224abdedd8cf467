#include "platform/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "read/dump_reader.h"
#include "dump_gen.h"
#include "memory_source.h"
#include "test_env.h"

namespace hexloom {
namespace {

// A file in a fresh temporary directory, removed with it.
class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    dir_ = make_temp_dir("hexloom-platform");
    path_ = dir_ + "/input";
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  ~TempFile() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  gen::Random random(12345);
  for (char& c : text) c = static_cast<char>(random.next() >> 56);
  return text;
}

// Everything the source hands out, lent or read, in order.
std::string drain(FdSource& source) {
  std::string got;
  const char* data = nullptr;
  long n = 0;
  while ((n = source.lend(data)) > 0) got.append(data, static_cast<std::size_t>(n));
  EXPECT_EQ(n, ByteSource::kCannotLend);
  char buffer[10000];
  while ((n = source.read(buffer, sizeof buffer)) > 0)
    got.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(n, 0);
  return got;
}

// Files too short for a window, just long enough for one, and of several
// windows, read from the start and from part way into a page.
TEST(FdSourceTest, HandsOutExactlyTheRestOfTheFile) {
  constexpr std::size_t kWindow = FdSource::kWindow;
  for (std::size_t size :
       {std::size_t{0}, std::size_t{100}, kWindow,
        kWindow + ByteSource::kLendSlack + 8192, 3 * kWindow + 12345}) {
    const std::string text = pattern(size);
    const TempFile file(text);
    for (std::size_t start : {std::size_t{0}, std::size_t{1000}}) {
      if (start > size) continue;
      const int fd = ::open(file.path().c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::lseek(fd, static_cast<off_t>(start), SEEK_SET),
                static_cast<off_t>(start));
      {
        FdSource source(fd);
        ASSERT_EQ(drain(source), text.substr(start))
            << "size " << size << " from " << start;
      }
      EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(size));
      ::close(fd);
    }
  }
}

// What is appended after the source is made is read to its end, or not at
// all when reading stops at the first size: read, and lent in windows.
TEST(FdSourceTest, GrowthIsReadOnlyWhenAsked) {
  for (const std::size_t size : {std::size_t{100}, 3 * FdSource::kWindow + 12345}) {
    const std::string text = pattern(size);
    const std::string more = "appended meanwhile\n";
    for (const Reach reach : {Reach::to_its_end, Reach::to_its_first_size}) {
      SCOPED_TRACE(std::to_string(size) +
                   (reach == Reach::to_its_end ? " to its end" : " to its first size"));
      const TempFile file(text);
      const int fd = ::open(file.path().c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      {
        FdSource source(fd, reach);
        const int append = ::open(file.path().c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(append, 0);
        ASSERT_EQ(::write(append, more.data(), more.size()),
                  static_cast<ssize_t>(more.size()));
        ::close(append);
        EXPECT_TRUE(same_bytes(drain(source),
                               reach == Reach::to_its_end ? text + more : text));
      }
      ::close(fd);
    }
  }
}

// A file opened while a standard stream is closed does not take its place.
TEST(OpenForReadingTest, NeverTakesAStandardDescriptor) {
  const TempFile file("x");
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDIN_FILENO);
  const int fd = open_for_reading(file.path().c_str());
  ASSERT_EQ(::dup2(saved, STDIN_FILENO), STDIN_FILENO);
  ::close(saved);
  EXPECT_GT(fd, STDERR_FILENO);
  char c = 0;
  EXPECT_EQ(::read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'x');
  close_descriptor(fd);
}

TEST(FdSourceTest, PipeIsRead) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "hex\n", 4), 4);
  ::close(fds[1]);
  FdSource source(fds[0]);
  EXPECT_EQ(drain(source), "hex\n");
  ::close(fds[0]);
}

// Truncates the input the first time anything is written, while the first
// window is still being converted.
class CuttingSink : public testing::StringSink {
 public:
  CuttingSink(const std::string& path, off_t size) : path_(path), size_(size) {}
  bool write(const char* data, std::size_t size) override {
    if (writes == 0) {
      EXPECT_EQ(::truncate(path_.c_str(), size_), 0);
    }
    return StringSink::write(data, size);
  }

 private:
  std::string path_;
  off_t size_;
};

// A file cut short under a mapped window: no crash, the lines that ended
// before the cut are converted, and the run reports a failed read.
TEST(FdSourceTest, FileCutShortWhileMappedFailsTheRead) {
#if defined(__i386__) || defined(__s390x__)
  if (HEXLOOM_EMULATED) {
    GTEST_SKIP()
        << "qemu-user does not deliver this SIGBUS as the hardware does: on s390x "
           "the fault address is garbled, on i686 the fault repeats";
  }
#endif
  const std::string text =
      gen::generate(gen::Shape::canonical_crlf, 5, 3 * FdSource::kWindow);
  const TempFile file(text);
  // Part way into a line, and into a page, well past the first write.
  const std::size_t cut = FdSource::kWindow / 2 + 1001;
  const std::size_t kept = text.rfind('\n', cut - 1) + 1;

  testing::MemorySource memory(text.substr(0, kept));
  testing::StringSink expected;
  read_data_lines(memory, expected);

  const int fd = ::open(file.path().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  FdSource source(fd);
  CuttingSink sink(file.path(), static_cast<off_t>(cut));
  const ReadResult result = read_data_lines(source, sink);
  ::close(fd);
  EXPECT_TRUE(result.read_failed);
  EXPECT_FALSE(result.write_failed);
  EXPECT_EQ(sink.bytes, expected.bytes);
}

}  // namespace
}  // namespace hexloom
