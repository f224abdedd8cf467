// What the tests need of the machine they run on: a place for temporary
// files, and the tools some of them call.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hexloom {

// A fresh directory under TMPDIR (or /tmp), named for stem, or, when stem
// is absolute, beside it; empty on failure.
std::string make_temp_dir(const std::string& stem);

// Whether the shell finds the named tool.
bool has_tool(const std::string& tool);

// The bytes of a file, or nothing when it cannot be opened.
std::optional<std::string> read_file(const std::string& path);

// Success when the two are equal; else the sizes and the first offset where
// they differ, which a large comparison needs to be read.
::testing::AssertionResult same_bytes(const std::optional<std::string>& got,
                                      const std::string& expected);

// The files a dump round trip is tried on, as {name, bytes}: empty, 1, 15, 16,
// 17 and 4096 bytes, every byte value, the real binary given, and last 3 MiB
// of random bytes, over a mapped window.
std::vector<std::pair<std::string, std::string>> round_trip_files(
    const std::string& binary_name, const std::string& binary_bytes);

}  // namespace hexloom
