// hexloom with a kernel set named, for the benchmark's runs of each set
// this CPU can run; the program itself always takes the best.
//
//   hexloom_with_set SET dstfilename <dumpfile
//   hexloom_with_set --list        (the sets this CPU runs, a line each)
#include <cstdio>
#include <string_view>

#include "convert/kernels.h"
#include "driver.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SET dstfilename <dumpfile\n", argv[0]);
    return 2;
  }
  for (const hexloom::KernelSet* set : hexloom::runnable_kernel_sets()) {
    if (std::string_view(argv[1]) == "--list") {
      std::printf("%s\n", set->name);
    } else if (std::string_view(set->name) == argv[1]) {
      return hexloom::run(argc - 1, argv + 1, *set);
    }
  }
  if (std::string_view(argv[1]) == "--list") return 0;
  std::fprintf(stderr, "%s: no kernel set %s runs here\n", argv[0], argv[1]);
  return 2;
}
