// hexloom-dump: writes the dump of a file that hexloom turns back into it.
#include "dump_tool.h"

#ifdef _WIN32
#include <string>
#include <vector>

#include "platform.h"

// The arguments as the system holds them, in UTF-8, not the ANSI code page,
// which cannot hold every name.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> utf8;
  for (int i = 0; i < argc; ++i) utf8.push_back(hexloom::utf8_from_wide(argv[i]));
  std::vector<const char*> args;
  for (const std::string& arg : utf8) args.push_back(arg.c_str());
  return hexloom::run_dump_tool(argc, args.data());
}
#else
int main(int argc, char** argv) { return hexloom::run_dump_tool(argc, argv); }
#endif
