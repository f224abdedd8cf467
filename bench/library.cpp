// The library's decoder on dumps held in memory, beside memcpy of the same
// text: one call, pieces of 4 KiB fed one by one, and one call with each
// kernel set the CPU runs.  With a folder, writes each text there too, as
// NAME.dump, for the tools to be timed on.
//   hexloom_library_bench [MB] [ROUNDS] [FOLDER]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/api_internal.h"
#include "convert/kernels.h"
#include "dump_gen.h"
#include "hexloom/hexloom.hpp"

namespace {

// The best time of each run over the rounds, the runs taken in turn in each
// round, so that a machine whose speed drifts slows them alike.
std::vector<double> best_seconds(int rounds, const std::vector<std::function<void()>>& runs) {
  std::vector<double> best(runs.size(), 1e30);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      runs[i]();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      best[i] = std::min(best[i], took.count());
    }
  }
  return best;
}

// Into the caller's buffer, written before, as memcpy's is.
struct Into : hexloom::api::Sink {
  std::uint8_t* at = nullptr;
  void take(std::span<const std::uint8_t> bytes) override {
    std::memcpy(at, bytes.data(), bytes.size());
    at += bytes.size();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const char* folder = argc > 3 ? argv[3] : nullptr;
  std::string sets_header;
  for (const hexloom::KernelSet* kernels : hexloom::runnable_kernel_sets())
    sets_header += std::string(" | ") + kernels->name;
  namespace lib = hexloom::api;
  using hexloom::gen::Shape;
  std::string per_set;
  for (const auto& [shape, name] : {std::pair{Shape::canonical_lf, "canonical LF"},
                                    std::pair{Shape::canonical_crlf, "canonical CR LF"},
                                    std::pair{Shape::ragged, "ragged"},
                                    std::pair{Shape::messy, "messy"}}) {
    const std::string text = hexloom::gen::generate(shape, 1, mb * 1000000);
    std::vector<char> copy(text.size());
    std::vector<std::uint8_t> buffer(text.size() / 2);
    std::size_t size = 0;
    std::size_t pieces_size = 0;
    Into into;
    std::vector<std::function<void()>> runs = {
        [&] {
          std::memcpy(copy.data(), text.data(), text.size());
          asm volatile("" : : "r"(copy.data()) : "memory");
        },
        [&] {
          into.at = buffer.data();
          lib::decode(text, into);
          size = static_cast<std::size_t>(into.at - buffer.data());
        },
        [&] { (void)lib::decode(text).bytes.size(); },
        [&] {
          lib::Decoder decoder;
          into.at = buffer.data();
          for (std::size_t at = 0; at < text.size(); at += 4096)
            decoder.feed(std::string_view(text).substr(at, 4096), into);
          decoder.finish(into);
          pieces_size = static_cast<std::size_t>(into.at - buffer.data());
        },
    };
    for (const hexloom::KernelSet* kernels : hexloom::runnable_kernel_sets()) {
      runs.push_back([&, kernels] {
        into.at = buffer.data();
        hexloom::api::decode_with(text, lib::Text::whole_dump, into, *kernels);
      });
    }
    const std::vector<double> seconds = best_seconds(rounds, runs);
    if (pieces_size != size) {
      std::fprintf(stderr, "%s: pieces gave other bytes than one call\n", name);
      return 1;
    }
    const double copy_s = seconds[0];
    const double one_s = seconds[1];
    const double vector_s = seconds[2];
    const double pieces_s = seconds[3];
    const double gb = static_cast<double>(text.size()) / 1e9;
    if (per_set.empty()) {
      std::printf("| input | memcpy GB/s | into a buffer GB/s | /memcpy | new vector GB/s "
                  "| /memcpy | 4 KiB pieces GB/s | /one call |\n");
      std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    }
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", name, gb / copy_s,
                gb / one_s, one_s / copy_s, gb / vector_s, vector_s / copy_s, gb / pieces_s,
                pieces_s / one_s);
    per_set += std::string("| ") + name;
    for (std::size_t set = 4; set < seconds.size(); ++set) {
      char cell[64];
      std::snprintf(cell, sizeof cell, " | %.2f (%.1f)", gb / seconds[set], seconds[set] / copy_s);
      per_set += cell;
    }
    per_set += " |\n";
    if (folder != nullptr) {
      const std::string path = std::string(folder) + "/" + name + ".dump";
      if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
      }
    }
  }
  std::printf("\nEach set, one call: GB/s (time over memcpy's)\n\n| input%s |\n|---", sets_header.c_str());
  for (std::size_t i = 0; i < hexloom::runnable_kernel_sets().size(); ++i) std::printf("|---:");
  std::printf("|\n%s", per_set.c_str());
  return 0;
}
