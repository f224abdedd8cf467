// What the tests ask of the library beyond its public calls.
#pragma once

#include <string_view>

#include "convert/kernels.h"
#include "hexloom/hexloom.hpp"

namespace hexloom::api {

// decode() with the kernels given instead of the fastest.
Decoded decode_with(std::string_view text, Text what, const KernelSet& kernels);
Decoded decode_with(std::string_view text, Text what, Sink& out, const KernelSet& kernels);

}  // namespace hexloom::api
