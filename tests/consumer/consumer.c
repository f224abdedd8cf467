/* Links the installed library from C: decodes a dump, encodes bytes. */
#include <hexloom/hexloom.h>

#include <stdio.h>
#include <string.h>

struct Count {
  size_t bytes;
  unsigned sum;
};

/* Adds to the totals rather than setting them, so the count comes out the same however the decoder
   splits the bytes over its calls. */
static int tally(void* context, const unsigned char* bytes, size_t count) {
  struct Count* total = context;
  for (size_t i = 0; i < count; ++i) total->sum += bytes[i];
  total->bytes += count;
  return 0;
}

int main(void) {
  const char* dump = "Filename:c.bin\nx\ny\n41 42 -1\n";
  hexloom_decoded decoded;
  char* text = NULL;
  size_t size = 0;
  /* The first line names the file, x and y are the two lines thrown away, and -1 is the byte FF,
     which leaves three bytes. */
  int ok = hexloom_decode(dump, strlen(dump), 0, &decoded) == 0 && decoded.size == 3 &&
           decoded.bytes[2] == 0xFF && strcmp(decoded.name, "c.bin") == 0;
  if (ok) ok = hexloom_encode(decoded.bytes, decoded.size, "c.bin", 5, 0, &text, &size) == 0 &&
               strcmp(text, "Filename:c.bin\nDump of c.bin (3 bytes)\n\n41 42 FF\n"
                             "# 3 bytes, CRC-32 6154FCEF\n") == 0;
  hexloom_decoded_free(&decoded);
  /* The dump again, fed in two pieces, the bytes through a callback. */
  if (ok) {
    hexloom_decoder* decoder = hexloom_decoder_new(0);
    struct Count count = {0, 0};
    /* The cut at 20 falls right after "Dump ", inside the second line, so the decoder must carry a
       half-read line from one call to the next. The sum expected is 65 + 66 + 255 = 386. */
    ok = decoder != NULL && hexloom_decoder_feed_to(decoder, text, 20, tally, &count) == 0 &&
         hexloom_decoder_feed_to(decoder, text + 20, size - 20, tally, &count) == 0 &&
         hexloom_decoder_finish_to(decoder, tally, &count) == 0 && count.bytes == 3 &&
         count.sum == 0x41 + 0x42 + 0xFF &&
         strcmp(hexloom_decoder_name(decoder, NULL, NULL), "c.bin") == 0;
    hexloom_decoder_free(decoder);
  }
  hexloom_free(text);
  puts(ok ? "consumer_c: ok" : "consumer_c: wrong");
  return ok ? 0 : 1;
}
