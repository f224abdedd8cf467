// Links the installed library: encodes, decodes in pieces, checks a name,
// repairs a quoted dump.
#include <hexloom/hexloom.hpp>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

int main() {
  namespace lib = hexloom::api;
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  const std::string dump = lib::encode(bytes, "data.bin", lib::LineEnd::crlf);
  lib::Decoder decoder;
  std::vector<std::uint8_t> got;
  for (std::size_t at = 0; at < dump.size(); at += 100) decoder.feed(dump.substr(at, 100), got);
  decoder.finish(got);
  // Again through a sink of its own, flushed half way.
  struct Append : lib::Sink {
    std::vector<std::uint8_t> bytes;
    void take(std::span<const std::uint8_t> run) override {
      bytes.insert(bytes.end(), run.begin(), run.end());
    }
  } sink;
  lib::Decoder again;
  again.feed(std::string_view(dump).substr(0, dump.size() / 2), sink);
  again.flush(sink);
  const bool flushed = !sink.bytes.empty() && sink.bytes.size() < bytes.size();
  again.feed(std::string_view(dump).substr(dump.size() / 2), sink);
  again.finish(sink);
  // The dump quoted as a mail reply quotes it, made whole again.
  std::string quoted = "> ";
  for (const char c : dump) quoted += c == '\n' ? std::string("\n> ") : std::string(1, c);
  const lib::Repaired repaired = lib::repair(quoted);
  const bool ok = got == bytes && flushed && sink.bytes == bytes && decoder.name() == "data.bin" &&
                  lib::name_refusal(decoder.name()).empty() &&
                  !lib::name_refusal("../x").empty() && repaired.report.status() == 0 &&
                  lib::decode(repaired.dump).bytes == bytes;
  std::puts(ok ? "consumer: ok" : "consumer: wrong");
  return ok ? 0 : 1;
}
