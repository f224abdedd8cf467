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
  return {};
}

bool has_tool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

::testing::AssertionResult same_bytes(const std::optional<std::string>& got,
                                      const std::string& expected) {
  if (!got) return ::testing::AssertionFailure() << "no file";
  if (*got == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got->size() && at < expected.size() && (*got)[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << got->size() << " bytes, expected " << expected.size()
         << "; they differ from offset " << at;
}

}  // namespace hexloom
