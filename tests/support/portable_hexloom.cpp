// hexloom with the portable kernels (the canonical kernel, the window
// decoder in plain C++, the scanner), which every CPU runs, through the
// call that takes a set.
#include <string_view>

#include "convert/kernels.h"
#include "driver.h"

int main(int argc, char** argv) {
  for (const hexloom::KernelSet* set : hexloom::kernel_sets()) {
    if (std::string_view(set->name) == "portable-window")
      return hexloom::run(argc, argv, *set);
  }
  return 2;
}
