/* hexloom as a library, for C (C99) and anything that calls C: the same
 * decoder, encoder and rule of names as hexloom.hpp.  Memory handed out is
 * freed with the function named beside it.  Calls that allocate return 0, or
 * -1 when memory ran out, and then hand out nothing. */
#ifndef HEXLOOM_HEXLOOM_H
#define HEXLOOM_HEXLOOM_H

#include <stddef.h>

/* What the library exports: its calls alone, from a shared build. */
#if defined(_WIN32) && defined(HEXLOOM_SHARED)
#ifdef HEXLOOM_BUILDING
#define HEXLOOM_API __declspec(dllexport)
#else
#define HEXLOOM_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define HEXLOOM_API __attribute__((visibility("default")))
#else
#define HEXLOOM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hexloom_decoded {
  unsigned char* bytes;
  size_t size;
  char* name; /* NUL-terminated; "" when the header gives none */
  size_t name_size;
  int has_name;
  int name_cut; /* the header's name was longer than 79 bytes */
} hexloom_decoded;

/* Decodes size bytes of text, a whole dump, or data lines only where
 * data_lines_only is not 0. */
HEXLOOM_API int hexloom_decode(const char* text, size_t size, int data_lines_only,
                   hexloom_decoded* out);
HEXLOOM_API void hexloom_decoded_free(hexloom_decoded* decoded);

/* A decoder fed in pieces, as hexloom::api::Decoder; NULL when memory ran
 * out.  Each feed, flush and the finish hands out the bytes it decoded in
 * *bytes (*count of them; free with hexloom_free()). */
typedef struct hexloom_decoder hexloom_decoder;
HEXLOOM_API hexloom_decoder* hexloom_decoder_new(int data_lines_only);
HEXLOOM_API int hexloom_decoder_feed(hexloom_decoder* decoder, const char* piece, size_t size,
                                     unsigned char** bytes, size_t* count);
HEXLOOM_API int hexloom_decoder_flush(hexloom_decoder* decoder, unsigned char** bytes,
                                      size_t* count);
HEXLOOM_API int hexloom_decoder_finish(hexloom_decoder* decoder, unsigned char** bytes,
                                       size_t* count);
/* The same with the bytes given to sink, a run at a time, in order: the
 * decoder keeps no bytes.  A sink must return to the call, not jump out. */
typedef void (*hexloom_sink)(void* context, const unsigned char* bytes, size_t count);
HEXLOOM_API int hexloom_decoder_feed_to(hexloom_decoder* decoder, const char* piece,
                                        size_t size, hexloom_sink sink, void* context);
HEXLOOM_API int hexloom_decoder_flush_to(hexloom_decoder* decoder, hexloom_sink sink,
                                         void* context);
HEXLOOM_API int hexloom_decoder_finish_to(hexloom_decoder* decoder, hexloom_sink sink,
                                          void* context);
/* The header's name once settled, NUL-terminated, "" when it gave none. */
HEXLOOM_API const char* hexloom_decoder_name(const hexloom_decoder* decoder, int* has_name,
                                 int* name_cut);
HEXLOOM_API void hexloom_decoder_free(hexloom_decoder* decoder);

/* The dump hexloom-dump writes of size bytes under name, with CR LF line ends
 * where crlf is not 0, into *text (NUL-terminated, *text_size bytes before
 * the NUL); free it with hexloom_free(). */
HEXLOOM_API int hexloom_encode(const unsigned char* bytes, size_t size, const char* name,
                   size_t name_size, int crlf, char** text, size_t* text_size);
HEXLOOM_API void hexloom_free(void* memory);

/* What hexloom_check() finds of a whole dump, as hexloom::api::CheckReport
 * says; the texts are NUL-terminated and cut to their arrays. */
typedef struct hexloom_check_span {
  unsigned long long first_line, last_line, column;
  int what; /* as CheckReport::Ignored: 0 line, 1 rest, 2 past sixteen, 3 after a
               NUL, 4 wide number, 5 long run, 6 after a Ctrl-Z */
  int character;
} hexloom_check_span;

typedef struct hexloom_check_report {
  int header; /* 0 named, 1 no name, 2 no header */
  char name[80];
  int name_cut;
  const char* name_refusal; /* static, or NULL where hexloom takes the name */
  char skipped[2][33];
  unsigned long long skipped_line[2];
  unsigned long long bytes;
  unsigned long crc32;
  int has_declared_bytes;
  unsigned long long declared_bytes;
  int has_declared_crc32;
  unsigned long declared_crc32;
  unsigned long long malformed_declaration_line;
  size_t span_count;
  hexloom_check_span spans[8];
  unsigned long long lines_with_ignored_text;
  unsigned long long data_lines;
  unsigned forms; /* bit 1 << CheckReport::Form for each form recognised */
  int verdict;    /* 0 whole, 1 not whole, 2 nothing declared */
  int status;     /* hexloom-dump --check's: 0 or 1 */
} hexloom_check_report;

/* Checks size bytes of text, a whole dump, into *report. */
HEXLOOM_API int hexloom_check(const char* text, size_t size, hexloom_check_report* report);

/* Why hexloom refuses the name from a dump's header, as a phrase, or NULL
 * when it takes it: under Windows' rules where windows_rules is 1, POSIX
 * systems' where it is 0, this system's where it is -1.  The text is
 * static. */
HEXLOOM_API const char* hexloom_name_refusal(const char* name, size_t size, int windows_rules);

#ifdef __cplusplus
}
#endif

#endif
