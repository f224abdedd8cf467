// The platform layer for Windows.  Standard input is read, never mapped, and
// both it and the output file are used through their handles, so in binary:
// the input layer drops carriage returns and stops at Ctrl-Z itself.
#include <io.h>
#include <string.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "output_name.h"
#include "platform.h"

namespace hexloom {

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool is_disk_file(HANDLE handle) {
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK;
}

// Whether the two handles are the same file: the same volume and file index,
// or, where those cannot be had, the same final path.
bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x;
  BY_HANDLE_FILE_INFORMATION y;
  // Some file systems, and Wine, give no index: all zero.
  const auto has_index = [](const BY_HANDLE_FILE_INFORMATION& info) {
    return info.dwVolumeSerialNumber != 0 || info.nFileIndexHigh != 0 ||
           info.nFileIndexLow != 0;
  };
  if (::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
      has_index(x) && has_index(y)) {
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
  }
  char path_a[MAX_PATH + 1];
  char path_b[MAX_PATH + 1];
  const DWORD size_a = ::GetFinalPathNameByHandleA(a, path_a, sizeof path_a, 0);
  const DWORD size_b = ::GetFinalPathNameByHandleA(b, path_b, sizeof path_b, 0);
  return size_a > 0 && size_a == size_b && size_a <= MAX_PATH &&
         ::_stricmp(path_a, path_b) == 0;
}

// Whether a component of the name, other than the last, is a symbolic link
// or a junction.
bool has_linked_directory(const char* name) {
  std::string prefix;
  for (const char* p = name; *p != '\0'; ++p) {
    if ((*p == '/' || *p == '\\') && !prefix.empty()) {
      const DWORD attributes = ::GetFileAttributesA(prefix.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return true;
      }
    }
    prefix += *p;
  }
  return false;
}

}  // namespace

FdSource::FdSource(int fd) : fd_(fd) {
  const HANDLE handle = handle_of(fd);
  LARGE_INTEGER size;
  LARGE_INTEGER at;
  LARGE_INTEGER zero{};
  if (!is_disk_file(handle) || !::GetFileSizeEx(handle, &size) ||
      !::SetFilePointerEx(handle, zero, &at, FILE_CURRENT)) {
    return;
  }
  regular_ = true;
  offset_ = at.QuadPart;
  size_ = size.QuadPart;
}

FdSource::~FdSource() = default;

long FdSource::lend(const char*& data) {
  (void)data;
  return kCannotLend;
}

long FdSource::read(char* buffer, std::size_t size) {
  const HANDLE handle = handle_of(fd_);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  DWORD got = 0;
  const auto ask = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
  if (!::ReadFile(handle, buffer, ask, &got, nullptr)) {
    // A pipe whose writer has closed it has ended.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  if (got > 0) {
    offset_ += got;
    return static_cast<long>(got);
  }
  // A regular file that ends before the size it had was cut short while it
  // was read; one that grows is read to its new end.
  return regular_ && offset_ < size_ ? -1 : 0;
}

void prepare_process() {}

bool stdout_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool avx2_usable() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool avx512_usable() {
#if defined(__x86_64__) || defined(__i386__)
  // libgcc checks the system's XCR0 before it reports any AVX-512 feature.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::open(const char* name, int input_fd, bool follow_links) {
  if (!follow_links && (escapes_on_windows(name) || has_linked_directory(name)))
    return false;
  // The last component is opened itself, not what it links to, and refused
  // if it is a link.  No truncation yet: the dump itself must be recognised
  // before it is harmed.
  const DWORD flags =
      FILE_ATTRIBUTE_NORMAL | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle =
      ::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_ALWAYS, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
  bool ok = true;
  if (is_disk_file(handle)) {
    BY_HANDLE_FILE_INFORMATION info;
    ok = ::GetFileInformationByHandle(handle, &info) &&
         (follow_links || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0);
    const HANDLE input = handle_of(input_fd);
    ok = ok && !(is_disk_file(input) && same_file(input, handle));
    LARGE_INTEGER zero{};
    ok = ok && ::SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) &&
         ::SetEndOfFile(handle);
  }
  if (!ok) {
    ::CloseHandle(handle);
    if (created) ::DeleteFileA(name);
    return false;
  }
  file_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

bool OutputFile::write(const char* data, std::size_t size) {
  const auto handle = reinterpret_cast<HANDLE>(file_);
  while (size > 0) {
    const auto ask = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    DWORD put = 0;
    if (!::WriteFile(handle, data, ask, &put, nullptr) || put == 0) return false;
    data += put;
    size -= put;
  }
  return true;
}

bool OutputFile::close() {
  if (file_ == -1) return true;
  const auto handle = reinterpret_cast<HANDLE>(file_);
  file_ = -1;
  return ::CloseHandle(handle) != 0;
}

}  // namespace hexloom
