// Benchmark: hexloom side by side with the I/O floor and the general tools,
// on generated dumps.
//
//   hexloom_bench HEXLOOM FLOOR DIR [MB] [RUNS] [INPUT...]
//
// Generates the inputs into DIR (kept between runs), times every tool on each
// input in alternating rounds, and prints median throughput, hexloom's time
// over the floor's (the same reads and writes without decoding, see
// floor.cpp), its speed against canonical dumps, peak resident memory and,
// where valgrind is installed, instructions per byte.
// Inputs are read through before each run, so that every tool finds them in
// the page cache.  Outputs go to /dev/shm where there is one, so that the
// disk's write-back is not what gets measured, and are removed before each
// run, so that no run pays for freeing the pages of the one before.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dump_gen.h"

namespace {

using hexloom::gen::Shape;

struct Tool {
  std::string name;
  std::vector<std::string> argv;  // the output file is appended for hexloom
  bool takes_output_name;
};

struct Sample {
  double seconds;
  long max_rss_kib;
  int status;
};

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs argv with stdin from input, stdout to out_path, stderr to stderr_path.
Sample run(const std::vector<std::string>& argv, const std::string& input,
           const std::string& out_path, const std::string& stderr_path = "/dev/null") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::size_t file_size(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

// Reads the file through once, so that the run after it finds it in the
// page cache: some kernels reclaim pages that have not been used for a few
// seconds, and a run of the slow peers lasts longer than that.
void warm(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  std::vector<char> buffer(1 << 20);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

// A size in MB (10^6 bytes), the one unit used throughout.
std::string label(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, bytes >= 1000000 ? "%.0fMB" : "%.3fMB",
                static_cast<double>(bytes) / 1e6);
  return text;
}

// Writes the input unless a file of the same name is already there.
std::string ensure_input(const std::string& dir, const std::string& name, Shape shape,
                         std::size_t bytes) {
  const std::string path = dir + "/" + name + "-" + label(bytes) + ".dump";
  if (file_size(path) != 0) return path;
  std::fprintf(stderr, "generating %s\n", path.c_str());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(2);
  }
  hexloom::gen::generate(shape, 42, bytes, [file](std::string_view piece) {
    std::fwrite(piece.data(), 1, piece.size(), file);
  });
  if (std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
  return path;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Instructions the whole run of a command takes (hexloom, or the program
// with a kernel set named), counted by callgrind.
std::optional<double> instructions(std::vector<std::string> command,
                                   const std::string& input, const std::string& dir) {
  const std::string log = dir + "/callgrind.log";
  command.insert(command.begin(),
                 {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"});
  command.push_back(dir + "/out.bin");
  const Sample sample = run(command, input, "/dev/null", log);
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find("Collected : ");
    if (at != std::string::npos && sample.status == 0) {
      return std::stod(line.substr(at + 12));
    }
  }
  return std::nullopt;
}

// The same by single-stepping (bench/step_count.cpp), which sees the
// AVX-512 set that valgrind cannot run.
std::optional<double> steps(const std::string& step_count,
                            std::vector<std::string> command, const std::string& input,
                            const std::string& dir) {
  const std::string log = dir + "/steps.log";
  command.insert(command.begin(), step_count);
  command.push_back(dir + "/out.bin");
  const Sample sample = run(command, input, "/dev/null", log);
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("instructions: ", 0) == 0 && sample.status == 0)
      return std::stod(line.substr(14));
  }
  return std::nullopt;
}

// Each kernel set this CPU can run, through the program with the set named
// (bench/with_set.cpp): its time over the floor's, in alternating rounds,
// and its instructions a byte, the count of a small dump of the shape less
// that of a 1 KB one, so that start-up is left out.
struct SetInput {
  std::string name;
  Shape shape;
};
void bench_sets(const std::string& with_set, const std::string& floor,
                const std::string& step_count, const std::vector<SetInput>& inputs,
                const std::string& dir, std::size_t mb, int runs,
                const std::string& out) {
  std::vector<std::string> sets;
  {
    const std::string list = dir + "/sets.txt";
    run({with_set, "--list"}, "/dev/null", list);
    std::ifstream in(list);
    for (std::string name; std::getline(in, name);) sets.push_back(name);
  }
  std::printf(
      "\neach kernel set this CPU runs: time over the floor's (median of %d rounds)\n"
      "and instructions a byte (callgrind; AVX-512 single-stepped, %s)\n\n",
      runs, step_count.empty() ? "not counted" : "on a smaller dump");
  std::printf("%-16s", "input");
  for (const std::string& set : sets) std::printf(" %14s", set.c_str());
  std::printf("\n");
  const bool valgrind = on_path("valgrind");
  for (const SetInput& input : inputs) {
    const std::string path = ensure_input(dir, input.name, input.shape, mb * 1000000);
    std::printf("%-16s", input.name.c_str());
    for (const std::string& set : sets) {
      std::remove(out.c_str());
      run({with_set, set, out}, path, "/dev/null");
      const std::vector<std::string> floor_run = {floor, out,
                                                  std::to_string(file_size(out))};
      std::vector<double> ratios;
      for (int round = 0; round < runs; ++round) {
        std::remove(out.c_str());
        warm(path);
        const double a = run({with_set, set, out}, path, "/dev/null").seconds;
        const double b = run(floor_run, path, "/dev/null").seconds;
        ratios.push_back(a / b);
      }
      const bool avx512 = set == "avx512";
      // Single-stepping takes thousands of times as long: a smaller dump.
      const std::size_t counted =
          avx512 ? 100000 : std::max<std::size_t>(mb * 200000, 1000);
      const std::string small = ensure_input(dir, input.name, input.shape, counted);
      const std::string tiny = ensure_input(dir, input.name, input.shape, 1000);
      std::optional<double> a, b;
      if (avx512 && !step_count.empty()) {
        a = steps(step_count, {with_set, set}, small, dir);
        b = steps(step_count, {with_set, set}, tiny, dir);
      } else if (!avx512 && valgrind) {
        a = instructions({with_set, set}, small, dir);
        b = instructions({with_set, set}, tiny, dir);
      }
      if (a && b) {
        std::printf(" %6.2f / %5.2f", median(ratios),
                    (*a - *b) / static_cast<double>(file_size(small) - file_size(tiny)));
      } else {
        std::printf(" %6.2f /     -", median(ratios));
      }
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  std::remove(out.c_str());
}

// hexloom-dump beside its own floor (the same reads and a write of the
// dump's size, without encoding; see dump_floor.cpp), xxd -p and od, on
// random bytes: median MB/s of the file, and the ratios in the same round.
void bench_dump(const std::string& dump, const std::string& dump_floor,
                const std::string& dir, std::size_t mb, int runs,
                const std::string& out) {
  const std::size_t bytes = mb * 1000000;
  const std::string path = dir + "/random-" + label(bytes) + ".bin";
  if (file_size(path) != bytes) {
    std::fprintf(stderr, "generating %s\n", path.c_str());
    std::ofstream file(path, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> words(1 << 16);
    for (std::size_t left = bytes; left > 0;) {
      for (std::uint64_t& word : words) word = random();
      const std::size_t n = std::min(left, words.size() * 8);
      file.write(reinterpret_cast<const char*>(words.data()),
                 static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  if (run({dump, path}, "/dev/null", out).status != 0) {
    std::fprintf(stderr, "hexloom-dump failed on %s\n", path.c_str());
    return;
  }
  std::vector<Tool> tools = {
      {"hexloom-dump", {dump, path}, false},
      {"floor", {dump_floor, path, std::to_string(file_size(out))}, false}};
  if (on_path("xxd")) tools.push_back({"xxd -p", {"xxd", "-p", path}, false});
  if (on_path("od")) tools.push_back({"od", {"od", "-An", "-tx1", "-v", path}, false});
  std::printf(
      "\nhexloom-dump: median MB/s of the file over %d rounds; /floor as above\n\n",
      runs);
  std::printf("%-16s %8s", "input", "MB");
  for (const Tool& tool : tools) std::printf(" %12s", tool.name.c_str());
  std::printf(" %7s %11s", "/floor", "range");
  for (std::size_t t = 2; t < tools.size(); ++t)
    std::printf(" %9s", ("x " + tools[t].name).c_str());
  std::printf(" %8s\n", "RSS MiB");
  std::vector<std::vector<double>> seconds(tools.size());
  long rss = 0;
  for (int round = 0; round < runs; ++round) {
    std::vector<std::size_t> order(tools.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(round)));
    for (const std::size_t t : order) {
      std::remove(out.c_str());
      warm(path);
      const Sample sample = run(tools[t].argv, "/dev/null", out);
      seconds[t].push_back(sample.seconds);
      if (t == 0) rss = std::max(rss, sample.max_rss_kib);
      if (sample.status != 0)
        std::fprintf(stderr, "%s exited with %d\n", tools[t].name.c_str(), sample.status);
    }
  }
  const double megabytes = static_cast<double>(bytes) / 1e6;
  std::printf("%-16s %8.1f", "random bytes", megabytes);
  for (const auto& s : seconds) std::printf(" %12.0f", megabytes / median(s));
  std::vector<double> ratios;
  for (std::size_t k = 0; k < seconds[0].size(); ++k)
    ratios.push_back(seconds[0][k] / seconds[1][k]);
  const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf(" %7.2f %5.2f-%5.2f", median(ratios), *lowest, *highest);
  for (std::size_t t = 2; t < tools.size(); ++t)
    std::printf(" %9.1f", median(seconds[t]) / median(seconds[0]));
  std::printf(" %8.1f\n", static_cast<double>(rss) / 1024.0);
  std::remove(out.c_str());
}

// hexloom-dump --repair on MB of hexdump -C's and xxd's text, beside
// hexloom on the canonical dump of the same bytes, in the same rounds:
// median MB/s of the text read, and the ratio of the times, round by round.
void bench_repair(const std::string& hexloom, const std::string& dump,
                  const std::string& dir, std::size_t mb, int runs, const std::string& out) {
  if (!on_path("hexdump") || !on_path("xxd")) {
    std::printf("\n--repair: skipped, hexdump or xxd is not on this machine\n");
    return;
  }
  // hexdump -C gives 79 bytes of text for 16 of the file.
  const std::size_t bytes = mb * 1000000 * 16 / 79;
  const std::string path = dir + "/repair-" + label(bytes) + ".bin";
  if (file_size(path) != bytes) {
    std::ofstream file(path, std::ios::binary);
    std::mt19937_64 random(7);
    for (std::size_t left = bytes; left > 0; left -= std::min<std::size_t>(left, 8)) {
      const std::uint64_t word = random();
      file.write(reinterpret_cast<const char*>(&word),
                 static_cast<std::streamsize>(std::min<std::size_t>(left, 8)));
    }
  }
  const std::string canonical = path + ".dump";
  const std::string hexdump_text = path + ".hexdump-C";
  const std::string xxd_text = path + ".xxd";
  if (run({dump, path}, "/dev/null", canonical).status != 0 ||
      run({"hexdump", "-C", path}, "/dev/null", hexdump_text).status != 0 ||
      run({"xxd", path}, "/dev/null", xxd_text).status != 0) {
    std::fprintf(stderr, "the texts of %s could not be made\n", path.c_str());
    return;
  }
  const std::vector<Tool> tools = {
      {"hexloom", {hexloom, out}, true},
      {"hexdump -C", {dump, "--repair", hexdump_text, "r.bin"}, false},
      {"xxd", {dump, "--repair", xxd_text, "r.bin"}, false},
      // What writing the dump costs alone, which --repair does too.
      {"hexloom-dump", {dump, path}, false}};
  const std::vector<std::string> inputs = {canonical, "/dev/null", "/dev/null", "/dev/null"};
  const std::vector<std::string> texts = {canonical, hexdump_text, xxd_text, path};
  std::vector<std::vector<double>> seconds(tools.size());
  std::vector<long> rss(tools.size(), 0);
  for (int round = 0; round < runs; ++round) {
    for (std::size_t t = 0; t < tools.size(); ++t) {
      std::remove(out.c_str());
      warm(texts[t]);
      const Sample sample =
          run(tools[t].argv, inputs[t], tools[t].takes_output_name ? "/dev/null" : out);
      seconds[t].push_back(sample.seconds);
      rss[t] = std::max(rss[t], sample.max_rss_kib);
      if (sample.status != 0)
        std::fprintf(stderr, "%s exited with %d\n", tools[t].name.c_str(), sample.status);
    }
  }
  std::printf("\n--repair of %s bytes: median MB/s of the text over %d rounds; x hexloom:"
              "\nits time over hexloom's on the canonical dump, the median of the rounds' "
              "ratios\n\n",
              label(bytes).c_str(), runs);
  std::printf("%-22s %8s %8s %10s %8s\n", "text", "MB", "MB/s", "x hexloom", "RSS MiB");
  for (std::size_t t = 0; t < tools.size(); ++t) {
    std::vector<double> ratios;
    for (std::size_t k = 0; k < seconds[t].size(); ++k)
      ratios.push_back(seconds[t][k] / seconds[0][k]);
    const double megabytes = static_cast<double>(file_size(texts[t])) / 1e6;
    std::printf("%-22s %8.1f %8.0f %10.2f %8.1f\n",
                (t == 0   ? "canonical, hexloom"
                 : t == 3 ? "the bytes, hexloom-dump"
                          : tools[t].name + ", --repair")
                    .c_str(),
                megabytes, megabytes / median(seconds[t]), median(ratios),
                static_cast<double>(rss[t]) / 1024.0);
  }
  std::remove(out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s HEXLOOM FLOOR DIR [MB] [RUNS] [INPUT...]\n", argv[0]);
    return 2;
  }
  const std::string hexloom = argv[1];
  const std::string floor = argv[2];
  const std::string dir = argv[3];
  const std::size_t mb = argc > 4 ? std::stoul(argv[4]) : 100;
  const int runs = argc > 5 ? std::stoi(argv[5]) : 5;
  ::mkdir(dir.c_str(), 0755);
  const std::string out =
      (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : dir) +
      "/hexloom-bench.out";

  // The floor's argument, the size of the output, is filled in per input.
  std::vector<Tool> tools = {{"hexloom", {hexloom}, true}, {"floor", {floor}, true}};
  if (on_path("xxd")) tools.push_back({"xxd -r -p", {"xxd", "-r", "-p"}, false});
  if (on_path("python3")) {
    tools.push_back(
        {"python fromhex",
         {"python3", "-c",
          "import sys\n"
          "body = sys.stdin.buffer.read().split(b'\\n', 3)[-1]\n"
          "try:\n"
          "    sys.stdout.buffer.write(bytes.fromhex(body.decode('latin-1')))\n"
          "except ValueError:\n"
          "    for line in body.split(b'\\n'):\n"
          "        try: sys.stdout.buffer.write(bytes.fromhex(line.decode('latin-1')))\n"
          "        except ValueError: pass\n"},
         false});
  }
  // Another build of hexloom, as a release to compare with, in the same rounds.
  if (const char* beside = std::getenv("HEXLOOM_BENCH_BESIDE"))
    tools.push_back({"beside", {beside}, true});
  // Perl runs at about 12 MB/s, which would take most of the run.
  if (std::getenv("HEXLOOM_BENCH_PERL") != nullptr && on_path("perl")) {
    tools.push_back({"perl pack",
                     {"perl", "-ne", "next if $. <= 3; s/\\s+//g; print pack('H*', $_)"},
                     false});
  }
  constexpr std::size_t kFloor = 1;
  constexpr std::size_t kFirstPeer = 2;

  struct Input {
    std::string name;
    Shape shape;
    std::size_t bytes;
  };
  // Every input scales with MB, but for the single line, whose size is the
  // case to show, and the 1 KB dump, where start-up is all there is.
  const std::size_t size = mb * 1000000;
  std::vector<Input> inputs = {
      {"canonical-lf", Shape::canonical_lf, size},
      {"canonical-crlf", Shape::canonical_crlf, size},
      {"block-lines", Shape::block_lines, size},
      {"lower-case", Shape::lower_case, size},
      {"wide-middle", Shape::wide_middle, size},
      {"two-blanks", Shape::two_blanks, size},
      {"text-column", Shape::text_column, size},
      {"eight-per-line", Shape::eight_per_line, size},
      {"eight-crlf", Shape::eight_crlf, size},
      {"four-per-line", Shape::four_per_line, size},
      {"tabs", Shape::tabs, size},
      {"blank-at-end", Shape::blank_at_end, size},
      {"prefixed", Shape::prefixed, size},
      {"hexdump-tool", Shape::hexdump_tool, size},
      {"xxd-tool", Shape::xxd_tool, size},
      {"ragged", Shape::ragged, size},
      {"messy", Shape::messy, size},
      {"single-line", Shape::single_line, std::size_t{256} << 20},
      {"small-crlf", Shape::canonical_crlf, std::max<std::size_t>(size / 200, 1000)},
      {"tiny-crlf", Shape::canonical_crlf, 1000},
  };

  // Only the inputs named, if any are; "dump" is hexloom-dump's benchmark.
  const std::vector<std::string> named(argv + std::min(argc, 6), argv + argc);
  const bool with_dump =
      named.empty() || std::find(named.begin(), named.end(), "dump") != named.end();
  const char* dump = std::getenv("HEXLOOM_BENCH_DUMP");
  const char* dump_floor = std::getenv("HEXLOOM_BENCH_DUMP_FLOOR");
  if (named.size() == 1 && named[0] == "repair") {
    if (dump != nullptr) bench_repair(hexloom, dump, dir, mb, runs, out);
    return 0;
  }
  if (named.size() == 1 && named[0] == "dump") {
    if (dump != nullptr && dump_floor != nullptr)
      bench_dump(dump, dump_floor, dir, mb, runs, out);
    return 0;
  }
  if (!named.empty()) {
    std::erase_if(inputs, [&](const Input& input) {
      return std::find(named.begin(), named.end(), input.name) == named.end() &&
             input.name != "canonical-lf";
    });
  }

  std::printf(
      "median MB/s of dump text over %d rounds (MB = 10^6 bytes throughout);\n"
      "/floor: hexloom's time over the floor's, the median of the rounds' ratios, and\n"
      "their lowest and highest; /canon: its speed over canonical LF\n\n",
      runs);
  std::printf("%-16s %8s", "input", "MB");
  for (const Tool& tool : tools) std::printf(" %10s", tool.name.substr(0, 10).c_str());
  std::printf(" %7s %11s %7s", "/floor", "range", "/canon");
  for (std::size_t t = kFirstPeer; t < tools.size(); ++t)
    std::printf(" %8s", ("x " + tools[t].name.substr(0, 6)).c_str());
  std::printf(" %8s\n", "RSS MiB");

  double canonical_rate = 0;
  for (const Input& input : inputs) {
    const std::string path = ensure_input(dir, input.name, input.shape, input.bytes);
    const double megabytes = static_cast<double>(file_size(path)) / 1e6;
    // The output's size, for the floor, from a run of hexloom.
    std::remove(out.c_str());
    if (run({hexloom, out}, path, "/dev/null").status != 0)
      std::fprintf(stderr, "hexloom failed on %s\n", path.c_str());
    tools[kFloor].argv = {floor, out, std::to_string(file_size(out))};
    // Runs of a tiny dump last a millisecond: many of them make a median.
    const int repeat = input.bytes < 100000 ? 100 : 1;
    std::vector<std::vector<double>> seconds(tools.size());
    long rss = 0;
    for (int round = 0; round < runs * repeat; ++round) {
      // The tools in another order each round, so that none always runs
      // right after the same one: a Python start-up leaves the caches cold.
      std::vector<std::size_t> order(tools.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      std::shuffle(order.begin(), order.end(),
                   std::mt19937(static_cast<unsigned>(round)));
      for (const std::size_t t : order) {
        std::vector<std::string> args = tools[t].argv;
        if (tools[t].takes_output_name && t != kFloor) args.push_back(out);
        std::remove(out.c_str());
        if (repeat == 1) warm(path);
        const Sample sample =
            run(args, path, tools[t].takes_output_name ? "/dev/null" : out);
        seconds[t].push_back(sample.seconds);
        if (t == 0) {
          rss = std::max(rss, sample.max_rss_kib);
          if (sample.status != 0)
            std::fprintf(stderr, "hexloom exited with %d\n", sample.status);
        }
      }
    }
    std::vector<double> rate;
    for (const auto& s : seconds) rate.push_back(megabytes / median(s));
    if (input.name == "canonical-lf") canonical_rate = rate[0];
    std::printf(megabytes < 10 ? "%-16s %8.3f" : "%-16s %8.1f", input.name.c_str(),
                megabytes);
    for (double r : rate)
      std::printf(r < 10 ? " %10.3f" : r < 100 ? " %10.1f" : " %10.0f", r);
    // In the same round, the ratio is not moved by the machine's drift.
    std::vector<double> ratios;
    for (std::size_t k = 0; k < seconds[0].size(); ++k)
      ratios.push_back(seconds[0][k] / seconds[kFloor][k]);
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(" %7.2f %5.2f-%5.2f", median(ratios), *lowest, *highest);
    if (canonical_rate > 0 && input.bytes == size) {
      std::printf(" %7.2f", rate[0] / canonical_rate);
    } else {
      std::printf(" %7s", "");
    }
    for (std::size_t t = kFirstPeer; t < tools.size(); ++t)
      std::printf(" %8.2f", rate[0] / rate[t]);
    std::printf(" %8.1f\n", static_cast<double>(rss) / 1024.0);
    std::fflush(stdout);
  }

  if (on_path("valgrind")) {
    std::printf("\ninstructions per input byte (callgrind, whole run)\n");
    for (const Input& input : inputs) {
      if (input.bytes != size || input.name == "lower-case") continue;
      const std::size_t bytes = std::max<std::size_t>(size / 5, 1000);
      const std::string path = ensure_input(dir, input.name, input.shape, bytes);
      const std::optional<double> count = instructions({hexloom}, path, dir);
      const std::string what = input.name + " " + label(bytes);
      if (count) {
        std::printf("%-24s %8.3f\n", what.c_str(),
                    *count / static_cast<double>(file_size(path)));
      } else {
        std::printf("%-24s %8s\n", what.c_str(), "failed");
      }
      std::fflush(stdout);
    }
  }
  const char* with_set = std::getenv("HEXLOOM_BENCH_WITH_SET");
  if (with_set != nullptr) {
    const char* step_count = std::getenv("HEXLOOM_BENCH_STEP_COUNT");
    std::vector<SetInput> set_inputs = {{"canonical-lf", Shape::canonical_lf},
                                        {"canonical-crlf", Shape::canonical_crlf},
                                        {"eight-crlf", Shape::eight_crlf},
                                        {"text-column", Shape::text_column},
                                        {"prefixed", Shape::prefixed},
                                        {"xxd-tool", Shape::xxd_tool},
                                        {"ragged", Shape::ragged},
                                        {"messy", Shape::messy}};
    if (!named.empty()) {
      std::erase_if(set_inputs, [&](const SetInput& input) {
        return std::find(named.begin(), named.end(), input.name) == named.end();
      });
    }
    bench_sets(with_set, floor, step_count != nullptr ? step_count : "", set_inputs, dir,
               mb, runs, out);
  }
  if (with_dump && dump != nullptr && dump_floor != nullptr)
    bench_dump(dump, dump_floor, dir, mb, runs, out);
  std::remove(out.c_str());
  return 0;
}
