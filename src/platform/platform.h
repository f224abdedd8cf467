// The operating system's services, kept in one place: reading a descriptor,
// creating the output file and writing it.  platform_posix.cpp implements
// them for POSIX systems, platform_win32.cpp for Windows; the CPU's features
// are cpu/cpu_features.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/byte_io.h"

namespace hexloom {

// Whether the system takes device names such as CON in any directory.
#ifdef _WIN32
inline constexpr bool kWindowsNames = true;
#else
inline constexpr bool kWindowsNames = false;
#endif

// Whether text files end their lines in CR LF.
inline constexpr bool kCrLfLineEnds = kWindowsNames;

// The descriptor of standard input (the C runtime's, on Windows).
inline constexpr int kStandardInput = 0;

// Opens a file for reading, in binary; returns its descriptor, or -1 (a
// directory included) with last_error_text() telling why.  Never descriptor
// 0, 1 or 2, so that a closed standard stream does not become the input.
// On Windows the name is UTF-8 (or, where it is not valid UTF-8, in the
// ANSI code page).
int open_for_reading(const char* name);

#ifdef _WIN32
// A wide string, a command-line argument, in UTF-8; an unpaired surrogate
// becomes U+FFFD.
std::string utf8_from_wide(const wchar_t* text);
#endif
// Closes what open_for_reading() opened.
void close_descriptor(int fd);
// What the last failed call of the system said, as text.
std::string last_error_text();

// Standard output, written in binary with no line-end translation; every
// write retried until all of it is written.
class StandardOutput : public ByteSink {
 public:
  bool write(const char* data, std::size_t size) override;
};

// How far a regular file is read: to wherever its end is when reading gets
// there, or only as far as it reached when it was opened, so that what is
// appended meanwhile (by the reader's own console, say) is never read.  On
// POSIX systems a regular file that reports size 0 is read to its end: its
// size says nothing (/proc, /sys).
enum class Reach { to_its_end, to_its_first_size };

// Reads a file descriptor, retrying interrupted reads.  On POSIX systems a
// regular file is lent in place instead, a mapped window at a time, which
// spares the kernel's copy; the part of it too short for a window is read.  A regular
// file cut short while it is lent or read, before the size it had when it
// was opened, reads as a failure, not as a crash or an early end.
class FdSource : public ByteSource {
 public:
  static constexpr std::size_t kWindow = 2 * 1024 * 1024;
  // What each lend() hands out: small enough to stay in cache while it is used.
  static constexpr std::size_t kPiece = 128 * 1024;
  static_assert(kWindow % kPiece == 0);

  explicit FdSource(int fd, Reach reach = Reach::to_its_end);
  FdSource(const FdSource&) = delete;
  FdSource& operator=(const FdSource&) = delete;
  // Leaves the file offset after the text lent, as reading would.
  ~FdSource() override;

  long read(char* buffer, std::size_t size) override;
  long lend(const char*& data) override;

  // What a regular file holds from where reading starts, or -1 for anything
  // else; asked before the first read or lend.
  long long bytes_ahead() const { return regular_ ? size_ - offset_ : -1; }

 private:
  void unmap();
  // Stops mapping; reading goes on from where the windows ended.
  long stop_lending();

  int fd_;
  bool stops_at_size_;
  // The rest serves POSIX mapping, but for these three.
  bool regular_ = false;
  bool mappable_ = false;
  long long offset_ = 0;  // in the file, of what the next window or read takes
  long long size_ = 0;    // of the file when it was opened
  void* map_ = nullptr;
  std::size_t map_size_ = 0;
  const char* lent_ = nullptr;  // the rest of the window, not yet lent
  const char* lent_end_ = nullptr;
};

// What a write to a pipe that nobody reads does to the program.
enum class BrokenPipe { fails_the_write, ends_the_process };

// Readies the process: a write past a file-size limit fails with an error
// instead of killing the program, and so does a write to a pipe that nobody
// reads, unless pipe says that the signal ends it (its default).
void prepare_process(BrokenPipe pipe);

// Whether fd reads a regular file that standard output (or standard
// error) writes: the same file, or on Windows, where identity cannot be
// had, one of that stream's size that is not empty, which may be the same.
bool may_be_standard_output(int fd);
bool may_be_standard_error(int fd);

// Whether name, as opened from the current directory, is the regular file
// that standard output writes.  Where identity cannot be had, it is not.
bool names_standard_output(const char* name);

// Whether standard output is a terminal.
bool stdout_is_terminal();

class OutputFile : public ByteSink {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  // Creates name (mode 0666 less the umask) or truncates it in place.  Refuses,
  // before anything is truncated, a regular file that input_fd is reading,
  // and, unless follow_links, a name with a symlink in any component (the
  // name must then be relative).  Never takes descriptor 0, 1 or 2, so that
  // a closed standard stream does not become the output.  Returns false if
  // the file was not opened; a file it created is then removed again.
  bool open(const char* name, int input_fd, bool follow_links);
  bool write(const char* data, std::size_t size) override;
  // Returns false if the close failed.
  bool close();

 private:
  // The descriptor, or on Windows the HANDLE; -1 when closed.
  std::intptr_t file_ = -1;
};

}  // namespace hexloom
