// The C calls (hexloom.h), over the C++ ones: every pointer and flag
// checked, a decoder's first failure kept, the bytes handed out in memory
// from malloc without a copy.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>

#include "hexloom/hexloom.h"
#include "library/api_internal.h"
#include "repair/report_text.h"

#ifndef HEXLOOM_VERSION
#error "the build defines HEXLOOM_VERSION"
#endif

namespace {

namespace api = hexloom::api;

// Turns the C integer into the enum, or nothing for a value that is neither constant, so that each
// caller answers in its own way: hexloom_decoder_new with a null pointer, the decode calls with
// HEXLOOM_BAD_ARGUMENT.
std::optional<api::Text> text_kind(int what) {
  if (what == HEXLOOM_WHOLE_DUMP) return api::Text::whole_dump;
  if (what == HEXLOOM_DATA_LINES) return api::Text::data_lines;
  return std::nullopt;
}

// A text may be empty with no address at all.
bool valid_text(const char* text, size_t size) { return text != nullptr || size == 0; }

// A sink of C's that asked to stop, with what it returned.
struct Stopped {
  int status;
};

// Turns a C callback, which can report trouble only through its return value, into a sink that
// throws. The exception unwinds through the decoder or encoder up to run_step, where
// failure_status gives back the callback's own number.
class CSink : public api::Sink {
 public:
  CSink(hexloom_sink sink, void* context) : sink_(sink), context_(context) {}
  void take(std::span<const std::uint8_t> bytes) override {
    const int status = sink_(context_, bytes.data(), bytes.size());
    // The decoder takes nothing more once its sink throws.
    if (status != 0) throw Stopped{status};
  }

 private:
  hexloom_sink sink_;
  void* context_;
};

// The status of the exception under way: none may leave a C call.
int failure_status() noexcept {
  // Rethrows the exception under way to sort it by type, so this may be called only from inside a
  // catch block: with no exception under way, the bare throw ends the program.
  try {
    throw;
  } catch (const Stopped& stopped) {
    // The callback's value goes back to the caller unchanged, so a callback that returns one of
    // the HEXLOOM codes cannot be told apart from the library returning it.
    return stopped.status;
  } catch (const api::UsageError& error) {
    switch (error.kind()) {
      case api::UsageError::Kind::reentered:
        return HEXLOOM_REENTERED;
      case api::UsageError::Kind::size_mismatch:
        return HEXLOOM_SIZE_MISMATCH;
      case api::UsageError::Kind::finished:
        return HEXLOOM_FINISHED;
    }
    // Reached only for a kind the switch does not name. A new UsageError kind needs a case above,
    // or it is reported as lack of memory.
    return HEXLOOM_NO_MEMORY;
  } catch (...) {
    // std::bad_alloc, and std::length_error for more than a string or a
    // vector holds: what memory cannot hold either way.
    return HEXLOOM_NO_MEMORY;
  }
}

// Bytes gathered where malloc() put them, so that they are handed out as
// they are.
class MallocSink : public api::Sink {
 public:
  // The block has one owner, which frees it unless release() gave it away. A copy would free it
  // twice, so copying is ruled out.
  MallocSink() = default;
  MallocSink(const MallocSink&) = delete;
  MallocSink& operator=(const MallocSink&) = delete;
  ~MallocSink() override { std::free(bytes_); }

  void take(std::span<const std::uint8_t> bytes) override {
    // Holds size_ <= capacity_, so the subtraction cannot wrap. Doubling keeps the number of moves
    // low, and the second term covers a run larger than the doubled block: from empty, a run of
    // 100 bytes gives max(0, 100) = 100, and 10 more give max(200, 110) = 200.
    if (bytes.size() > capacity_ - size_) {
      const std::size_t capacity = std::max(2 * capacity_, size_ + bytes.size());
      // Kept in a pointer of its own until checked: when realloc fails, the old block is still
      // allocated, and bytes_ must go on pointing to it for the destructor to free.
      void* grown = std::realloc(bytes_, capacity);
      if (grown == nullptr) throw std::bad_alloc();
      bytes_ = static_cast<unsigned char*>(grown);
      capacity_ = capacity;
    }
    std::memcpy(bytes_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

  // Hands the bytes out (a byte at least, so that they have an address).
  unsigned char* release(size_t* count) {
    // With no bytes taken there is no block yet. One byte is allocated so that success gives a
    // pointer that is not null even for a count of 0.
    if (bytes_ == nullptr) bytes_ = static_cast<unsigned char*>(std::malloc(1));
    if (bytes_ == nullptr) throw std::bad_alloc();
    *count = size_;
    unsigned char* bytes = bytes_;
    // Ownership passes to the caller here. The fields go back to empty, so the destructor frees a
    // null pointer, which does nothing, and the sink could gather again from the start.
    bytes_ = nullptr;
    size_ = capacity_ = 0;
    return bytes;
  }

 private:
  unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace

namespace hexloom {

// What a decoder and an encoder keep of their calls.
struct Steps {
  // Once this is not HEXLOOM_OK, run_step returns it for each later call without running the step.
  // Nothing sets it back, so the object is then good only for being freed.
  int failure = HEXLOOM_OK;  // the first, kept
  bool finished = false;
};

}  // namespace hexloom

using hexloom::Steps;

// Derives from Steps, so that run_step handles decoders and encoders alike through one pointer. A
// null hexloom_decoder pointer converts to a null Steps pointer, which run_step tests.
struct hexloom_decoder : Steps {
  explicit hexloom_decoder(api::Text what) : decoder(what) {}
  api::Decoder decoder;
};

struct hexloom_encoder : Steps {
  hexloom_encoder(std::string_view name, api::LineEnd end,
                  std::optional<std::uint64_t> size)
      : encoder(name, end, size) {}
  api::Encoder encoder;
};

namespace {

// Runs a step of a decoder or an encoder, once it may: the first failure is
// kept, and what comes after the finish is refused.
// A call refused from inside the sink is kept too, so that the call under
// way, which its sink may not tell, returns it as well.
template <class Step>
int run_step(Steps* steps, bool finishes, Step step) {
  // These tests come before the step runs, and the steps use the decoder or encoder pointer
  // without a test of their own. Neither HEXLOOM_BAD_ARGUMENT nor HEXLOOM_FINISHED is stored in
  // failure: a call after the finish leaves the state as it was.
  if (steps == nullptr) return HEXLOOM_BAD_ARGUMENT;
  if (steps->failure != HEXLOOM_OK) return steps->failure;
  if (steps->finished) return HEXLOOM_FINISHED;
  try {
    step();
    // The step can return normally with a failure already stored: its sink called back into the
    // same object, that inner call stored HEXLOOM_REENTERED, and the sink then returned 0. The
    // object then does not count as finished, and the outer call returns the stored failure.
    if (steps->failure == HEXLOOM_OK) steps->finished = finishes;
  } catch (...) {
    const int status = failure_status();
    // An inner call may have stored its failure before this exception came. If a sink gets
    // HEXLOOM_REENTERED and then returns 7 to stop, the outer call returns HEXLOOM_REENTERED and
    // not 7.
    if (steps->failure == HEXLOOM_OK) steps->failure = status;
  }
  return steps->failure;
}

// A step whose bytes are handed out in memory of their own.
template <class Step>
int hand_out(hexloom_decoder* decoder, bool finishes, unsigned char** bytes,
             size_t* count, Step step) {
  // Refused before run_step, so a wrong argument is not kept as the decoder's failure, and the
  // caller may repeat the call with a right one.
  if (bytes == nullptr || count == nullptr) return HEXLOOM_BAD_ARGUMENT;
  *bytes = nullptr;
  *count = 0;
  // Lives outside the step, so that when the step fails part of the way, its destructor frees what
  // was gathered. The caller then gets a null pointer and a count of 0, not part of the bytes.
  MallocSink out;
  size_t size = 0;
  unsigned char* handed = nullptr;
  const int status = run_step(decoder, finishes, [&] {
    step(out);
    // Done inside the step because release() can throw std::bad_alloc: run_step then turns it into
    // a status and keeps it, and no exception leaves the C call.
    handed = out.release(&size);
  });
  if (status == HEXLOOM_OK) {
    *bytes = handed;
    *count = size;
  }
  return status;
}

// A step whose bytes go to the caller's sink.
template <class Step>
int give_out(Steps* steps, bool finishes, hexloom_sink sink, void* context, Step step) {
  if (sink == nullptr) return HEXLOOM_BAD_ARGUMENT;
  // Built anew for each call, so the callback and its context may differ from one call to the next
  // on the same decoder or encoder.
  CSink out(sink, context);
  return run_step(steps, finishes, [&] { step(out); });
}

}  // namespace

extern "C" {

const char* hexloom_version(void) { return HEXLOOM_VERSION; }

// A null result stands for an unknown kind of text and for a failed construction alike. The
// constructor may throw, and no exception may pass into C.
hexloom_decoder* hexloom_decoder_new(int what) {
  const std::optional<api::Text> kind = text_kind(what);
  if (!kind) return nullptr;
  try {
    return new hexloom_decoder(*kind);
  } catch (...) {
    return nullptr;
  }
}

int hexloom_decode(const char* text, size_t size, int what, hexloom_decoded* out) {
  const std::optional<api::Text> kind = text_kind(what);
  // Tested before *out is cleared, so a refused call leaves the struct as it was. After the tests
  // it is overwritten without freeing its pointers: results of an earlier decode must go through
  // hexloom_decoded_free first.
  if (out == nullptr || !kind || !valid_text(text, size)) return HEXLOOM_BAD_ARGUMENT;
  *out = hexloom_decoded{};
  try {
    MallocSink bytes;
    const api::Decoded decoded = api::decode({text, size}, bytes, *kind);
    // Copied even when the dump has no name: an empty name becomes a block holding one NUL, so
    // out->name is not null on success. A name of 5 bytes takes 6, and name_size stays 5.
    out->name = hexloom::copy_out(decoded.name.data(), decoded.name.size());
    // The bytes still belong to the MallocSink at this point, so returning frees them, and *out is
    // still all zeros and nulls.
    if (out->name == nullptr) return HEXLOOM_NO_MEMORY;
    out->bytes = bytes.release(&out->size);
    out->name_size = decoded.name.size();
    out->has_name = decoded.has_name ? 1 : 0;
    out->name_cut = decoded.name_cut ? 1 : 0;
    return HEXLOOM_OK;
  } catch (...) {
    // Frees the name when release() below it threw, and sets the struct back to zeros, so the
    // caller gets no half-filled result and may still pass it to hexloom_decoded_free.
    hexloom_decoded_free(out);
    return failure_status();
  }
}

void hexloom_decoded_free(hexloom_decoded* decoded) {
  if (decoded == nullptr) return;
  // Both blocks came from malloc, in MallocSink and copy_out. Clearing the struct afterwards makes
  // a second call on it harmless, since free() does nothing with a null pointer.
  std::free(decoded->bytes);
  std::free(decoded->name);
  *decoded = hexloom_decoded{};
}

size_t hexloom_decoded_bound(size_t size) { return api::decoded_bound(size); }

int hexloom_decode_into(const char* text, size_t size, int what, unsigned char* buffer,
                        size_t room, size_t* count, char* name, int* has_name) {
  const std::optional<api::Text> kind = text_kind(what);
  // A null buffer is accepted with room 0, where a dump that decodes to no bytes still fits.
  if (!kind || !valid_text(text, size) || (buffer == nullptr && room > 0) ||
      count == nullptr) {
    return HEXLOOM_BAD_ARGUMENT;
  }
  *count = 0;
  try {
    const api::DecodedInto got = api::decode_into({text, size}, {buffer, room}, *kind);
    *count = got.size;
    // Copies the whole array, whatever the length of the name, so the caller's name must have room
    // for all of DecodedInto's name field. When decoding throws, name and has_name are left
    // untouched and *count stays 0.
    if (name != nullptr) std::memcpy(name, got.name, sizeof got.name);
    if (has_name != nullptr) *has_name = got.has_name ? 1 : 0;
    // With HEXLOOM_NO_ROOM, *count is the sum of the runs that did fit into the buffer, not the
    // size the whole dump needs. A run that does not fit is left out as a whole, not cut.
    return got.fits ? HEXLOOM_OK : HEXLOOM_NO_ROOM;
  } catch (...) {
    return failure_status();
  }
}

int hexloom_encode(const unsigned char* bytes, size_t size, const char* name,
                   size_t name_size, int line_end, char** text, size_t* text_size) {
  // The results are cleared before the other arguments are looked at, so after any return past
  // this line *text is either null or a block to free.
  if (text == nullptr || text_size == nullptr) return HEXLOOM_BAD_ARGUMENT;
  *text = nullptr;
  *text_size = 0;
  if ((bytes == nullptr && size > 0) || name == nullptr ||
      (line_end != HEXLOOM_LF && line_end != HEXLOOM_CRLF)) {
    return HEXLOOM_BAD_ARGUMENT;
  }
  // The one rule of names: nothing the program would refuse, or read back
  // as another name (empty, white space, a NUL, over 79 bytes).
  if (!api::name_refusal({name, name_size}).empty()) return HEXLOOM_REFUSED_NAME;
  try {
    // The dump exists twice for a moment, as the string and as the malloc copy, so a large input
    // needs memory for both. The copy ends in a NUL that *text_size does not count.
    const std::string dump =
        api::encode({bytes, size}, {name, name_size},
                    line_end == HEXLOOM_CRLF ? api::LineEnd::crlf : api::LineEnd::lf);
    *text = hexloom::copy_out(dump.data(), dump.size());
    if (*text == nullptr) return HEXLOOM_NO_MEMORY;
    *text_size = dump.size();
    return HEXLOOM_OK;
  } catch (...) {
    return failure_status();
  }
}

// copy_report takes the smaller of the two sizes, so without this a longer list in the C++ report
// would lose its last spans without a word.
static_assert(std::size(hexloom_check_report{}.spans) == api::CheckReport::kMaxSpans);
// The report's enums are passed on as their values.
using Report = api::CheckReport;
// The reports cast these enums straight to int, so reordering one would change what C programs are
// told. These assertions stop the build instead. They do not notice an added enumerator: it needs
// its constant in hexloom.h and a line here.
static_assert(static_cast<int>(Report::Header::named) == HEXLOOM_HEADER_NAMED &&
              static_cast<int>(Report::Header::no_name) == HEXLOOM_HEADER_NO_NAME &&
              static_cast<int>(Report::Header::missing) == HEXLOOM_HEADER_MISSING);
static_assert(
    static_cast<int>(Report::Ignored::line) == HEXLOOM_IGNORED_LINE &&
    static_cast<int>(Report::Ignored::rest) == HEXLOOM_IGNORED_REST &&
    static_cast<int>(Report::Ignored::past_sixteen) == HEXLOOM_IGNORED_PAST_SIXTEEN &&
    static_cast<int>(Report::Ignored::after_nul) == HEXLOOM_IGNORED_AFTER_NUL &&
    static_cast<int>(Report::Ignored::wide_number) == HEXLOOM_IGNORED_WIDE_NUMBER &&
    static_cast<int>(Report::Ignored::long_run) == HEXLOOM_IGNORED_LONG_RUN &&
    static_cast<int>(Report::Ignored::after_ctrl_z) == HEXLOOM_IGNORED_AFTER_CTRL_Z);
// These values also serve as bit positions: copy_report sets bit 1u << value in forms, so each
// must stay below the number of bits in an unsigned int.
static_assert(static_cast<int>(Report::Form::od_offsets) == HEXLOOM_FORM_OD_OFFSETS &&
              static_cast<int>(Report::Form::od_repeats) == HEXLOOM_FORM_OD_REPEATS &&
              static_cast<int>(Report::Form::words) == HEXLOOM_FORM_WORDS &&
              static_cast<int>(Report::Form::xxd) == HEXLOOM_FORM_XXD &&
              static_cast<int>(Report::Form::hexdump_text) == HEXLOOM_FORM_HEXDUMP_TEXT &&
              static_cast<int>(Report::Form::xxd_plain) == HEXLOOM_FORM_XXD_PLAIN);
using Repair = hexloom::api::RepairReport;
static_assert(static_cast<int>(Repair::Form::none) == HEXLOOM_READ_AS_NONE &&
              static_cast<int>(Repair::Form::hexloom) == HEXLOOM_READ_AS_HEXLOOM &&
              static_cast<int>(Repair::Form::od) == HEXLOOM_READ_AS_OD &&
              static_cast<int>(Repair::Form::hexdump_text) == HEXLOOM_READ_AS_HEXDUMP_TEXT &&
              static_cast<int>(Repair::Form::xxd) == HEXLOOM_READ_AS_XXD &&
              static_cast<int>(Repair::Form::hex_numbers) == HEXLOOM_READ_AS_HEX_NUMBERS &&
              static_cast<int>(Repair::Form::hex_string) == HEXLOOM_READ_AS_HEX_STRING &&
              static_cast<int>(Repair::Form::c_array) == HEXLOOM_READ_AS_C_ARRAY &&
              static_cast<int>(Repair::Form::gdb) == HEXLOOM_READ_AS_GDB &&
              static_cast<int>(Repair::Form::format_hex) == HEXLOOM_READ_AS_FORMAT_HEX &&
              static_cast<int>(Repair::Form::debugger) == HEXLOOM_READ_AS_DEBUGGER);
static_assert(static_cast<int>(Report::Verdict::whole) == HEXLOOM_VERDICT_WHOLE &&
              static_cast<int>(Report::Verdict::not_whole) == HEXLOOM_VERDICT_NOT_WHOLE &&
              static_cast<int>(Report::Verdict::unconfirmed) ==
                  HEXLOOM_VERDICT_UNCONFIRMED);
static_assert(std::size(hexloom_check_more{}.bad_blocks) == api::CheckReport::kMaxBlocks);
static_assert(static_cast<int>(Report::Block::Fault::damaged) == HEXLOOM_BLOCK_DAMAGED &&
              static_cast<int>(Report::Block::Fault::missing) == HEXLOOM_BLOCK_MISSING &&
              static_cast<int>(Report::Block::Fault::out_of_order) ==
                  HEXLOOM_BLOCK_OUT_OF_ORDER);
// Bit positions as well, for the findings mask that more_of builds. The transits below are used in
// the same way.
static_assert(
    static_cast<int>(Report::Finding::data_thrown_away) ==
        HEXLOOM_FINDING_DATA_THROWN_AWAY &&
    static_cast<int>(Report::Finding::declaration_thrown_away) ==
        HEXLOOM_FINDING_DECLARATION_THROWN_AWAY &&
    static_cast<int>(Report::Finding::line_ends_lost) == HEXLOOM_FINDING_LINE_ENDS_LOST &&
    static_cast<int>(Report::Finding::names_differ) == HEXLOOM_FINDING_NAMES_DIFFER &&
    static_cast<int>(Report::Finding::header_wrapped) == HEXLOOM_FINDING_HEADER_WRAPPED &&
    static_cast<int>(Report::Finding::cut_short) == HEXLOOM_FINDING_CUT_SHORT &&
    static_cast<int>(Report::Finding::name_with_folder) ==
        HEXLOOM_FINDING_NAME_WITH_FOLDER);
static_assert(static_cast<int>(Report::Transit::crs_alone) == HEXLOOM_TRANSIT_CRS_ALONE &&
              static_cast<int>(Report::Transit::line_separators) ==
                  HEXLOOM_TRANSIT_LINE_SEPARATORS &&
              static_cast<int>(Report::Transit::mail_quotes) ==
                  HEXLOOM_TRANSIT_MAIL_QUOTES &&
              static_cast<int>(Report::Transit::line_numbers) ==
                  HEXLOOM_TRANSIT_LINE_NUMBERS &&
              static_cast<int>(Report::Transit::byte_order_mark) ==
                  HEXLOOM_TRANSIT_BYTE_ORDER_MARK &&
              static_cast<int>(Report::Transit::utf16) == HEXLOOM_TRANSIT_UTF16 &&
              static_cast<int>(Report::Transit::no_break_spaces) ==
                  HEXLOOM_TRANSIT_NO_BREAK_SPACES &&
              static_cast<int>(Report::Transit::gzip) == HEXLOOM_TRANSIT_GZIP &&
              static_cast<int>(Report::Transit::base64) == HEXLOOM_TRANSIT_BASE64);

namespace {

// Expects *report to be zeroed, as hexloom_check_ex does before the call: forms is built up with
// |= and the unused spans are not written.
void copy_report(const api::CheckReport& got, hexloom_check_report* report) {
  // Room counts the closing NUL: 100 bytes into an array of 80 keep the first 79, with the NUL at
  // index 79. The size test skips memcpy for an empty view, which may have no address.
  const auto cut_copy = [](std::string_view from, char* to, std::size_t room) {
    const std::size_t size = std::min(from.size(), room - 1);
    if (size > 0) std::memcpy(to, from.data(), size);
    to[size] = '\0';
  };
  report->header = static_cast<int>(got.header);
  cut_copy(got.name, report->name, sizeof report->name);
  report->name_cut = got.name_cut ? 1 : 0;
  // The phrases are static text, ended by a NUL.
  report->name_refusal = got.name_refusal.empty() ? nullptr : got.name_refusal.data();
  for (int i = 0; i < 2; ++i) {
    cut_copy(got.skipped[i], report->skipped[i], sizeof report->skipped[i]);
    report->skipped_line[i] = got.skipped_line[i];
  }
  report->bytes = got.bytes;
  report->crc32 = got.crc32;
  report->has_declared_bytes = got.has_declared_bytes ? 1 : 0;
  report->declared_bytes = got.declared_bytes;
  report->has_declared_crc32 = got.has_declared_crc32 ? 1 : 0;
  report->declared_crc32 = got.declared_crc32;
  report->malformed_declaration_line = got.malformed_declaration_line;
  report->span_count = std::min(got.spans.size(), std::size(report->spans));
  for (std::size_t i = 0; i < report->span_count; ++i) {
    const auto& span = got.spans[i];
    // Filled by position, so this order must match the order of the fields of the span struct in
    // hexloom.h.
    report->spans[i] = {span.first_line, span.last_line, span.column,
                        static_cast<int>(span.what), span.character};
  }
  report->lines_with_ignored_text = got.lines_with_ignored_text;
  report->data_lines = got.data_lines;
  // One bit for each form seen: forms with the values 1 and 3 give 2 | 8 = 10. A form listed twice
  // sets the same bit again.
  for (const auto form : got.forms) report->forms |= 1u << static_cast<unsigned>(form);
  report->verdict = static_cast<int>(got.verdict);
  // The outcome of the check goes here. The return value of hexloom_check_ex tells only whether
  // the check could be run, so HEXLOOM_OK does not mean that the dump is whole.
  report->status = got.status();
}

// Builds the full struct as this library knows it. The caller's own struct may be shorter, so
// hexloom_check_ex copies over only the part that fits.
hexloom_check_more more_of(const api::CheckReport& got) {
  hexloom_check_more more{};
  more.size = sizeof more;
  more.blocks = got.blocks;
  more.bad_block_count = got.bad_block_count;
  // Tells how many entries of bad_blocks are filled, while bad_block_count is passed on as the
  // check counted it. Readers must loop up to bad_blocks_kept.
  more.bad_blocks_kept = std::min(got.bad_blocks.size(), std::size(more.bad_blocks));
  for (std::size_t i = 0; i < more.bad_blocks_kept; ++i) {
    const auto& b = got.bad_blocks[i];
    more.bad_blocks[i] = {static_cast<int>(b.fault),
                          b.first_byte,
                          b.last_byte,
                          b.first_line,
                          b.last_line,
                          b.bytes,
                          b.crc32,
                          b.mend_line,
                          b.mend_column,
                          b.mend_from,
                          b.mend_to};
  }
  for (const auto& note : got.findings)
    more.findings |= 1u << static_cast<unsigned>(note.what);
  for (const auto transit : got.transits)
    more.transits |= 1u << static_cast<unsigned>(transit);
  return more;
}

}  // namespace

int hexloom_check(const char* text, size_t size, hexloom_check_report* report) {
  return hexloom_check_ex(text, size, report, nullptr);
}

int hexloom_check_ex(const char* text, size_t size, hexloom_check_report* report,
                     hexloom_check_more* more) {
  if (report == nullptr || (text == nullptr && size > 0)) return HEXLOOM_BAD_ARGUMENT;
  // The caller sets size to the size of its own struct before the call. It must cover at least the
  // size field itself, or the subtraction in the copy below would wrap round to a huge count.
  if (more != nullptr && more->size < sizeof more->size) return HEXLOOM_BAD_ARGUMENT;
  *report = hexloom_check_report{};
  try {
    const api::CheckReport got = api::check({text, size});
    copy_report(got, report);
    if (more != nullptr) {
      // As much as the caller's struct holds, its size left as it is.
      const hexloom_check_more all = more_of(got);
      // Lets a program built with a shorter struct work with this library. If its size is 40 and
      // the size field takes 8 bytes, the 32 bytes after that field are copied. If its struct is
      // longer than ours, the bytes past ours stay as they were. This needs size to be the first
      // field, and new fields to go at the end.
      const std::size_t room = std::min(more->size, sizeof all);
      std::memcpy(reinterpret_cast<char*>(more) + sizeof all.size,
                  reinterpret_cast<const char*>(&all) + sizeof all.size,
                  room - sizeof all.size);
    }
    return HEXLOOM_OK;
  } catch (...) {
    *report = hexloom_check_report{};
    return failure_status();
  }
}

int hexloom_repair(const char* text, size_t size, const char* name, size_t name_size,
                   int order, char** dump, size_t* dump_size,
                   hexloom_repair_report* report) {
  // As in hexloom_check_ex, report->size must be set by the caller and cover at least the size
  // field. A refusal here leaves *dump and *dump_size untouched.
  if (dump == nullptr || dump_size == nullptr || report == nullptr ||
      report->size < sizeof report->size || (text == nullptr && size > 0) ||
      (name == nullptr && name_size > 0) || order < HEXLOOM_ORDER_NATIVE ||
      order > HEXLOOM_ORDER_BIG)
    return HEXLOOM_BAD_ARGUMENT;
  *dump = nullptr;
  *dump_size = 0;
  // A null name means that none is given, and options.name keeps its default. A name that is given
  // must pass the same rule as in hexloom_encode.
  if (name != nullptr && !api::name_refusal({name, name_size}).empty())
    return HEXLOOM_REFUSED_NAME;
  try {
    api::RepairOptions options;
    if (name != nullptr) options.name.assign(name, name_size);
    options.order = order == HEXLOOM_ORDER_LITTLE ? api::RepairOptions::WordOrder::little
                    : order == HEXLOOM_ORDER_BIG  ? api::RepairOptions::WordOrder::big
                                                  : api::RepairOptions::WordOrder::native;
    const api::Repaired repaired = api::repair({text, size}, options);
    hexloom_repair_report all{};
    all.size = sizeof all;
    // The result of the repair is told here, apart from the return value: the call returns
    // HEXLOOM_OK whenever it could run and hand out its dump.
    all.status = repaired.report.status();
    all.form = static_cast<int>(repaired.report.form);
    all.bytes = repaired.report.bytes;
    all.crc32 = repaired.report.crc32;
    all.problem_count = repaired.report.problem_count;
    all.next_dump_line = repaired.report.next_dump_line;
    const std::string& got_name = repaired.report.name;
    // The struct was zeroed above and at most all but one byte of the array is filled, so the name
    // ends in a NUL even when it is cut.
    std::memcpy(all.name, got_name.data(), std::min(got_name.size(), sizeof all.name - 1));
    std::string words = hexloom::repair_report_text(repaired.report, "", "");
    // Cuts a long report back to whole lines. With room for 10, lines of 3, 3 and 5 characters,
    // feeds included, are cut to 9 and then to 6, just after the second feed. With no line feed in
    // what is left, rfind gives npos, npos + 1 is 0, and the text is empty.
    if (words.size() >= sizeof all.text) {
      words.resize(sizeof all.text - 1);
      words.resize(words.rfind('\n') + 1);
    }
    std::memcpy(all.text, words.data(), words.size());
    *dump = hexloom::copy_out(repaired.dump.data(), repaired.dump.size());
    if (*dump == nullptr) return HEXLOOM_NO_MEMORY;
    *dump_size = repaired.dump.size();
    // As much as the caller's struct holds, its size left as it is.
    const std::size_t room = std::min(report->size, sizeof all);
    // The report is written last, once the dump has been copied, so a call that fails leaves the
    // caller's report as it was.
    std::memcpy(reinterpret_cast<char*>(report) + sizeof all.size,
                reinterpret_cast<const char*>(&all) + sizeof all.size, room - sizeof all.size);
    return HEXLOOM_OK;
  } catch (...) {
    std::free(*dump);
    *dump = nullptr;
    return failure_status();
  }
}

// Gives memory back through the library's own C runtime. On Windows a program may be linked with
// another runtime, whose free() must not be given these blocks.
void hexloom_free(void* memory) { std::free(memory); }

int hexloom_decoder_feed(hexloom_decoder* decoder, const char* piece, size_t size,
                         unsigned char** bytes, size_t* count) {
  if (!valid_text(piece, size)) return HEXLOOM_BAD_ARGUMENT;
  // The lambda uses decoder without a test: run_step has refused a null one before it runs the
  // step.
  return hand_out(decoder, false, bytes, count, [&](api::Sink& out) {
    decoder->decoder.feed({piece, size}, out);
  });
}

int hexloom_decoder_flush(hexloom_decoder* decoder, unsigned char** bytes,
                          size_t* count) {
  return hand_out(decoder, false, bytes, count,
                  [&](api::Sink& out) { decoder->decoder.flush(out); });
}

int hexloom_decoder_finish(hexloom_decoder* decoder, unsigned char** bytes,
                           size_t* count) {
  // Passing true closes the decoder when the step succeeds: later feeds, flushes and finishes
  // return HEXLOOM_FINISHED. A finish that fails keeps its own status instead.
  return hand_out(decoder, true, bytes, count,
                  [&](api::Sink& out) { decoder->decoder.finish(out); });
}

int hexloom_decoder_feed_to(hexloom_decoder* decoder, const char* piece, size_t size,
                            hexloom_sink sink, void* context) {
  if (!valid_text(piece, size)) return HEXLOOM_BAD_ARGUMENT;
  return give_out(decoder, false, sink, context, [&](api::Sink& out) {
    decoder->decoder.feed({piece, size}, out);
  });
}

int hexloom_decoder_flush_to(hexloom_decoder* decoder, hexloom_sink sink, void* context) {
  return give_out(decoder, false, sink, context,
                  [&](api::Sink& out) { decoder->decoder.flush(out); });
}

int hexloom_decoder_finish_to(hexloom_decoder* decoder, hexloom_sink sink,
                              void* context) {
  return give_out(decoder, true, sink, context,
                  [&](api::Sink& out) { decoder->decoder.finish(out); });
}

const char* hexloom_decoder_name(const hexloom_decoder* decoder, int* has_name,
                                 int* name_cut) {
  // A null decoder counts as one without a name: both flags become 0 and the name is empty. Either
  // flag pointer may be null when the caller has no use for it.
  const bool named = decoder != nullptr && decoder->decoder.has_name();
  if (has_name != nullptr) *has_name = named ? 1 : 0;
  if (name_cut != nullptr) *name_cut = named && decoder->decoder.name_cut() ? 1 : 0;
  return decoder != nullptr ? decoder->decoder.name().c_str() : "";
}

void hexloom_decoder_free(hexloom_decoder* decoder) { delete decoder; }

hexloom_encoder* hexloom_encoder_new(const char* name, size_t name_size, int line_end,
                                     int has_size, unsigned long long size) {
  // Checked here because there is no status to return: a refused name, a wrong flag and lack of
  // memory all come back as null. hexloom_name_refusal tells the caller whether the name was the
  // cause.
  if (name == nullptr || (line_end != HEXLOOM_LF && line_end != HEXLOOM_CRLF) ||
      (has_size != 0 && has_size != 1) || !api::name_refusal({name, name_size}).empty()) {
    return nullptr;
  }
  try {
    return new hexloom_encoder(
        {name, name_size},
        line_end == HEXLOOM_CRLF ? api::LineEnd::crlf : api::LineEnd::lf,
        has_size == 1 ? std::optional<std::uint64_t>(size) : std::nullopt);
  } catch (...) {
    return nullptr;
  }
}

int hexloom_encoder_feed_to(hexloom_encoder* encoder, const unsigned char* bytes,
                            size_t size, hexloom_sink sink, void* context) {
  if (bytes == nullptr && size > 0) return HEXLOOM_BAD_ARGUMENT;
  // With a size of 10 given, a feed of 6 bytes passes and a following one of 5 is refused, as 5 >
  // 10 - 6, before any of it is written. The HEXLOOM_SIZE_MISMATCH is kept, so the encoder cannot
  // go on after it.
  return give_out(encoder, false, sink, context, [&](api::Sink& out) {
    encoder->encoder.feed({bytes, size}, out);
  });
}

int hexloom_encoder_finish_to(hexloom_encoder* encoder, hexloom_sink sink,
                              void* context) {
  // The encoder writes its header on the first call that gets through, so a finish with no feed
  // before it still gives a header and a trailer. With a size given, a finish after fewer bytes is
  // HEXLOOM_SIZE_MISMATCH.
  return give_out(encoder, true, sink, context,
                  [&](api::Sink& out) { encoder->encoder.finish(out); });
}

void hexloom_encoder_free(hexloom_encoder* encoder) { delete encoder; }

// Returns null when the name is allowed, otherwise the reason as a static phrase that must not be
// freed. A null name with size 0 is judged as an empty name, and unknown rules get a phrase of
// their own, so a mistake in the call does not pass for consent.
const char* hexloom_name_refusal(const char* name, size_t size, int rules) {
  if (!valid_text(name, size)) return "no name given (NULL)";
  api::Names names = api::Names::this_system;
  if (rules == HEXLOOM_NAMES_POSIX) {
    names = api::Names::posix;
  } else if (rules == HEXLOOM_NAMES_WINDOWS) {
    names = api::Names::windows;
  } else if (rules != HEXLOOM_NAMES_THIS_SYSTEM) {
    return "no such rules of names";
  }
  const std::string_view refusal =
      api::name_refusal({name == nullptr ? "" : name, size}, names);
  // Each phrase is a string literal, so it ends in a NUL.
  return refusal.empty() ? nullptr : refusal.data();
}

}  // extern "C"
