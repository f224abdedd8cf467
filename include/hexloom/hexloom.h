/* hexloom as a library, for C (C99) and anything that calls C: the same
 * decoder, encoder, check and rule of names as hexloom.hpp.  Memory handed
 * out is freed with the function named beside it; every free takes NULL.
 * Calls return HEXLOOM_OK or a status below, and on failure hand out
 * nothing. */
#ifndef HEXLOOM_HEXLOOM_H
#define HEXLOOM_HEXLOOM_H

#include <stddef.h>

#include "hexloom/version.h"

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

/* The statuses of the calls; a sink's own non-zero value comes back as it
 * is, so a sink that stops should return a value above 0. */
#define HEXLOOM_OK 0
#define HEXLOOM_NO_MEMORY (-1)
#define HEXLOOM_BAD_ARGUMENT (-2) /* a null pointer, or a flag the call does not take */
#define HEXLOOM_FINISHED (-3)     /* a decoder finished already */
#define HEXLOOM_REFUSED_NAME (-4) /* a name hexloom would refuse or read as another */
#define HEXLOOM_NO_ROOM (-5)      /* more bytes than the caller's buffer holds */
/* A decoder's or an encoder's call made from inside its own sink: refused,
 * and kept as its failure, so that the call under way returns it too. */
#define HEXLOOM_REENTERED (-6)
/* An encoder's bytes beyond the size it was given, or a finish short of it:
 * nothing of that call is written. */
#define HEXLOOM_SIZE_MISMATCH (-7)

/* What a text is. */
#define HEXLOOM_WHOLE_DUMP 0 /* the header line, two lines thrown away, data lines */
#define HEXLOOM_DATA_LINES 1
/* The line ends of an encoded dump. */
#define HEXLOOM_LF 0
#define HEXLOOM_CRLF 1
/* Whose rules of names. */
#define HEXLOOM_NAMES_THIS_SYSTEM (-1)
#define HEXLOOM_NAMES_POSIX 0
#define HEXLOOM_NAMES_WINDOWS 1

/* The library's version, "1.6.0", which may be newer than the header's. */
HEXLOOM_API const char* hexloom_version(void);

typedef struct hexloom_decoded {
  unsigned char* bytes;
  size_t size;
  char* name; /* NUL-terminated; "" when the header gives none */
  size_t name_size;
  int has_name;
  int name_cut; /* the header's name was longer than 79 bytes */
} hexloom_decoded;

/* Decodes size bytes of text, what being HEXLOOM_WHOLE_DUMP or
 * HEXLOOM_DATA_LINES.  text may be NULL where size is 0. */
HEXLOOM_API int hexloom_decode(const char* text, size_t size, int what,
                               hexloom_decoded* out);
HEXLOOM_API void hexloom_decoded_free(hexloom_decoded* decoded);

/* The most bytes a text of size bytes can give: a number and a blank or a
 * line end to every two bytes of text. */
HEXLOOM_API size_t hexloom_decoded_bound(size_t size);
/* Decodes into the caller's buffer of room bytes, with no memory of its own
 * but the decoder's few kilobytes: *count bytes written, and the header's
 * name into name (room for 80 bytes, NUL-terminated; may be NULL) with
 * *has_name (may be NULL).  HEXLOOM_NO_ROOM where the bytes do not fit, which
 * a buffer of hexloom_decoded_bound(size) rules out. */
HEXLOOM_API int hexloom_decode_into(const char* text, size_t size, int what,
                                    unsigned char* buffer, size_t room, size_t* count,
                                    char* name, int* has_name);

/* A decoder fed in pieces, as hexloom::api::Decoder; NULL when memory ran
 * out or what is no HEXLOOM_WHOLE_DUMP or HEXLOOM_DATA_LINES.  Each feed,
 * flush and the finish hands out the bytes it decoded in *bytes (*count of
 * them; free with hexloom_free()).  A decoder keeps its first failure (no
 * memory, a sink that stopped it) and returns it from every later call; a
 * feed, flush or finish after the finish returns HEXLOOM_FINISHED. */
typedef struct hexloom_decoder hexloom_decoder;
HEXLOOM_API hexloom_decoder* hexloom_decoder_new(int what);
HEXLOOM_API int hexloom_decoder_feed(hexloom_decoder* decoder, const char* piece,
                                     size_t size, unsigned char** bytes, size_t* count);
HEXLOOM_API int hexloom_decoder_flush(hexloom_decoder* decoder, unsigned char** bytes,
                                      size_t* count);
HEXLOOM_API int hexloom_decoder_finish(hexloom_decoder* decoder, unsigned char** bytes,
                                       size_t* count);
/* The same with the bytes given to sink, a run at a time, in order: the
 * decoder keeps no bytes.  A sink returns 0 to go on; any other value (one
 * above 0, say, where its write failed) stops the decoder for good and is
 * the call's status.  A sink must return to the call, not jump out, and may
 * not call its own decoder (HEXLOOM_REENTERED) nor free it. */
typedef int (*hexloom_sink)(void* context, const unsigned char* bytes, size_t count);
HEXLOOM_API int hexloom_decoder_feed_to(hexloom_decoder* decoder, const char* piece,
                                        size_t size, hexloom_sink sink, void* context);
HEXLOOM_API int hexloom_decoder_flush_to(hexloom_decoder* decoder, hexloom_sink sink,
                                         void* context);
HEXLOOM_API int hexloom_decoder_finish_to(hexloom_decoder* decoder, hexloom_sink sink,
                                          void* context);
/* The header's name once settled, NUL-terminated, "" when it gave none (and
 * for a NULL decoder). */
HEXLOOM_API const char* hexloom_decoder_name(const hexloom_decoder* decoder,
                                             int* has_name, int* name_cut);
HEXLOOM_API void hexloom_decoder_free(hexloom_decoder* decoder);

/* The dump hexloom-dump writes of size bytes under name, line_end being
 * HEXLOOM_LF or HEXLOOM_CRLF, into *text (NUL-terminated, *text_size bytes
 * before the NUL); free it with hexloom_free().  A name that this system's
 * hexloom would refuse, or read back as another, is HEXLOOM_REFUSED_NAME
 * (hexloom_name_refusal() says why). */
HEXLOOM_API int hexloom_encode(const unsigned char* bytes, size_t size, const char* name,
                               size_t name_size, int line_end, char** text,
                               size_t* text_size);
HEXLOOM_API void hexloom_free(void* memory);

/* The same dump of bytes that come in pieces, as hexloom::api::Encoder: the
 * header at the first call (with the count where has_size is 1, which the
 * bytes fed must make: HEXLOOM_SIZE_MISMATCH otherwise), the data lines as
 * the bytes come, the last line at the finish, all given to sink.
 * NULL where memory ran out, a pointer or a flag is bad, or the name is one
 * hexloom would refuse or read back as another.  It keeps its first failure,
 * and refuses calls after its finish, as a decoder does. */
typedef struct hexloom_encoder hexloom_encoder;
HEXLOOM_API hexloom_encoder* hexloom_encoder_new(const char* name, size_t name_size,
                                                 int line_end, int has_size,
                                                 unsigned long long size);
HEXLOOM_API int hexloom_encoder_feed_to(hexloom_encoder* encoder,
                                        const unsigned char* bytes, size_t size,
                                        hexloom_sink sink, void* context);
HEXLOOM_API int hexloom_encoder_finish_to(hexloom_encoder* encoder, hexloom_sink sink,
                                          void* context);
HEXLOOM_API void hexloom_encoder_free(hexloom_encoder* encoder);

/* What hexloom_check() finds of a whole dump, as hexloom::api::CheckReport
 * says; the texts are NUL-terminated and cut to their arrays.  The values
 * are CheckReport's enums'. */
#define HEXLOOM_HEADER_NAMED 0   /* "Filename:" and a name */
#define HEXLOOM_HEADER_NO_NAME 1 /* "Filename:" and the text's end before a name */
#define HEXLOOM_HEADER_MISSING 2 /* the text does not start with "Filename:" */
#define HEXLOOM_IGNORED_LINE 0
#define HEXLOOM_IGNORED_REST 1
#define HEXLOOM_IGNORED_PAST_SIXTEEN 2
#define HEXLOOM_IGNORED_AFTER_NUL 3
#define HEXLOOM_IGNORED_WIDE_NUMBER 4
#define HEXLOOM_IGNORED_LONG_RUN 5
#define HEXLOOM_IGNORED_AFTER_CTRL_Z 6
#define HEXLOOM_FORM_OD_OFFSETS 0 /* forms holds 1 << each form recognised */
#define HEXLOOM_FORM_OD_REPEATS 1
#define HEXLOOM_FORM_WORDS 2
#define HEXLOOM_FORM_XXD 3
#define HEXLOOM_FORM_HEXDUMP_TEXT 4
#define HEXLOOM_FORM_XXD_PLAIN 5
#define HEXLOOM_VERDICT_WHOLE 0       /* a CRC-32 proves the bytes */
#define HEXLOOM_VERDICT_NOT_WHOLE 1   /* something shows a loss */
#define HEXLOOM_VERDICT_UNCONFIRMED 2 /* nothing shows a loss, nothing proves the bytes \
                                       */
#define HEXLOOM_VERDICT_UNKNOWN 2     /* its name before 1.6 */
#define HEXLOOM_FINDING_DATA_THROWN_AWAY 0 /* findings holds 1 << each */
#define HEXLOOM_FINDING_DECLARATION_THROWN_AWAY 1
#define HEXLOOM_FINDING_LINE_ENDS_LOST 2
#define HEXLOOM_FINDING_NAMES_DIFFER 3
#define HEXLOOM_FINDING_HEADER_WRAPPED 4
#define HEXLOOM_FINDING_CUT_SHORT 5
#define HEXLOOM_FINDING_NAME_WITH_FOLDER 6
#define HEXLOOM_TRANSIT_CRS_ALONE 0 /* transits holds 1 << each */
#define HEXLOOM_TRANSIT_LINE_SEPARATORS 1
#define HEXLOOM_TRANSIT_MAIL_QUOTES 2
#define HEXLOOM_TRANSIT_LINE_NUMBERS 3
#define HEXLOOM_TRANSIT_BYTE_ORDER_MARK 4
#define HEXLOOM_TRANSIT_UTF16 5
#define HEXLOOM_TRANSIT_NO_BREAK_SPACES 6
#define HEXLOOM_TRANSIT_GZIP 7
#define HEXLOOM_TRANSIT_BASE64 8
#define HEXLOOM_BLOCK_DAMAGED 0
#define HEXLOOM_BLOCK_MISSING 1
#define HEXLOOM_BLOCK_OUT_OF_ORDER 2

typedef struct hexloom_check_span {
  unsigned long long first_line, last_line, column;
  int what; /* HEXLOOM_IGNORED_* */
  int character;
} hexloom_check_span;

typedef struct hexloom_check_report {
  int header; /* HEXLOOM_HEADER_* */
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
  unsigned forms; /* bit 1 << HEXLOOM_FORM_* for each form recognised */
  int verdict;    /* HEXLOOM_VERDICT_* */
  int status;     /* hexloom-dump --check's: 0 whole, 1 not whole, 2 unconfirmed */
} hexloom_check_report;

/* Checks size bytes of text, a whole dump, into *report. */
HEXLOOM_API int hexloom_check(const char* text, size_t size,
                              hexloom_check_report* report);

/* A block of hexloom-dump's that does not give what its block line
 * declares, as hexloom::api::CheckReport::Block says. */
typedef struct hexloom_check_block {
  int fault; /* HEXLOOM_BLOCK_* */
  unsigned long long first_byte, last_byte, first_line, last_line, bytes;
  unsigned long crc32;
  unsigned long long mend_line, mend_column; /* 0 where no mending is found */
  char mend_from, mend_to;
} hexloom_check_block;

/* What a check finds beyond hexloom_check_report, since 1.6: its caller
 * sets size to sizeof(hexloom_check_more), so that a later library fills
 * only what the caller's struct holds. */
typedef struct hexloom_check_more {
  size_t size;
  unsigned long long blocks; /* block lines read */
  unsigned long long bad_block_count;
  size_t bad_blocks_kept;
  hexloom_check_block bad_blocks[8];
  unsigned findings; /* bit 1 << HEXLOOM_FINDING_* for each */
  unsigned transits; /* bit 1 << HEXLOOM_TRANSIT_* for each */
} hexloom_check_more;

/* As hexloom_check(), with more into *more, whose size its caller set. */
HEXLOOM_API int hexloom_check_ex(const char* text, size_t size,
                                 hexloom_check_report* report, hexloom_check_more* more);

/* The forms hexloom_repair() reads, as hexloom::api::RepairReport::Form. */
#define HEXLOOM_READ_AS_NONE 0
#define HEXLOOM_READ_AS_HEXLOOM 1
#define HEXLOOM_READ_AS_OD 2           /* od, or hexdump without -C */
#define HEXLOOM_READ_AS_HEXDUMP_TEXT 3 /* hexdump -C */
#define HEXLOOM_READ_AS_XXD 4
#define HEXLOOM_READ_AS_HEX_NUMBERS 5 /* numbers or digits without offsets */
#define HEXLOOM_READ_AS_HEX_STRING 6
#define HEXLOOM_READ_AS_C_ARRAY 7 /* xxd -i */
#define HEXLOOM_READ_AS_GDB 8
#define HEXLOOM_READ_AS_FORMAT_HEX 9
#define HEXLOOM_READ_AS_DEBUGGER 10
/* The byte order of numbers wider than a byte (od -tx2, hexdump). */
#define HEXLOOM_ORDER_NATIVE 0
#define HEXLOOM_ORDER_LITTLE 1
#define HEXLOOM_ORDER_BIG 2

/* What hexloom_repair() finds, as hexloom::api::RepairReport: its caller
 * sets size to sizeof(hexloom_repair_report), so that a later library
 * fills only what the caller's struct holds. */
typedef struct hexloom_repair_report {
  size_t size;
  int status; /* 0 every byte proven, 1 some not recovered, 2 nothing proves them */
  int form;   /* HEXLOOM_READ_AS_* */
  unsigned long long bytes;
  unsigned long crc32;
  unsigned long long problem_count;
  unsigned long long next_dump_line; /* a further dump starts there; 0: none */
  char name[80];                     /* NUL-terminated; "" where none */
  /* The report in words, a line each, NUL-terminated, cut at a line's end
   * where longer. */
  char text[4096];
} hexloom_repair_report;

/* Reads size bytes of text in hexloom-dump's form or another tool's, with
 * what mail, chat and editors do to a text undone, and writes hexloom-dump's
 * dump of its bytes into *dump (NUL-terminated, *dump_size bytes before the
 * NUL; "" where nothing could be written), freed with hexloom_free(); name
 * (name_size bytes) is the dump's, or NULL for the one the text gives;
 * order is HEXLOOM_ORDER_*.  The report into *report, whose size its
 * caller set. */
HEXLOOM_API int hexloom_repair(const char* text, size_t size, const char* name,
                               size_t name_size, int order, char** dump,
                               size_t* dump_size, hexloom_repair_report* report);

/* Why hexloom refuses the name from a dump's header, as a phrase, or NULL
 * when it takes it, under the rules HEXLOOM_NAMES_THIS_SYSTEM,
 * HEXLOOM_NAMES_POSIX or HEXLOOM_NAMES_WINDOWS; for other rules, or a NULL
 * name with a size, a phrase that says so.  The text is static. */
HEXLOOM_API const char* hexloom_name_refusal(const char* name, size_t size, int rules);

#ifdef __cplusplus
}
#endif

#endif
