// Debian's C++ runtime for wasm32 is built without exceptions, and clang 14
// has no exception handling for WASI: a throw ends the call with a trap
// (abort), which the JavaScript side turns into an error and a fresh
// instance.  What is left to throw is running out of memory, and a C sink
// that stops, which the module's never does; calls after a finish are
// refused in JavaScript before they come here.
#include <cstddef>
#include <cstdlib>

extern "C" void* __cxa_allocate_exception(std::size_t) noexcept { std::abort(); }
extern "C" [[noreturn]] void __cxa_throw(void*, void*, void (*)(void*)) { std::abort(); }
