# The WebAssembly build: Debian's clang for wasm32-wasi, with wasi-libc and
# the wasm32 libc++ (packages wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32, lld).
#   cmake -S . -B build-wasm/simd128 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/wasm32-wasi.cmake \
#     -DCMAKE_CXX_FLAGS="-msimd128 -mbulk-memory"
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
find_program(HEXLOOM_WASM_CLANGXX NAMES clang++-14 clang++ REQUIRED)
find_program(HEXLOOM_WASM_CLANG NAMES clang-14 clang REQUIRED)
set(CMAKE_CXX_COMPILER ${HEXLOOM_WASM_CLANGXX})
set(CMAKE_C_COMPILER ${HEXLOOM_WASM_CLANG})
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Node runs the tests' modules under its WASI.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/run_wasi.mjs)
# No programs: the library alone, in the module.
set(HEXLOOM_PROGRAMS OFF CACHE BOOL "")
set(HEXLOOM_INSTALL OFF CACHE BOOL "")
# Stack protector and RELRO are ELF's; a module's memory is bounds-checked.
set(HEXLOOM_HARDEN OFF CACHE BOOL "")
