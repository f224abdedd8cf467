#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform.h"


// POSIX 2008 has no anonymous mappings; the BSDs and macOS spell them
// MAP_ANON.  Without either, dumps are read, never mapped.
#if !defined(MAP_ANONYMOUS) && defined(MAP_ANON)
#define MAP_ANONYMOUS MAP_ANON
#endif

namespace hexloom {

namespace {

// A file cut short while it is mapped raises SIGBUS on the pages past its
// new end.  The handler maps zero pages over the rest of the window and
// marks the cut, so the line it falls in never ends and lend() fails next.
std::atomic<std::uintptr_t> watch_begin{0};
std::atomic<std::uintptr_t> watch_end{0};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
volatile std::sig_atomic_t cut = 0;
std::uintptr_t page_size = 0;
struct sigaction previous_action {};

void on_sigbus(int, siginfo_t* info, void*) {
#ifdef MAP_ANONYMOUS
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::uintptr_t end = watch_end.load();
  if (at >= watch_begin.load() && at < end) {
    const std::uintptr_t from = at & ~(page_size - 1);
    if (::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      cut = 1;
      return;
    }
  }
#else
  (void)info;
#endif
  // Not ours: the fault comes again, to whatever handled it before.
  ::sigaction(SIGBUS, &previous_action, nullptr);
}

// Writes all of data, retrying interrupted and short writes.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool watch_for_cuts() {
  static const bool installed = [] {
#ifndef MAP_ANONYMOUS
    return false;
#endif
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return false;
    page_size = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &previous_action) == 0;
  }();
  return installed;
}

}  // namespace

FdSource::FdSource(int fd, Reach reach)
    : fd_(fd), stops_at_size_(reach == Reach::to_its_first_size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return;
  regular_ = true;
  offset_ = at;
  size_ = info.st_size;
  // Files of /proc, /sys and some FUSE mounts report 0 and hold text: a size
  // of 0 says nothing, so such a file is read to its end, as cat reads it.
  if (size_ == 0) stops_at_size_ = false;
  // Files too small for a window are read from the start, with no handler.
  mappable_ = size_ - offset_ >= static_cast<long long>(kWindow + kLendSlack);
}

FdSource::~FdSource() {
  if (map_ != nullptr) {
    ::lseek(fd_, static_cast<off_t>(offset_ - (lent_end_ - lent_)), SEEK_SET);
    unmap();
  }
}

void FdSource::unmap() {
  if (map_ == nullptr) return;
  watch_begin.store(0);
  watch_end.store(0);
  ::munmap(map_, map_size_);
  map_ = nullptr;
  lent_ = lent_end_ = nullptr;
}

long FdSource::stop_lending() {
  unmap();
  mappable_ = false;
  if (::lseek(fd_, static_cast<off_t>(offset_), SEEK_SET) < 0) return -1;
  return kCannotLend;
}

long FdSource::lend(const char*& data) {
  if (cut != 0) {
    cut = 0;
    unmap();
    mappable_ = false;
    return -1;
  }
  if (lent_ == lent_end_) {
    if (!mappable_) return kCannotLend;
    if (!watch_for_cuts()) return stop_lending();
    // The window and its slack must lie inside the file, even when the
    // window starts part way into a page.
    const auto page = static_cast<long long>(page_size);
    unmap();
    if (size_ - offset_ < static_cast<long long>(kWindow + kLendSlack) + page)
      return stop_lending();
    const long long start = offset_ / page * page;
    const auto skip = static_cast<std::size_t>(offset_ - start);
    const std::size_t length = skip + kWindow + kLendSlack;
    void* map =
        ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd_, static_cast<off_t>(start));
    if (map == MAP_FAILED) return stop_lending();
    map_ = map;
    map_size_ = length;
    watch_begin.store(reinterpret_cast<std::uintptr_t>(map));
    watch_end.store(reinterpret_cast<std::uintptr_t>(map) + length);
    offset_ += static_cast<long long>(kWindow);
    lent_ = static_cast<const char*>(map) + skip;
    lent_end_ = lent_ + kWindow;
  }
  data = lent_;
  lent_ += kPiece;
  return static_cast<long>(kPiece);
}

long FdSource::read(char* buffer, std::size_t size) {
  if (stops_at_size_ && regular_) {
    if (offset_ >= size_) return 0;
    size = static_cast<std::size_t>(
        std::min(static_cast<long long>(size), size_ - offset_));
  }
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got > 0) {
      offset_ += got;
      return static_cast<long>(got);
    }
    // A regular file that ends before the size it had was cut short while
    // it was read; one that grows is read to its new end, unless reading
    // stops at the first size.
    if (got == 0) return regular_ && offset_ < size_ ? -1 : 0;
    if (errno != EINTR) return -1;
  }
}

void prepare_process(BrokenPipe pipe) {
  if (pipe == BrokenPipe::fails_the_write) std::signal(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
  // A file-size limit then fails the write with EFBIG, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

namespace {

bool same_regular_file(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool reads_what_writes(int in_fd, int out_fd) {
  struct stat in {};
  struct stat out {};
  return ::fstat(in_fd, &in) == 0 && ::fstat(out_fd, &out) == 0 &&
         same_regular_file(in, out);
}

}  // namespace

bool may_be_standard_output(int fd) { return reads_what_writes(fd, STDOUT_FILENO); }

bool may_be_standard_error(int fd) { return reads_what_writes(fd, STDERR_FILENO); }

bool names_standard_output(const char* name) {
  struct stat named {};
  struct stat out {};
  return ::stat(name, &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         same_regular_file(named, out);
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

int open_for_reading(const char* name) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  // In a closed standard stream's place, the file would pass for that
  // stream: standard output would seem to be the input.
  if (fd <= STDERR_FILENO) {
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    errno = error;
    if (high < 0) return -1;
    fd = high;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

void close_descriptor(int fd) { ::close(fd); }

std::string last_error_text() { return std::strerror(errno); }

bool StandardOutput::write(const char* data, std::size_t size) {
  return write_all(STDOUT_FILENO, data, size);
}

OutputFile::~OutputFile() { close(); }

namespace {

// The directory that holds the last component of the relative name, reached
// one component at a time without following a symlink; AT_FDCWD for a name
// without a slash.  Sets last to that component.  Returns -1 on failure.
int open_parent_without_links(const char* name, const char*& last) {
  int dir = AT_FDCWD;
  for (const char* p = name;;) {
    const char* slash = std::strchr(p, '/');
    if (slash == nullptr) {
      last = p;
      return dir;
    }
    // Empty components, as in a//b, name the same directory.
    if (slash != p) {
      const std::string component(p, slash);
      const int next = ::openat(dir, component.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dir != AT_FDCWD) ::close(dir);
      if (next < 0) return -1;
      dir = next;
    }
    p = slash + 1;
  }
}

// Fills each of descriptors 0, 1 and 2 that is closed with a copy of one
// that is open, for as long as it lives, so that a file opened meanwhile
// gets a higher descriptor, or, when none is left, fails before anything is
// created (a dangling link's target included).
class LowDescriptorsHeld {
 public:
  LowDescriptorsHeld() {
    int source = -1;
    for (int fd = 0; fd <= STDERR_FILENO && source < 0; ++fd) {
      if (::fcntl(fd, F_GETFD) != -1) source = fd;
    }
    if (source < 0) {
      source = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (source < 0) return;
      if (source > STDERR_FILENO) {
        ::close(source);
        return;
      }
      held_[count_++] = source;
    }
    while (count_ < 3) {
      const int fd = ::fcntl(source, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) return;
      if (fd > STDERR_FILENO) {
        ::close(fd);
        return;
      }
      held_[count_++] = fd;
    }
  }
  LowDescriptorsHeld(const LowDescriptorsHeld&) = delete;
  LowDescriptorsHeld& operator=(const LowDescriptorsHeld&) = delete;
  ~LowDescriptorsHeld() {
    for (int i = 0; i < count_; ++i) ::close(held_[i]);
  }

 private:
  int held_[3] = {};
  int count_ = 0;
};

}  // namespace

bool OutputFile::open(const char* name, int input_fd, bool follow_links) {
  // Before a closed descriptor 0 is filled in below.
  struct stat in {};
  if (::fstat(input_fd, &in) != 0) in.st_mode = 0;
  const LowDescriptorsHeld low;
  const char* last = name;
  const int dir = follow_links ? AT_FDCWD : open_parent_without_links(name, last);
  if (dir == -1) return false;
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW);
  // A file this call creates is removed again if it is refused after all.
  // No O_TRUNC yet: the dump itself must be recognised before it is harmed.
  int fd = ::openat(dir, last, flags | O_CREAT | O_EXCL, 0666);
  const bool created = fd >= 0;
  if (fd < 0 && errno == EEXIST)
    fd = ::openat(dir, last, flags | (follow_links ? O_CREAT : 0), 0666);
  bool ok = fd >= 0;
  // Only where /dev/null was missing with 0, 1 and 2 all closed.
  if (ok && fd <= STDERR_FILENO) {
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = high;
    ok = fd >= 0;
  }
  struct stat out {};
  ok = ok && ::fstat(fd, &out) == 0;
  if (ok && S_ISREG(out.st_mode)) {
    // A file just created is empty already.
    ok = !same_regular_file(in, out) && (created || ::ftruncate(fd, 0) == 0);
  }
  if (!ok) {
    if (fd >= 0) ::close(fd);
    if (created) ::unlinkat(dir, last, 0);
  }
  if (dir != AT_FDCWD) ::close(dir);
  if (ok) file_ = fd;
  return ok;
}

bool OutputFile::write(const char* data, std::size_t size) {
  return write_all(static_cast<int>(file_), data, size);
}

bool OutputFile::close() {
  if (file_ < 0) return true;
  const int fd = static_cast<int>(file_);
  file_ = -1;
  return ::close(fd) == 0;
}

}  // namespace hexloom
