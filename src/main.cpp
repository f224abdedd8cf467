// hexloom: turns a hexadecimal text dump back into the binary file it came from.
#include "driver.h"

int main(int argc, char** argv) { return hexloom::run(argc, argv); }
