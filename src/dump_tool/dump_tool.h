// hexloom-dump: writes the dump of a file, with its name inside, that
// hexloom turns back into the file.
#pragma once

namespace hexloom {

// The whole program; returns the exit status: 0, or 1 on any failure.
int run_dump_tool(int argc, const char* const* argv);

}  // namespace hexloom
