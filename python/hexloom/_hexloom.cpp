// The Python module over the library's C++ calls (hexloom/hexloom.hpp).
// Texts are taken through the buffer protocol or as ASCII strings, in place;
// the GIL is released while they are decoded, checked or encoded.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hexloom/hexloom.h"
#include "hexloom/hexloom.hpp"

namespace py = pybind11;
namespace lib = hexloom::api;

namespace {
// A flag as Python passes it, any object, for flag() to check; taken thus
// because pybind11's bool reads 2 or None as true or false.
struct Flag {
  py::object given;
};
}  // namespace

namespace pybind11::detail {
template <>
struct type_caster<Flag> {
  PYBIND11_TYPE_CASTER(Flag, const_name("bool"));
  bool load(handle source, bool) {
    value.given = reinterpret_borrow<object>(source);
    return true;
  }
};
}  // namespace pybind11::detail

namespace {

// A text or bytes held by a Python object, without a copy: a contiguous
// buffer (bytes, bytearray, memoryview), or a str of ASCII.
class Held {
 public:
  enum class Str { taken, refused };
  Held(const py::object& object, const char* what, Str str = Str::taken) {
    if (str == Str::taken && PyUnicode_Check(object.ptr())) {
#if PY_VERSION_HEX < 0x030C0000
      // Every str is ready from 3.12 on, where the call is deprecated.
      if (PyUnicode_READY(object.ptr()) != 0) throw py::error_already_set();
#endif
      if (!PyUnicode_IS_ASCII(object.ptr()))
        throw py::value_error(std::string(what) + " holds characters beyond ASCII");
      Py_ssize_t size = 0;
      const char* data = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
      if (data == nullptr) throw py::error_already_set();
      view_ = {data, static_cast<std::size_t>(size)};
      return;
    }
    if (!PyObject_CheckBuffer(object.ptr())) {
      throw py::type_error(
          std::string(what) +
          (str == Str::taken ? " must be bytes, bytearray, memoryview or str, not "
                             : " must be bytes, bytearray or memoryview, not ") +
          std::string(py::str(py::type::handle_of(object).attr("__name__"))));
    }
    if (PyObject_GetBuffer(object.ptr(), &buffer_, PyBUF_C_CONTIGUOUS) != 0)
      throw py::error_already_set();
    owned_ = true;
    view_ = {static_cast<const char*>(buffer_.buf),
             static_cast<std::size_t>(buffer_.len)};
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (owned_) PyBuffer_Release(&buffer_);
  }

  std::string_view text() const { return view_; }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(view_.data()), view_.size()};
  }

 private:
  Py_buffer buffer_{};
  bool owned_ = false;
  std::string_view view_;
};

// A name as Python gives it: bytes as they are, str in UTF-8.
std::string name_of(const py::object& name) {
  if (PyUnicode_Check(name.ptr())) return name.cast<std::string>();
  if (PyBytes_Check(name.ptr())) return name.cast<std::string>();
  throw py::type_error("name must be str or bytes");
}

// A flag as the C calls take one: True or False, not 2, None or any other
// object that Python would read as true or false.
bool flag(const Flag& value, const char* what) {
  if (!PyBool_Check(value.given.ptr())) {
    throw py::type_error(
        std::string(what) + " must be True or False, not " +
        std::string(py::str(py::type::handle_of(value.given).attr("__name__"))));
  }
  return value.given.ptr() == Py_True;
}

lib::Text text_kind(bool data_lines) {
  return data_lines ? lib::Text::data_lines : lib::Text::whole_dump;
}

// A bytes object of size bytes, to be written before Python sees it.
py::bytes new_bytes(std::size_t size) {
  // encoded_size() says SIZE_MAX for what no size_t holds: MemoryError.
  if (size > static_cast<std::size_t>(PY_SSIZE_T_MAX)) throw std::bad_alloc();
  PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
  if (bytes == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::bytes>(bytes);
}

// Shrinks a bytes object that nobody else holds yet.
py::bytes shrunk(py::bytes bytes, std::size_t size) {
  PyObject* object = bytes.release().ptr();
  if (_PyBytes_Resize(&object, static_cast<Py_ssize_t>(size)) != 0)
    throw py::error_already_set();
  return py::reinterpret_steal<py::bytes>(object);
}

py::bytes bytes_of(const std::vector<std::uint8_t>& bytes) {
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct Decoded {
  py::bytes data;
  std::optional<py::bytes> name;
  bool name_cut = false;
  std::uint64_t size = 0;  // decoded, in data or written to a destination
};

py::object name_or_none(bool has_name, const std::string& name) {
  if (!has_name) return py::none();
  return py::bytes(name);
}

Decoded decode(const py::object& data, const Flag& data_lines_flag) {
  const bool data_lines = flag(data_lines_flag, "data_lines");
  const Held text(data, "data");
  py::bytes out = new_bytes(lib::decoded_bound(text.text().size()));
  auto* room = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(out.ptr()));
  lib::DecodedInto got;
  {
    py::gil_scoped_release release;
    got = lib::decode_into(text.text(), {room, lib::decoded_bound(text.text().size())},
                           text_kind(data_lines));
  }
  Decoded decoded;
  decoded.data = shrunk(std::move(out), got.size);
  if (got.has_name) decoded.name = py::bytes(got.name, got.name_size);
  decoded.name_cut = got.name_cut;
  decoded.size = got.size;
  return decoded;
}

// The caller's memory, held (and so kept from being resized) while it is
// written: any writable C-contiguous buffer, as readinto() takes one.
class Writable {
 public:
  Writable(const py::object& object, const char* what) {
    if (PyObject_GetBuffer(object.ptr(), &buffer_, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) !=
        0) {
      PyErr_Clear();
      throw py::type_error(
          std::string(what) +
          " must be a writable, C-contiguous bytes-like object (bytearray, memoryview), "
          "not " +
          std::string(py::str(py::type::handle_of(object).attr("__name__"))));
    }
  }
  Writable(const Writable&) = delete;
  Writable& operator=(const Writable&) = delete;
  ~Writable() { PyBuffer_Release(&buffer_); }

  std::span<std::uint8_t> bytes() const {
    return {static_cast<std::uint8_t*>(buffer_.buf), static_cast<std::size_t>(buffer_.len)};
  }

 private:
  Py_buffer buffer_{};
};

// The caller's memory filled as far as it goes; the count goes on past it,
// so that a refusal can say how much the text needs.
struct IntoSpan : lib::Sink {
  std::span<std::uint8_t> room;
  std::uint64_t total = 0;
  void take(std::span<const std::uint8_t> run) override {
    if (total < room.size()) {
      const std::size_t fits = std::min<std::uint64_t>(run.size(), room.size() - total);
      std::memcpy(room.data() + total, run.data(), fits);
    }
    total += run.size();
  }
};

// Into the caller's buffer, which a loop reuses: no new object, no fresh
// pages.  Bytes that do not fit are refused after the first len(buffer).
std::uint64_t decode_into(const py::object& data, const py::object& buffer,
                          const Flag& data_lines_flag) {
  const bool data_lines = flag(data_lines_flag, "data_lines");
  const Held text(data, "data");
  const Writable into(buffer, "buffer");
  const std::span<std::uint8_t> room = into.bytes();
  const auto* from = reinterpret_cast<const std::uint8_t*>(text.text().data());
  // Written while read, the text would change under the decoder.
  if (!room.empty() && !text.text().empty() && room.data() < from + text.text().size() &&
      from < room.data() + room.size())
    throw py::value_error("buffer overlaps data");
  IntoSpan sink;
  sink.room = room;
  {
    py::gil_scoped_release release;
    lib::decode(text.text(), sink, text_kind(data_lines));
  }
  if (sink.total > room.size()) {
    throw py::value_error("the text gives " + std::to_string(sink.total) +
                          " bytes, more than buffer's " + std::to_string(room.size()) +
                          "; buffer holds the first " + std::to_string(room.size()));
  }
  return sink.total;
}

// Where the encoder's text goes: the bytes object of its exact size.
struct IntoBytes : lib::Sink {
  char* at = nullptr;
  void take(std::span<const std::uint8_t> run) override {
    std::memcpy(at, run.data(), run.size());
    at += run.size();
  }
};

py::bytes encode(const py::object& data, const py::object& name_object,
                 const Flag& crlf_flag) {
  const bool crlf = flag(crlf_flag, "crlf");
  const std::string name = name_of(name_object);
  const std::string_view refusal = lib::name_refusal(name);
  if (!refusal.empty()) throw py::value_error(std::string(refusal));
  const Held bytes(data, "data", Held::Str::refused);
  const lib::LineEnd end = crlf ? lib::LineEnd::crlf : lib::LineEnd::lf;
  const std::size_t size = lib::encoded_size(bytes.bytes().size(), name, end);
  py::bytes out = new_bytes(size);
  {
    py::gil_scoped_release release;
    IntoBytes into;
    into.at = PyBytes_AS_STRING(out.ptr());
    lib::Encoder encoder(name, end, bytes.bytes().size());
    encoder.feed(bytes.bytes(), into);
    encoder.finish(into);
  }
  return out;
}

// hexloom-dump's dump written as the bytes come, in constant memory beside
// them: each feed gives the text of the bytes it took.
class Encoder {
 public:
  Encoder(const py::object& name_object, bool crlf, std::optional<std::uint64_t> size)
      : encoder_(checked_name(name_object), crlf ? lib::LineEnd::crlf : lib::LineEnd::lf,
                 size) {}

  py::bytes feed(const py::object& data) {
    still_open("feed");
    const Held bytes(data, "data", Held::Str::refused);
    IntoVector out;
    run([&] { encoder_.feed(bytes.bytes(), out); });
    return bytes_of(out.bytes);
  }
  py::bytes finish() {
    still_open("finish");
    finished_ = true;
    IntoVector out;
    run([&] { encoder_.finish(out); });
    return bytes_of(out.bytes);
  }

 private:
  struct IntoVector : lib::Sink {
    std::vector<std::uint8_t> bytes;
    void take(std::span<const std::uint8_t> run) override {
      bytes.insert(bytes.end(), run.begin(), run.end());
    }
  };
  static std::string checked_name(const py::object& name_object) {
    std::string name = name_of(name_object);
    const std::string_view refusal = lib::name_refusal(name);
    if (!refusal.empty()) throw py::value_error(std::string(refusal));
    return name;
  }
  // The library's refusals (bytes that are not the size given) as
  // ValueError, Python's word for a value its caller got wrong.
  template <class Call>
  static void run(Call&& call) {
    try {
      call();
    } catch (const lib::UsageError& error) {
      throw py::value_error(error.what());
    }
  }
  void still_open(const char* call) const {
    if (finished_) throw py::value_error(std::string(call) + "() after finish()");
  }

  lib::Encoder encoder_;
  bool finished_ = false;
};

std::optional<std::string> name_refusal(const py::object& name,
                                        const std::string& rules) {
  lib::Names names = lib::Names::this_system;
  if (rules == "posix") {
    names = lib::Names::posix;
  } else if (rules == "windows") {
    names = lib::Names::windows;
  } else if (rules != "this_system") {
    throw py::value_error("rules must be 'this_system', 'posix' or 'windows'");
  }
  const std::string_view refusal = lib::name_refusal(name_of(name), names);
  if (refusal.empty()) return std::nullopt;
  return std::string(refusal);
}

// The decoder fed in pieces, each feed giving the bytes it decoded.
class Decoder {
 public:
  explicit Decoder(bool data_lines) : decoder_(text_kind(data_lines)) {}

  // The GIL stays held: two threads feeding one decoder would race.
  py::bytes feed(const py::object& piece) {
    still_open("feed");
    const Held text(piece, "piece");
    std::vector<std::uint8_t> out;
    decoder_.feed(text.text(), out);
    return bytes_of(out);
  }
  py::bytes flush() {
    still_open("flush");
    std::vector<std::uint8_t> out;
    decoder_.flush(out);
    return bytes_of(out);
  }
  py::bytes finish() {
    still_open("finish");
    finished_ = true;
    std::vector<std::uint8_t> out;
    decoder_.finish(out);
    return bytes_of(out);
  }
  py::object name() const { return name_or_none(decoder_.has_name(), decoder_.name()); }
  bool name_cut() const { return decoder_.name_cut(); }

 private:
  // After finish() the text has ended: a piece fed then would be lost, as
  // a closed file's write would (the C call returns HEXLOOM_FINISHED).
  void still_open(const char* call) const {
    if (finished_) throw py::value_error(std::string(call) + "() after finish()");
  }

  lib::Decoder decoder_;
  bool finished_ = false;
};

[[noreturn]] void raise_os_error(const std::string& message) {
  PyErr_SetString(PyExc_OSError, message.c_str());
  throw py::error_already_set();
}

// The count a file's readinto() or write() gives back, taken as io's buffered
// files take it: anything but a whole number from 0 to given is the file's
// fault, an OSError, never a count trusted (or wrapped round) as it is.
std::size_t count_of(const py::object& got, std::size_t given, const char* call) {
  // Clipped on overflow, so that 2**70 is out of range rather than an error of its own.
  const Py_ssize_t count = PyNumber_AsSsize_t(got.ptr(), nullptr);
  const bool not_a_number = count == -1 && PyErr_Occurred();
  if (not_a_number) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
  }
  if (not_a_number || count < 0 || static_cast<std::size_t>(count) > given) {
    raise_os_error(std::string(call) + " returned invalid length " +
                   std::string(py::repr(got)) + " (should have been between 0 and " +
                   std::to_string(given) + ")");
  }
  return static_cast<std::size_t>(count);
}

py::slice span(std::size_t from, std::size_t to) {
  return py::slice(static_cast<Py_ssize_t>(from), static_cast<Py_ssize_t>(to), 1);
}

// Views that write() is given: released once it returns, so that one kept
// past the call fails when read instead of showing the next piece's bytes.
class Views {
 public:
  Views() = default;
  Views(const Views&) = delete;
  Views& operator=(const Views&) = delete;
  ~Views() {
    for (const py::object& view : made_) {
      PyObject* done = PyObject_CallMethod(view.ptr(), "release", nullptr);
      // One whose buffer the writer still holds stays; it keeps the
      // bytearray, which start_again() then leaves to it.
      if (done == nullptr) PyErr_Clear();
      Py_XDECREF(done);
    }
  }
  py::object of(const py::object& object, std::size_t from, std::size_t to) {
    py::object whole = py::memoryview(object);
    made_.push_back(whole);
    made_.push_back(whole[span(from, to)]);
    return made_.back();
  }

 private:
  std::vector<py::object> made_;
};

// The first size bytes of block to write(), as io's buffered writers give
// them: a raw file (a pipe, say) may take a part, and the rest is given
// again. None, from a raw file that would block, raises BlockingIOError
// rather than lose the rest; from any other writer it has taken the whole,
// as shutil.copyfileobj takes it.
void write_all(const py::object& write, bool raw, const py::object& block, std::size_t size,
               std::size_t& written) {
  Views views;
  for (std::size_t at = 0; at < size;) {
    const py::object got = write(views.of(block, at, size));
    if (got.is_none() && !raw) {
      written += size - at;
      return;
    }
    if (got.is_none()) {
      const py::tuple args = py::make_tuple(
          EAGAIN, "destination write() could not complete without blocking", written);
      PyErr_SetObject(PyExc_BlockingIOError, args.ptr());
      throw py::error_already_set();
    }
    const std::size_t took = count_of(got, size - at, "destination write()");
    // A write() that takes nothing would be asked again for ever.
    if (took == 0)
      raise_os_error("destination write() took none of " + std::to_string(size - at) +
                     " bytes");
    at += took;
    written += took;
  }
}

constexpr std::size_t kBlockSize = 1 << 20;

// A binary file read to its end in pieces of a MiB, each given to take(view,
// size) as a view of a block that cannot be resized under it, and
// readinto()'s count checked against the size it really has.

template <class Take>
void read_pieces(const py::object& source, Take&& take) {
  if (!py::hasattr(source, "readinto"))
    throw py::type_error("source must be a binary file, with readinto()");
  py::bytearray block(nullptr, 0);
  if (PyByteArray_Resize(block.ptr(), kBlockSize) != 0) throw py::error_already_set();
  const py::memoryview view(block);
  py::object readinto = source.attr("readinto");
  for (;;) {
    const py::object got = readinto(view);
    if (got.is_none()) throw py::value_error("source is non-blocking and has no data");
    const std::size_t size = count_of(got, kBlockSize, "source readinto()");
    if (size == 0) return;
    take(view, std::string_view(PyByteArray_AS_STRING(block.ptr()), size));
  }
}

// Decoded bytes into a Python object that nobody else holds while they come:
// a bytearray or bytes object, grown (with the GIL, which the decoder runs
// without) when they outgrow it.
class IntoObject : public lib::Sink {
 public:
  enum class Kind { bytearray, bytes };
  IntoObject(Kind kind, std::size_t room) : kind_(kind) { replace(room); }

  void take(std::span<const std::uint8_t> run) override {
    if (run.size() > room_ - used_) {
      const py::gil_scoped_acquire gil;
      resize(std::max(used_ + run.size(), room_ * 2));
    }
    std::memcpy(data() + used_, run.data(), run.size());
    used_ += run.size();
  }
  std::size_t used() const { return used_; }
  const py::object& object() const { return object_; }
  // For the next piece: the same object, or a new one where a view of it
  // was kept (it then holds that view's bytes for good).
  void start_again() {
    used_ = 0;
    if (object_.ref_count() > 1) replace(room_);
  }
  py::bytes bytes() {
    resize(used_);
    return py::reinterpret_borrow<py::bytes>(object_);
  }

 private:
  std::uint8_t* data() {
    return reinterpret_cast<std::uint8_t*>(kind_ == Kind::bytes
                                               ? PyBytes_AS_STRING(object_.ptr())
                                               : PyByteArray_AS_STRING(object_.ptr()));
  }
  void replace(std::size_t room) {
    object_ = kind_ == Kind::bytes ? py::object(new_bytes(room))
                                   : py::object(py::bytearray(nullptr, 0));
    room_ = 0;
    resize(room);
  }
  void resize(std::size_t room) {
    if (room > static_cast<std::size_t>(PY_SSIZE_T_MAX)) throw std::bad_alloc();
    const auto size = static_cast<Py_ssize_t>(room);
    int failed = 0;
    if (kind_ == Kind::bytes) {
      PyObject* object = object_.release().ptr();
      failed = _PyBytes_Resize(&object, size);
      if (failed == 0) object_ = py::reinterpret_steal<py::object>(object);
    } else {
      failed = PyByteArray_Resize(object_.ptr(), size);
    }
    if (failed != 0) throw py::error_already_set();
    room_ = room;
  }

  Kind kind_;
  py::object object_;
  std::size_t room_ = 0;
  std::size_t used_ = 0;
};

// A binary file read in pieces of a MiB; its bytes written to destination
// (which needs write()), or, without one, returned.  The buffers are made
// once: the piece read, and the bytes of it that write() is given a view of.
Decoded decode_file(const py::object& source, const py::object& destination,
                    const Flag& data_lines) {
  lib::Decoder decoder(text_kind(flag(data_lines, "data_lines")));
  const bool keep = destination.is_none();
  const bool raw =
      !keep && py::isinstance(destination, py::module_::import("io").attr("RawIOBase"));
  const py::object write = keep ? py::none() : py::object(destination.attr("write"));
  // A piece's bytes, or the whole file's where they are kept.
  IntoObject out(keep ? IntoObject::Kind::bytes : IntoObject::Kind::bytearray,
                 lib::decoded_bound(kBlockSize));
  std::size_t written = 0;
  std::uint64_t size = 0;
  const auto put = [&] {
    if (keep) return;
    size += out.used();
    write_all(write, raw, out.object(), out.used(), written);
    out.start_again();
  };
  read_pieces(source, [&](const py::memoryview&, std::string_view piece) {
    {
      const py::gil_scoped_release release;
      decoder.feed(piece, out);
    }
    put();
  });
  decoder.finish(out);
  put();
  Decoded decoded;
  if (keep) size = out.used();
  decoded.data = keep ? out.bytes() : py::bytes("");
  if (decoder.has_name()) decoded.name = py::bytes(decoder.name());
  decoded.name_cut = decoder.name_cut();
  decoded.size = size;
  return decoded;
}

const char* header_name(lib::CheckReport::Header header) {
  switch (header) {
    case lib::CheckReport::Header::named:
      return "named";
    case lib::CheckReport::Header::no_name:
      return "no_name";
    case lib::CheckReport::Header::missing:
      return "missing";
  }
  return "";
}

const char* verdict_name(lib::CheckReport::Verdict verdict) {
  switch (verdict) {
    case lib::CheckReport::Verdict::whole:
      return "whole";
    case lib::CheckReport::Verdict::not_whole:
      return "not_whole";
    case lib::CheckReport::Verdict::unconfirmed:
      return "unconfirmed";
  }
  return "";
}

// By the enums' values: one name for each, in their order.
constexpr const char* kIgnored[] = {"line",        "rest",        "past_sixteen",
                                    "after_nul",   "wide_number", "long_run",
                                    "after_ctrl_z"};
constexpr const char* kForms[] = {"od_offsets", "od_repeats",   "words",
                                  "xxd",        "hexdump_text", "xxd_plain"};
static_assert(static_cast<int>(lib::CheckReport::Ignored::after_ctrl_z) == 6 &&
              std::size(kIgnored) == 7);
static_assert(static_cast<int>(lib::CheckReport::Form::xxd_plain) == 5 &&
              std::size(kForms) == 6);
constexpr const char* kFaults[] = {"damaged", "missing", "out_of_order"};
constexpr const char* kFindings[] = {"data_thrown_away", "declaration_thrown_away",
                                     "line_ends_lost",   "names_differ",
                                     "header_wrapped",   "cut_short",
                                     "name_with_folder"};
constexpr const char* kTransits[] = {
    "crs_alone", "line_separators", "mail_quotes", "line_numbers", "byte_order_mark",
    "utf16",     "no_break_spaces", "gzip",        "base64"};
static_assert(static_cast<int>(lib::CheckReport::Block::Fault::out_of_order) == 2 &&
              std::size(kFaults) == 3);
static_assert(static_cast<int>(lib::CheckReport::Finding::name_with_folder) == 6 &&
              std::size(kFindings) == 7);
static_assert(static_cast<int>(lib::CheckReport::Transit::base64) == 8 &&
              std::size(kTransits) == 9);

py::dict report_dict(const lib::CheckReport& report) {
  py::dict out;
  out["header"] = header_name(report.header);
  out["name"] = report.header == lib::CheckReport::Header::named
                    ? py::object(py::bytes(report.name))
                    : py::object(py::none());
  out["name_cut"] = report.name_cut;
  out["name_refusal"] = report.name_refusal.empty()
                            ? py::object(py::none())
                            : py::object(py::str(std::string(report.name_refusal)));
  out["skipped"] =
      py::make_tuple(py::bytes(report.skipped[0]), py::bytes(report.skipped[1]));
  out["bytes"] = report.bytes;
  out["crc32"] = report.crc32;
  out["declared_bytes"] = report.has_declared_bytes
                              ? py::object(py::int_(report.declared_bytes))
                              : py::object(py::none());
  out["declared_crc32"] = report.has_declared_crc32
                              ? py::object(py::int_(report.declared_crc32))
                              : py::object(py::none());
  out["malformed_declaration_line"] = report.malformed_declaration_line;
  py::list spans;
  for (const lib::CheckReport::Span& span : report.spans) {
    spans.append(
        py::make_tuple(span.first_line, span.last_line, span.column,
                       kIgnored[static_cast<int>(span.what)],
                       py::bytes(reinterpret_cast<const char*>(&span.character), 1)));
  }
  out["spans"] = spans;
  out["lines_with_ignored_text"] = report.lines_with_ignored_text;
  out["data_lines"] = report.data_lines;
  py::list forms;
  for (const lib::CheckReport::Form form : report.forms)
    forms.append(kForms[static_cast<int>(form)]);
  out["forms"] = forms;
  out["verdict"] = verdict_name(report.verdict);
  out["status"] = report.status();
  out["blocks"] = report.blocks;
  py::list blocks;
  for (const lib::CheckReport::Block& b : report.bad_blocks) {
    const py::object mend = b.mend_line == 0
                                ? py::object(py::none())
                                : py::object(py::make_tuple(b.mend_line, b.mend_column,
                                                            std::string(1, b.mend_from),
                                                            std::string(1, b.mend_to)));
    blocks.append(py::make_tuple(kFaults[static_cast<int>(b.fault)], b.first_byte,
                                 b.last_byte, b.first_line, b.last_line, b.bytes, b.crc32,
                                 mend));
  }
  out["bad_blocks"] = blocks;
  out["bad_block_count"] = report.bad_block_count;
  py::list findings;
  for (const lib::CheckReport::Note& note : report.findings)
    findings.append(py::make_tuple(kFindings[static_cast<int>(note.what)], note.line));
  out["findings"] = findings;
  py::list transits;
  for (const lib::CheckReport::Transit t : report.transits)
    transits.append(kTransits[static_cast<int>(t)]);
  out["transits"] = transits;
  return out;
}

py::dict check(const py::object& data) {
  const Held text(data, "data");
  lib::CheckReport report;
  {
    py::gil_scoped_release release;
    report = lib::check(text.text());
  }
  return report_dict(report);
}

// A dump read from a binary file in pieces of a MiB, checked in constant
// memory.
py::dict check_file(const py::object& source) {
  lib::Checker checker;
  read_pieces(source, [&](const py::memoryview&, std::string_view piece) {
    py::gil_scoped_release release;
    checker.feed(piece);
  });
  lib::CheckReport report;
  {
    py::gil_scoped_release release;
    report = checker.finish();
  }
  return report_dict(report);
}

// A text in any form, made hexloom-dump's dump of its bytes: the dump, and
// the report as a dict for repair().
py::tuple repair(const py::object& data, const std::optional<std::string>& name,
                 const std::string& endian) {
  const Held text(data, "data", Held::Str::refused);
  lib::RepairOptions options;
  if (name) {
    if (!lib::name_refusal(*name).empty())
      throw py::value_error("\"" + *name + "\": " + std::string(lib::name_refusal(*name)));
    options.name = *name;
  }
  if (endian == "little") {
    options.order = lib::RepairOptions::WordOrder::little;
  } else if (endian == "big") {
    options.order = lib::RepairOptions::WordOrder::big;
  } else if (endian != "native") {
    throw py::value_error("endian must be 'native', 'little' or 'big'");
  }
  lib::Repaired repaired;
  {
    py::gil_scoped_release release;
    repaired = lib::repair(text.text(), options);
  }
  static constexpr const char* kForms[] = {
      "none", "hexloom", "od", "hexdump_text", "xxd", "hex_numbers",
      "hex_string", "c_array", "gdb", "format_hex", "debugger"};
  const lib::RepairReport& r = repaired.report;
  py::dict out;
  out["form"] = kForms[static_cast<int>(r.form)];
  out["form_text"] = r.form_text;
  out["undone"] = r.undone;
  out["name"] = r.name;
  out["name_from"] = r.name_from;
  out["bytes"] = r.bytes;
  out["crc32"] = r.crc32;
  out["status"] = r.status();
  out["proof"] = r.proof;
  py::list problems;
  for (const lib::RepairReport::Problem& p : r.problems)
    problems.append(py::make_tuple(p.first_line, p.last_line, p.what));
  out["problems"] = problems;
  out["problem_count"] = r.problem_count;
  out["notes"] = r.notes;
  out["next_dump_line"] = r.next_dump_line;
  return py::make_tuple(py::bytes(repaired.dump), out);
}

}  // namespace

PYBIND11_MODULE(_hexloom, m) {
  m.doc() = "The exact decoder of hexadecimal text dumps, their encoder and their check.";
  m.attr("__version__") = hexloom_version();

  py::class_<Decoded>(m, "Decoded",
                      "What decode() gives: the bytes and the header's name.")
      .def_readonly("data", &Decoded::data,
                    "The bytes, as the hexloom program writes them.")
      .def_readonly("name", &Decoded::name,
                    "The name the header gives (its first 79 bytes), or None.")
      .def_readonly("name_cut", &Decoded::name_cut,
                    "The header's name was longer than 79 bytes, which hexloom refuses.")
      .def_readonly(
          "size", &Decoded::size,
          "How many bytes were decoded: len(data), or those decode_file() wrote.")
      .def("__repr__",
           [](const Decoded& d) {
             return "<hexloom.Decoded " + std::to_string(d.size) + " bytes>";
           })
      .def("__eq__",
           [](const Decoded& a, const py::object& other) -> py::object {
             if (!py::isinstance<Decoded>(other))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             const Decoded& b = other.cast<const Decoded&>();
             const bool same_name = a.name.has_value() == b.name.has_value() &&
                                    (!a.name.has_value() || a.name->equal(*b.name));
             return py::bool_(a.data.equal(b.data) && same_name &&
                              a.name_cut == b.name_cut && a.size == b.size);
           })
      .def(py::pickle(
          [](const Decoded& d) {
            return py::make_tuple(
                d.data, d.name.has_value() ? py::object(*d.name) : py::object(py::none()),
                d.name_cut, d.size);
          },
          [](const py::tuple& state) {
            if (state.size() != 4) throw py::value_error("not the state of a Decoded");
            Decoded d;
            d.data = state[0].cast<py::bytes>();
            if (!state[1].is_none()) d.name = state[1].cast<py::bytes>();
            d.name_cut = state[2].cast<bool>();
            d.size = state[3].cast<std::uint64_t>();
            return d;
          }));

  m.def("decode", &decode, py::arg("data"), py::kw_only(), py::arg("data_lines") = false,
        "Decodes a whole dump (or, with data_lines, data lines only) held in bytes, "
        "bytearray, memoryview or an ASCII str, as the hexloom program does.");

  m.def("decode_into", &decode_into, py::arg("data"), py::arg("buffer"), py::kw_only(),
        py::arg("data_lines") = false,
        "Decodes as decode() does into the start of buffer (a bytearray, a writable "
        "memoryview or any writable C-contiguous buffer) and returns the count; "
        "ValueError where the bytes are more than buffer holds (the first len(buffer) "
        "are written), or where buffer overlaps data.");

  py::class_<Decoder>(m, "Decoder", "A dump decoded from pieces of any size.")
      .def(py::init([](const Flag& data_lines) {
             return Decoder(flag(data_lines, "data_lines"));
           }),
           py::kw_only(), py::arg("data_lines") = false)
      .def("feed", &Decoder::feed, py::arg("piece"),
           "Takes the next piece; returns the bytes of the lines it decoded.")
      .def("flush", &Decoder::flush, "Returns the bytes of every line ended so far.")
      .def("finish", &Decoder::finish, "Ends the text; returns the last bytes.")
      .def_property_readonly("name", &Decoder::name,
                             "The header's name once settled, or None.")
      .def_property_readonly("name_cut", &Decoder::name_cut);

  m.def("decode_file", &decode_file, py::arg("source"),
        py::arg("destination") = py::none(), py::kw_only(), py::arg("data_lines") = false,
        "Decodes a binary file read in pieces, in constant memory: the bytes go to "
        "destination.write() where one is given (Decoded.data is then empty), else into "
        "Decoded.data. write() returns the count it took, as io's files do; the rest is "
        "written again, and None from a raw file (one that would block) raises "
        "BlockingIOError.");

  m.def("encode", &encode, py::arg("data"), py::arg("name"), py::kw_only(),
        py::arg("crlf") = false,
        "The dump hexloom-dump writes of data under name; ValueError for a name hexloom "
        "would refuse or read as another.");

  py::class_<Encoder>(m, "Encoder", "hexloom-dump's dump written as the bytes come.")
      .def(py::init([](const py::object& name, const Flag& crlf,
                       std::optional<std::uint64_t> size) {
             return std::make_unique<Encoder>(name, flag(crlf, "crlf"), size);
           }),
           py::arg("name"), py::kw_only(), py::arg("crlf") = false,
           py::arg("size") = py::none())
      .def("feed", &Encoder::feed, py::arg("data"),
           "Takes the next bytes; returns the dump's text of them (the header with the "
           "first).")
      .def("finish", &Encoder::finish, "Ends the bytes; returns the rest of the dump.");

  m.def("name_refusal", &name_refusal, py::arg("name"), py::arg("rules") = "this_system",
        "Why hexloom refuses name from a dump's header, or None; rules: 'this_system', "
        "'posix' or 'windows'.");

  m.def("_check", &check, py::arg("data"),
        "What hexloom-dump --check reports of a whole dump, as a dict for check().");
  m.def("_check_file", &check_file, py::arg("source"),
        "The same of a dump read from a binary file, as a dict for check_file().");
  m.def("_repair", &repair, py::arg("data"), py::arg("name"), py::arg("endian"),
        "A text in any form as hexloom-dump's dump and the report, for repair().");
}
