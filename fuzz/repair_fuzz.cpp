// Fuzz target: the repair, on any text, keeps its word.  Whatever it
// writes is a dump hexloom decodes into the very bytes, count and CRC-32
// the report gives; it writes nothing without a name.  And a dump of the
// input's bytes, quoted by a mail reader or with a byte of it changed, is
// made whole again where the report says every byte is proven.  The first
// byte chooses: bit 0 the text as it comes or a dump of the rest's bytes,
// bit 1 quotes, bits 2-7 where one character of the dump is changed.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "checksum/crc32.h"
#include "hexloom/hexloom.hpp"

namespace lib = hexloom::api;

namespace {

// The report's bytes and CRC-32 are those of the dump it wrote.
void keeps_its_word(const lib::Repaired& r, const std::span<const std::uint8_t>* original) {
  if (r.report.name.empty()) {
    if (!r.dump.empty()) std::abort();
    return;
  }
  if (r.dump.empty()) return;
  const lib::Decoded back = lib::decode(r.dump);
  if (back.name != r.report.name || back.bytes.size() != r.report.bytes ||
      hexloom::crc32(0, back.bytes.data(), back.bytes.size()) != r.report.crc32)
    std::abort();
  // Proven bytes are the bytes that were dumped.
  if (original != nullptr && r.report.status() == 0 &&
      (back.bytes.size() != original->size() ||
       !std::equal(back.bytes.begin(), back.bytes.end(), original->begin())))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t how = data[0];
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  lib::RepairOptions options;
  options.name = "fuzz.bin";
  if ((how & 1) == 0) {
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    keeps_its_word(lib::repair(text, options), nullptr);
    keeps_its_word(lib::repair(text), nullptr);
    return 0;
  }
  std::string dump = lib::encode(rest, "f.bin");
  if ((how & 2) != 0) {
    std::string quoted = "> ";
    for (const char c : dump) {
      quoted += c;
      if (c == '\n') quoted += "> ";
    }
    dump = quoted;
  }
  const std::size_t at = (how >> 2) * 997 % dump.size();
  const bool changed = how >= 4;
  if (changed) dump[at] = dump[at] == '0' ? 'O' : static_cast<char>(dump[at] ^ 1);
  const lib::Repaired r = lib::repair(dump);
  keeps_its_word(r, &rest);
  // Unchanged, or quoted alone, every byte is proven.
  if (!changed && r.report.status() != 0) std::abort();
  return 0;
}
