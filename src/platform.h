// The operating system's services, kept in one place: reading a descriptor,
// creating the output file and writing it.
#pragma once

#include <cstddef>

#include "dump_input.h"

namespace hexloom {

// Reads a file descriptor, retrying interrupted reads.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long read(char* buffer, std::size_t size) override;

 private:
  int fd_;
};

// Where converted bytes go: the output file, or memory in tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of data; returns false if any of it could not be written.
  virtual bool write(const char* data, std::size_t size) = 0;
};

class OutputFile : public ByteSink {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  // Creates name (mode 0666 less the umask) or truncates it in place.  Refuses,
  // before anything is truncated, a regular file that input_fd is reading.
  // Returns false if the file was not opened.
  bool open(const char* name, int input_fd);
  bool write(const char* data, std::size_t size) override;
  // Returns false if the close failed.
  bool close();

 private:
  int fd_ = -1;
};

}  // namespace hexloom
