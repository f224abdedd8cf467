// hexloom-dump: writes the dump of a file that hexloom turns back into it.
#include "dump_tool.h"

int main(int argc, char** argv) { return hexloom::run_dump_tool(argc, argv); }
