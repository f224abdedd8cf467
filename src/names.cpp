#include "names.h"

#include <algorithm>
#include <iterator>

#include "char_class.h"
#include "utf8.h"

namespace hexloom {

void NameBuffer::clear() {
  length_ = 0;
  too_long_ = false;
  has_nul_ = false;
  text_[0] = '\0';
}

void NameBuffer::push(char c) {
  if (c == '\0') has_nul_ = true;
  if (length_ == kMaxLength) {
    too_long_ = true;
    return;
  }
  text_[length_++] = c;
  text_[length_] = '\0';
}

void NameBuffer::assign(std::string_view word) {
  clear();
  for (char c : word) push(c);
}

std::string echoed_name(std::string_view name, bool terminal) {
  std::string shown(name);
  if (!terminal) return shown;
  for (std::size_t at = 0; at < shown.size();) {
    const auto byte = static_cast<unsigned char>(shown[at]);
    const std::size_t length = utf8_length_at(shown, at);
    // 0x80 to 0x9F outside a UTF-8 character are the 8-bit controls, CSI
    // among them, to a terminal that takes them.
    if (byte < 0x20 || byte == 0x7F || (length == 0 && byte <= 0x9F)) shown[at] = '?';
    at += length == 0 ? 1 : length;
  }
  return shown;
}

namespace {

// Starts at a root or with a drive letter (either slash separates).
bool is_absolute_name(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  const auto first = static_cast<unsigned char>(name[0]);
  const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
  return letter && name.size() > 1 && name[1] == ':';
}

}  // namespace

bool is_unsafe_dump_name(std::string_view name) {
  if (is_absolute_name(name)) return true;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    std::size_t end = name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(begin, end - begin) == "..") return true;
    begin = end + 1;
  }
  return false;
}

namespace {

// A component that Windows takes for a device whatever directory it stands
// in, as Microsoft's naming rules list them: CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0-COM9 and LPT0-LPT9, and COM and LPT with a superscript 1, 2
// or 3 (one byte in the ANSI code page, two in UTF-8), in any case.
// Windows ignores an extension on them, and the blanks before it.
bool is_device_name(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper(base);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  static constexpr std::string_view kDevices[] = {"CON", "PRN",    "AUX",
                                                  "NUL", "CONIN$", "CONOUT$"};
  if (std::find(std::begin(kDevices), std::end(kDevices), upper) != std::end(kDevices))
    return true;
  const std::string_view view(upper);
  if (!view.starts_with("COM") && !view.starts_with("LPT")) return false;
  const std::string_view digit = view.substr(3);
  if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
  static constexpr std::string_view kSuperscripts[] = {
      "\xB9", "\xB2", "\xB3", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  return std::find(std::begin(kSuperscripts), std::end(kSuperscripts), digit) !=
         std::end(kSuperscripts);
}

}  // namespace

bool escapes_on_windows(std::string_view name) {
  if (name.find(':') != std::string_view::npos) return true;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    std::size_t end = name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(begin, end - begin);
    if (is_device_name(component)) return true;
    // Windows strips a trailing dot or blank, so the name would be another
    // file's ("aux." is AUX); "." alone names the directory.
    if (!component.empty() && component != "." &&
        (component.back() == '.' || component.back() == ' ')) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

std::string_view dump_name_problem(std::string_view name, bool windows_names) {
  if (name.empty()) return "a dump name cannot be empty";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // hexloom's header scan ends the name at white space, and its input at
    // a Ctrl-Z; no file name holds a NUL.
    if (is_space(byte)) return "a dump name cannot hold white space";
    if (byte == 0) return "a dump name cannot hold a NUL byte";
    if (byte == 0x1A) return "a dump name cannot hold a Ctrl-Z, which ends a dump";
  }
  if (name.size() > NameBuffer::kMaxLength) return "a dump name is at most 79 bytes";
  if (is_absolute_name(name)) return "a dump name cannot be absolute";
  // What is unsafe and not absolute has a ".." component.
  if (is_unsafe_dump_name(name)) return "a dump name cannot have a .. component";
  const std::size_t separator = name.find_last_of(windows_names ? "/\\" : "/");
  const std::string_view last =
      separator == std::string_view::npos ? name : name.substr(separator + 1);
  if (last.empty() || last == ".") return "a dump name cannot end in a separator or .";
  if (windows_names) {
    for (const char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || std::string_view("\"*<>?|").find(c) != std::string_view::npos)
        return "a dump name cannot hold a control character or any of \" * < > ? | on "
               "Windows";
    }
    if (escapes_on_windows(name)) {
      return "a dump name cannot hold ':', name a device or end a component in a dot "
             "on Windows";
    }
  }
  return {};
}

}  // namespace hexloom
