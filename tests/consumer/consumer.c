/* Links the installed library from C: decodes a dump, encodes bytes. */
#include <hexloom/hexloom.h>

#include <stdio.h>
#include <string.h>

int main(void) {
  const char* dump = "Filename:c.bin\nx\ny\n41 42 -1\n";
  hexloom_decoded decoded;
  char* text = NULL;
  size_t size = 0;
  int ok = hexloom_decode(dump, strlen(dump), 0, &decoded) == 0 && decoded.size == 3 &&
           decoded.bytes[2] == 0xFF && strcmp(decoded.name, "c.bin") == 0;
  if (ok) ok = hexloom_encode(decoded.bytes, decoded.size, "c.bin", 5, 0, &text, &size) == 0 &&
               strcmp(text, "Filename:c.bin\nDump of c.bin (3 bytes)\n\n41 42 FF\n") == 0;
  hexloom_decoded_free(&decoded);
  hexloom_free(text);
  puts(ok ? "consumer_c: ok" : "consumer_c: wrong");
  return ok ? 0 : 1;
}
