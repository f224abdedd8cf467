// Data lines for tests that compare one scanner with another: the lines of
// generated dumps of every shape (carriage returns dropped, as the input
// layer drops them) and random lines over the characters that matter.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "dump_gen.h"

namespace hexloom::testing {

inline std::vector<std::string> sample_lines(std::uint64_t seed, std::size_t random_lines,
                                             std::size_t max_length) {
  std::vector<std::string> lines;
  for (const gen::ShapeInfo& shape : gen::shapes()) {
    if (shape.shape == gen::Shape::single_line) continue;
    std::string text = gen::generate(shape.shape, seed, 80000);
    std::erase(text, '\r');
    for (std::size_t begin = 0, end; begin < text.size(); begin = end + 1) {
      end = std::min(text.find('\n', begin), text.size());
      lines.push_back(text.substr(begin, end - begin));
    }
  }
  static constexpr char kAlphabet[] = "000123456789abcdefABCDEFxX+-  \t\v\0zG,\x80";
  gen::Random random(seed);
  for (std::size_t i = 0; i < random_lines; ++i) {
    std::string line(random.below(static_cast<unsigned>(max_length + 1)), ' ');
    for (char& c : line) c = kAlphabet[random.below(sizeof kAlphabet - 1)];
    lines.push_back(line);
  }
  return lines;
}

}  // namespace hexloom::testing
