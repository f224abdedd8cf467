/*
 * Support code for tests that work on real files: it makes scratch directories, asks the shell
 * about tools, and reads, compares and supplies file contents. The functions share no state. An
 * unopenable file travels as an empty optional from the reader to the comparison, which reports it
 * as a failure, not an exception.
 */
#include "test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace hexloom {

std::string make_temp_dir(const std::string& stem) {
  std::error_code error;
  const char* tmpdir = std::getenv("TMPDIR");
  const std::filesystem::path stem_path(stem);
  // A directory part in stem wins over TMPDIR: "/a/b" gives "/a/b-" plus a random number below
  // 10^12.
  const std::filesystem::path base = stem_path.has_parent_path() ? stem_path.parent_path()
                                     : tmpdir != nullptr && *tmpdir != '\0'
                                         ? std::filesystem::path(tmpdir)
                                         : std::filesystem::path("/tmp");
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path dir =
        base / (stem_path.filename().string() + "-" +
                std::to_string(random() % 1000000000000ull));
    // create_directory makes it only if it did not exist: the name is ours.
    if (std::filesystem::create_directory(dir, error)) return dir.string();
  }
  // Reached after 100 failed tries, whether names were taken or base is unusable; the error code
  // is dropped.
  return {};
}

bool has_tool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file inserts nothing and sets failbit on bytes, yet str() still returns "", distinct
  // from nullopt.
  bytes << in.rdbuf();
  return bytes.str();
}

::testing::AssertionResult same_bytes(const std::optional<std::string>& got,
                                      const std::string& expected) {
  if (!got) return ::testing::AssertionFailure() << "no file";
  if (*got == expected) return ::testing::AssertionSuccess();
  // If one is a prefix of the other, this stops at the shorter length: "abc" against "abcd" gives
  // 3.
  std::size_t at = 0;
  while (at < got->size() && at < expected.size() && (*got)[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << got->size() << " bytes, expected " << expected.size()
         << "; they differ from offset " << at;
}

std::vector<std::pair<std::string, std::string>> round_trip_files(
    const std::string& binary_name, const std::string& binary_bytes) {
  // The fixed seed repeats the same bytes every run; calls share the generator, so reordering
  // entries changes their contents.
  std::mt19937 random(11);
  const auto random_bytes = [&](std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  };
  std::string every_value;
  for (int i = 0; i < 256; ++i) every_value += static_cast<char>(i);
  return {
      {"empty", ""},
      {"one", "Z"},
      {"fifteen", random_bytes(15)},
      {"sixteen", random_bytes(16)},
      {"seventeen", random_bytes(17)},
      {"page.bin", random_bytes(4096)},
      {"every-value", every_value},
      {binary_name, binary_bytes},
      {"random-3MiB", random_bytes(3 << 20)},
  };
}

}  // namespace hexloom
