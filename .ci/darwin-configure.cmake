# A macOS build configured, never compiled, on Linux: enough to see which
# kernel sources each CMAKE_OSX_ARCHITECTURES picks on an ARM host.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_WORKS ON)
