#include "names/names.h"

#include <algorithm>
#include <iterator>

#include "base/char_class.h"
#include "names/utf8.h"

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
  if (!terminal) return std::string(name);
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    const std::size_t length = utf8_length_at(name, at);
    // The C1 controls, CSI among them, are obeyed by terminals both as a
    // byte alone (0x80 to 0x9F outside a UTF-8 character) and in their
    // UTF-8 form (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F).
    const bool c1 = length == 0 ? byte <= 0x9F
                                : length == 2 && byte == 0xC2 &&
                                      static_cast<unsigned char>(name[at + 1]) <= 0x9F;
    const std::size_t taken = length == 0 ? 1 : length;
    if (byte < 0x20 || byte == 0x7F || c1) {
      shown += '?';
    } else {
      shown.append(name.substr(at, taken));
    }
    at += taken;
  }
  return shown;
}

namespace {

bool starts_at_root(std::string_view name) {
  return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

bool starts_with_drive(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  const auto first = static_cast<unsigned char>(name[0]);
  return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
}

// Starts at a root or with a drive letter (either slash separates).
bool is_absolute_name(std::string_view name) {
  return starts_at_root(name) || starts_with_drive(name);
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

namespace {

// Which rule of Windows names the name breaks, or empty: a ':' (a drive or
// an alternate data stream), a device name, or a component that ends in a
// dot or a blank, which Windows strips.
std::string_view windows_escape(std::string_view name) {
  if (name.find(':') != std::string_view::npos)
    return "a dump name cannot hold ':' on Windows, where it names a drive or a stream";
  bool ends_in_dot = false;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    std::size_t end = name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(begin, end - begin);
    if (is_device_name(component)) return "a dump name cannot name a device on Windows";
    // Windows strips a trailing dot or blank, so the name would be another
    // file's ("aux." is AUX); "." alone names the directory.
    if (!component.empty() && component != "." &&
        (component.back() == '.' || component.back() == ' ')) {
      ends_in_dot = true;
    }
    begin = end + 1;
  }
  // After the devices, so that "aux." is told as the device it names.
  return ends_in_dot ? "a dump name cannot end a component in a dot on Windows"
                     : std::string_view{};
}

// The characters no Windows name holds, each with its own phrase.
std::string_view windows_character(std::string_view name) {
  static constexpr std::string_view kRefused = "\"*<>?|";
  static constexpr std::string_view kPhrases[] = {
      "a dump name cannot hold '\"' on Windows", "a dump name cannot hold '*' on Windows",
      "a dump name cannot hold '<' on Windows",  "a dump name cannot hold '>' on Windows",
      "a dump name cannot hold '?' on Windows",  "a dump name cannot hold '|' on Windows"};
  static_assert(std::size(kPhrases) == kRefused.size());
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20)
      return "a dump name cannot hold a control character on Windows";
    const std::size_t at = kRefused.find(c);
    if (at != std::string_view::npos) return kPhrases[at];
  }
  return {};
}

}  // namespace

bool escapes_on_windows(std::string_view name) { return !windows_escape(name).empty(); }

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
  if (name.size() > NameBuffer::kMaxLength) return kNameTooLong;
  if (starts_at_root(name)) return "a dump name cannot be absolute";
  if (starts_with_drive(name)) return "a dump name cannot start with a drive letter";
  // What is unsafe and not absolute has a ".." component.
  if (is_unsafe_dump_name(name)) return "a dump name cannot have a .. component";
  // A backslash separates here on every system, as in the checks above, so
  // that a dump made on Windows is judged the same everywhere.
  const std::size_t separator = name.find_last_of("/\\");
  const std::string_view last =
      separator == std::string_view::npos ? name : name.substr(separator + 1);
  if (last.empty() || last == ".") return "a dump name cannot end in a separator or .";
  if (windows_names) {
    const std::string_view character = windows_character(name);
    if (!character.empty()) return character;
    return windows_escape(name);
  }
  return {};
}

}  // namespace hexloom
