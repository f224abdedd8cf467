// hexloom-dump: writes the dump of a file that hexloom turns back into it.
#include "dump_tool/dump_tool.h"

#ifdef _WIN32
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

// The arguments as the system holds them, in UTF-8, not the ANSI code page,
// which cannot hold every name.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> utf8(static_cast<std::size_t>(argc));
  std::transform(argv, argv + argc, utf8.begin(), hexloom::utf8_from_wide);
  std::vector<const char*> args(utf8.size());
  std::transform(utf8.begin(), utf8.end(), args.begin(),
                 [](const std::string& arg) { return arg.c_str(); });
  return hexloom::run_dump_tool(argc, args.data());
}
#else
int main(int argc, char** argv) { return hexloom::run_dump_tool(argc, argv); }
#endif
