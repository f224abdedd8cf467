/*
 * Wraps POSIX descriptors, retrying interrupted reads and writes; an OutputFile owns its
 * descriptor from a successful open() until close() or destruction.
 */
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hexloom {

long FdSource::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::open(const char* name, int input_fd) {
  // No O_TRUNC yet: the dump itself must be recognised before it is harmed.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  struct stat out {};
  struct stat in {};
  if (::fstat(fd, &out) != 0) {
    ::close(fd);
    return false;
  }
  if (S_ISREG(out.st_mode)) {
    // Device and inode together identify a file, so a hard link or another path to the input is
    // caught too.
    if (::fstat(input_fd, &in) == 0 && S_ISREG(in.st_mode) && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
      ::close(fd);
      return false;
    }
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return false;
    }
  }
  fd_ = fd;
  return true;
}

bool OutputFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd_, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    // After a short write, say 3 of 10 bytes, the next round sends the other 7.
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool OutputFile::close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  // Cleared before the close, so a second call, as from the destructor, cannot close a descriptor
  // number reused since.
  fd_ = -1;
  return ::close(fd) == 0;
}

}  // namespace hexloom
