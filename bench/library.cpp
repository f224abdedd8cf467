// The library's decoder on dumps held in memory, beside memcpy of the same
// text: one call into a buffer through a sink, into a new vector, into the
// caller's span (decode_into), pieces of 4 KiB and of 1 MiB fed one by one,
// and one call
// with each kernel set the CPU runs; then the encoder, beside memcpy of the
// dump's size.  With a folder, writes each text there too, as NAME.dump,
// for the tools to be timed on.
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
  // A start larger than a real run, so the first round replaces it; with no rounds it stays and
  // the rates print as 0.00.
  std::vector<double> best(runs.size(), 1e30);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      runs[i]();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      best[i] = std::min(best[i], took.count());
    }
  }
  // Index i holds the best time of runs[i], and main reads the results by that position.
  return best;
}

// Into the caller's buffer, written before, as memcpy's is.
struct Into : hexloom::api::Sink {
  // The write position. A run sets it to the buffer's start before decoding, and its distance from
  // there afterwards is the number of bytes decoded.
  std::uint8_t* at = nullptr;
  void take(std::span<const std::uint8_t> bytes) override {
    // There is no bounds check here, so the buffer must have room for the whole output.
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
    std::vector<std::uint8_t> buffer(lib::decoded_bound(text.size()));
    std::size_t size = 0;
    std::size_t pieces_size = 0;
    std::size_t span_size = 0;
    std::size_t large_size = 0;
    constexpr std::size_t kLargePiece = std::size_t{1} << 20;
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
        [&] { span_size = lib::decode_into(text, buffer).size; },
        [&] {
          lib::Decoder decoder;
          into.at = buffer.data();
          for (std::size_t at = 0; at < text.size(); at += kLargePiece)
            decoder.feed(std::string_view(text).substr(at, kLargePiece), into);
          decoder.finish(into);
          large_size = static_cast<std::size_t>(into.at - buffer.data());
        },
    };
    for (const hexloom::KernelSet* kernels : hexloom::runnable_kernel_sets()) {
      runs.push_back([&, kernels] {
        into.at = buffer.data();
        hexloom::api::decode_with(text, lib::Text::whole_dump, into, *kernels);
      });
    }
    const std::vector<double> seconds = best_seconds(rounds, runs);
    if (pieces_size != size || span_size != size || large_size != size) {
      std::fprintf(stderr, "%s: pieces or the span gave other bytes than one call\n", name);
      return 1;
    }
    const double copy_s = seconds[0];
    const double one_s = seconds[1];
    const double vector_s = seconds[2];
    const double pieces_s = seconds[3];
    const double span_s = seconds[4];
    const double large_s = seconds[5];
    const double gb = static_cast<double>(text.size()) / 1e9;
    if (per_set.empty()) {
      std::printf("| input | memcpy GB/s | into a buffer GB/s | /memcpy | new vector GB/s "
                  "| /memcpy | caller's span GB/s | /memcpy | 4 KiB pieces GB/s | /one call "
                  "| 1 MiB pieces GB/s | /one call |\n");
      std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    }
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f "
                "| %.2f |\n",
                name, gb / copy_s, gb / one_s, one_s / copy_s, gb / vector_s, vector_s / copy_s,
                gb / span_s, span_s / copy_s, gb / pieces_s, pieces_s / one_s, gb / large_s,
                large_s / one_s);
    per_set += std::string("| ") + name;
    for (std::size_t set = 6; set < seconds.size(); ++set) {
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

  // The encoder: bytes to the dump's text, into a new string and to a sink
  // that keeps nothing, beside memcpy of the text's size.
  std::vector<std::uint8_t> bytes(mb * 1000000);
  hexloom::gen::Random random(5);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random.next() >> 56);
  const std::string dump = lib::encode(bytes, "bench.bin");
  std::vector<char> copy(dump.size());
  struct Count : lib::Sink {
    std::size_t size = 0;
    void take(std::span<const std::uint8_t> run) override { size += run.size(); }
  } count;
  std::size_t encoded = 0;
  const std::vector<double> seconds = best_seconds(
      rounds, {[&] {
                 std::memcpy(copy.data(), dump.data(), dump.size());
                 asm volatile("" : : "r"(copy.data()) : "memory");
               },
               [&] { encoded = lib::encode(bytes, "bench.bin").size(); },
               [&] {
                 count.size = 0;
                 lib::Encoder encoder("bench.bin", lib::LineEnd::lf, bytes.size());
                 encoder.feed(bytes, count);
                 encoder.finish(count);
               }});
  if (encoded != dump.size() || count.size != dump.size()) {
    std::fprintf(stderr, "the encoders gave other sizes\n");
    return 1;
  }
  const double gb = static_cast<double>(bytes.size()) / 1e9;
  std::printf("\nThe encoder, GB/s of bytes (time over memcpy of the dump's text)\n\n"
              "| memcpy of the text | encode(): a new string | Encoder to a sink |\n"
              "|---:|---:|---:|\n| %.2f s | %.2f (%.1f) | %.2f (%.1f) |\n",
              seconds[0], gb / seconds[1], seconds[1] / seconds[0], gb / seconds[2],
              seconds[2] / seconds[0]);
  return 0;
}
