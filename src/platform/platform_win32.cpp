// The platform layer for Windows.  Standard input is read, never mapped, and
// both it and the output file are used through their handles, so in binary:
// the input layer drops carriage returns and stops at Ctrl-Z itself.
#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace hexloom {

namespace {

// A name as Windows' wide calls take it: UTF-8 where it is valid UTF-8, and
// otherwise in the ANSI code page, which dumps made by older Windows builds
// hold.  Empty where it is neither.
std::wstring wide_name(const char* name) {
  for (const UINT code_page : {CP_UTF8, CP_ACP}) {
    const int size = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, name, -1,
                                           nullptr, 0);
    if (size <= 0) continue;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, name, -1, wide.data(), size);
    wide.pop_back();
    return wide;
  }
  return {};
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool is_disk_file(HANDLE handle) {
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK;
}

// Writes all of data, a gigabyte at most a call; on failure errno tells why,
// in the C runtime's terms, for last_error_text().
bool write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const auto ask = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    DWORD put = 0;
    if (!::WriteFile(handle, data, ask, &put, nullptr) || put == 0) {
      const DWORD error = ::GetLastError();
      errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC
              : error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA      ? EPIPE
                                                                          : EIO;
      return false;
    }
    data += put;
    size -= put;
  }
  return true;
}

enum class Identity { kSame, kDifferent, kUnknown };

// Whether the two handles are the same file: the same volume and file index,
// or, where those cannot be had, the same final path.  Wine gives neither
// for a file that a Unix shell redirected.
Identity same_file(HANDLE a, HANDLE b) {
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
                   x.nFileIndexHigh == y.nFileIndexHigh &&
                   x.nFileIndexLow == y.nFileIndexLow
               ? Identity::kSame
               : Identity::kDifferent;
  }
  char path_a[MAX_PATH + 1];
  char path_b[MAX_PATH + 1];
  const DWORD size_a = ::GetFinalPathNameByHandleA(a, path_a, sizeof path_a, 0);
  const DWORD size_b = ::GetFinalPathNameByHandleA(b, path_b, sizeof path_b, 0);
  if (size_a == 0 || size_a > MAX_PATH || size_b == 0 || size_b > MAX_PATH)
    return Identity::kUnknown;
  return size_a == size_b && ::_stricmp(path_a, path_b) == 0 ? Identity::kSame
                                                             : Identity::kDifferent;
}

using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                          PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG,
                                          ULONG, ULONG, PVOID, ULONG);
using NtQueryDirectoryFileCall = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID,
                                                  PIO_STATUS_BLOCK, PVOID, ULONG,
                                                  FILE_INFORMATION_CLASS, BOOLEAN,
                                                  PUNICODE_STRING, BOOLEAN);
constexpr auto kFileIdBothDirectoryInformation = static_cast<FILE_INFORMATION_CLASS>(37);

// NtCreateFile opens a name relative to a directory handle, and
// NtQueryDirectoryFile lists one name of it.  ntdll is in every process, so
// they are looked up, not imported.
template <typename Call>
Call from_ntdll(const char* name) {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  const FARPROC found = ntdll != nullptr ? ::GetProcAddress(ntdll, name) : nullptr;
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
}

// A component, a name without a separator, in the directory root.
struct InDirectory {
  InDirectory(HANDLE root, std::wstring& component) {
    name.Buffer = component.data();
    name.Length = name.MaximumLength =
        static_cast<USHORT>(component.size() * sizeof(wchar_t));
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, root, nullptr);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

  UNICODE_STRING name;
  OBJECT_ATTRIBUTES attributes;
};

constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);

// Opens a component in root itself, never what it links to.  Returns
// INVALID_HANDLE_VALUE on failure, with the status in *status.
HANDLE open_in(HANDLE root, std::wstring& component, ACCESS_MASK access, ULONG share,
               ULONG disposition, ULONG options, NTSTATUS* status = nullptr) {
  static const auto call = from_ntdll<NtCreateFileCall>("NtCreateFile");
  if (call == nullptr) return INVALID_HANDLE_VALUE;
  InDirectory in(root, component);
  IO_STATUS_BLOCK io{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS result =
      call(&handle, access | SYNCHRONIZE, &in.attributes, &io, nullptr,
           FILE_ATTRIBUTE_NORMAL, share, disposition,
           options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status != nullptr) *status = result;
  return result >= 0 ? handle : INVALID_HANDLE_VALUE;
}

// Whether the directory root lists the component as the very file that
// handle holds, and not as a link.  Windows shows a link in what open_in()
// opened; Wine opens what a Unix symlink points to, and only the listing
// shows the link, or, once the link is swapped back, another file.
bool listed_as(HANDLE root, std::wstring& component, HANDLE handle) {
  static const auto call = from_ntdll<NtQueryDirectoryFileCall>("NtQueryDirectoryFile");
  BY_HANDLE_FILE_INFORMATION opened;
  // The listing reads wildcards in the name, which no file name holds.
  if (call == nullptr || component.find_first_of(L"*?<>\"") != std::wstring::npos ||
      !::GetFileInformationByHandle(handle, &opened)) {
    return false;
  }
  alignas(
      FILE_ID_BOTH_DIR_INFO) unsigned char entry[sizeof(FILE_ID_BOTH_DIR_INFO) + 1024];
  InDirectory in(root, component);
  IO_STATUS_BLOCK io{};
  if (call(root, nullptr, nullptr, nullptr, &io, entry, sizeof entry,
           kFileIdBothDirectoryInformation, TRUE, &in.name, TRUE) < 0) {
    return false;
  }
  const auto* listed = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entry);
  if ((listed->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
  const auto id = static_cast<ULONGLONG>(listed->FileId.QuadPart);
  const ULONGLONG index =
      (static_cast<ULONGLONG>(opened.nFileIndexHigh) << 32) | opened.nFileIndexLow;
  // FAT lists no ids (0), nor ReFS where its 128-bit id does not fit (all
  // ones); there the attributes and the held directories serve.
  return id == 0 || id == ~ULONGLONG{0} || id == index;
}

// open_in() of an existing component, refused unless the directory lists it,
// once it is open, as the very file opened.
HANDLE open_listed(HANDLE root, std::wstring& component, ACCESS_MASK access, ULONG share,
                   ULONG options) {
  const HANDLE handle = open_in(root, component, access, share, FILE_OPEN, options);
  if (handle != INVALID_HANDLE_VALUE && !listed_as(root, component, handle)) {
    ::CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

bool is_reparse_point(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return !::GetFileInformationByHandle(handle, &info) ||
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// What open() opened, and whether it made the file.
struct Opened {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool created = false;
  // Opened with DELETE access, so that it can be removed by its handle.
  bool deletable = false;
};

// Opens a name from the dump, relative, one component at a time from the
// current directory: each directory is opened relative to the one before,
// refused if it is a reparse point, and held without FILE_SHARE_DELETE, so
// that nobody can rename it or swap it for a link between the check and the
// use; the file is opened relative to the last one, itself, not what it may
// link to.  A new file is made first, with DELETE access, and only where
// one exists already is that one opened.
Opened open_beneath(const char* name) {
  Opened opened;
  const std::wstring wide = wide_name(name);
  if (wide.empty()) return opened;
  constexpr ULONG kNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE dir =
      ::CreateFileW(L".", FILE_TRAVERSE | FILE_LIST_DIRECTORY | SYNCHRONIZE, kNoDelete,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return opened;
  for (std::size_t begin = 0;;) {
    const std::size_t end = wide.find_first_of(L"/\\", begin);
    std::wstring component =
        wide.substr(begin, end == std::wstring::npos ? end : end - begin);
    if (end == std::wstring::npos) {
      NTSTATUS status = 0;
      opened.handle =
          open_in(dir, component, GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE,
                  FILE_SHARE_READ, FILE_CREATE, FILE_NON_DIRECTORY_FILE, &status);
      opened.created = opened.deletable = opened.handle != INVALID_HANDLE_VALUE;
      if (status == kNameCollision) {
        opened.handle = open_listed(dir, component, GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ, FILE_NON_DIRECTORY_FILE);
      }
      break;
    }
    // Empty components, as in a//b, and "." name the same directory; the
    // system would not read "." in a relative name.
    if (!component.empty() && component != L".") {
      const HANDLE next = open_listed(
          dir, component, FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
          kNoDelete, FILE_DIRECTORY_FILE);
      ::CloseHandle(dir);
      if (next == INVALID_HANDLE_VALUE) return opened;
      dir = next;
      if (is_reparse_point(dir)) break;
    }
    begin = end + 1;
  }
  ::CloseHandle(dir);
  return opened;
}

// Opens a name given as the argument as the system resolves it, devices and
// links included.
Opened open_by_path(const char* name) {
  Opened opened;
  opened.handle = ::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  opened.created =
      opened.handle != INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ALREADY_EXISTS;
  return opened;
}

}  // namespace

FdSource::FdSource(int fd, Reach reach)
    : fd_(fd), stops_at_size_(reach == Reach::to_its_first_size) {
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
  if (stops_at_size_ && regular_) {
    if (offset_ >= size_) return 0;
    if (static_cast<long long>(size) > size_ - offset_)
      size = static_cast<std::size_t>(size_ - offset_);
  }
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
  // was read; one that grows is read to its new end, unless reading stops
  // at the first size.
  return regular_ && offset_ < size_ ? -1 : 0;
}

void prepare_process(BrokenPipe pipe) { (void)pipe; }

namespace {

bool reads_what_writes(int fd, DWORD stream) {
  const HANDLE in = handle_of(fd);
  const HANDLE out = ::GetStdHandle(stream);
  if (!is_disk_file(in) || !is_disk_file(out)) return false;
  const Identity identity = same_file(in, out);
  if (identity != Identity::kUnknown) return identity == Identity::kSame;
  // The same file has the same size through both handles; an empty one
  // holds nothing to read.
  LARGE_INTEGER in_size;
  LARGE_INTEGER out_size;
  return !::GetFileSizeEx(in, &in_size) || !::GetFileSizeEx(out, &out_size) ||
         (in_size.QuadPart == out_size.QuadPart && in_size.QuadPart != 0);
}

}  // namespace

bool may_be_standard_output(int fd) { return reads_what_writes(fd, STD_OUTPUT_HANDLE); }

bool may_be_standard_error(int fd) { return reads_what_writes(fd, STD_ERROR_HANDLE); }

bool names_standard_output(const char* name) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const std::wstring wide = wide_name(name);
  if (!is_disk_file(out) || wide.empty()) return false;
  // No access asked: only the identity is wanted.
  const HANDLE named =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = is_disk_file(named) && same_file(named, out) == Identity::kSame;
  ::CloseHandle(named);
  return same;
}

int open_for_reading(const char* name) {
  const std::wstring wide = wide_name(name);
  if (wide.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    // Windows refuses to open a directory as a file, with EACCES.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (errno == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    }
    return -1;
  }
  // In a closed standard stream's place, the file would pass for that
  // stream (the C runtime makes it the process's standard handle too).
  // Each _dup takes the lowest free descriptor, so the low ones are held
  // until one above 2 comes.
  int low[3];
  int count = 0;
  while (fd >= 0 && fd <= 2 && count < 3) {
    low[count++] = fd;
    fd = ::_dup(fd);
  }
  const int error = errno;
  for (int i = 0; i < count; ++i) ::_close(low[i]);
  errno = error;
  return fd;
}

std::string utf8_from_wide(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

void close_descriptor(int fd) { ::_close(fd); }

std::string last_error_text() { return std::strerror(errno); }

bool StandardOutput::write(const char* data, std::size_t size) {
  return write_all(::GetStdHandle(STD_OUTPUT_HANDLE), data, size);
}

bool stdout_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::open(const char* name, int input_fd, bool follow_links) {
  // No truncation yet: the dump itself must be recognised before it is harmed.
  const Opened opened = follow_links ? open_by_path(name) : open_beneath(name);
  const HANDLE handle = opened.handle;
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  if (is_disk_file(handle)) {
    // Checked on what was opened, not on the name before it.
    ok = follow_links || !is_reparse_point(handle);
    const HANDLE input = handle_of(input_fd);
    if (ok && is_disk_file(input)) {
      // A dump whose identity cannot be had may be this very file: only a
      // file just made is safe then.
      const Identity identity = same_file(input, handle);
      ok = identity == Identity::kDifferent ||
           (identity == Identity::kUnknown && opened.created);
    }
    LARGE_INTEGER zero{};
    ok = ok && ::SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) &&
         ::SetEndOfFile(handle);
  }
  if (!ok) {
    if (opened.created && opened.deletable) {
      FILE_DISPOSITION_INFO remove{};
      remove.DeleteFile = TRUE;
      ::SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
    }
    ::CloseHandle(handle);
    if (opened.created && !opened.deletable) ::DeleteFileA(name);
    return false;
  }
  file_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

bool OutputFile::write(const char* data, std::size_t size) {
  return write_all(reinterpret_cast<HANDLE>(file_), data, size);
}

bool OutputFile::close() {
  if (file_ == -1) return true;
  const auto handle = reinterpret_cast<HANDLE>(file_);
  file_ = -1;
  return ::CloseHandle(handle) != 0;
}

}  // namespace hexloom
