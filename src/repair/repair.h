// A dump as it arrives, made whole: the text of another tool's form, or of
// hexloom-dump's own after mail, chat or an editor had it, read back into
// its bytes, which are written as hexloom-dump's dump of them, with what
// proves them.  In pieces of any size, in constant memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/byte_io.h"
#include "encode/hex_dump.h"
#include "hexloom/repair_report.hpp"

namespace hexloom {

// How numbers wider than a byte (od -tx2, hexdump, xxd -e) hold their
// bytes: as the machine reading the text does, or as said.
enum class WordOrder { native, little, big };

struct RepairOptions {
  std::string name;  // given: the dump's name, whatever the text says
  WordOrder order = WordOrder::native;
  bool order_given = false;
  LineEnd end = LineEnd::lf;
  // The dump goes to a terminal: the name's control characters are written
  // as '?', as hexloom-dump writes them there.
  bool terminal = false;
};

class RepairRun {
 public:
  RepairRun(const RepairOptions& options, ByteSink& out);
  ~RepairRun();
  RepairRun(const RepairRun&) = delete;
  RepairRun& operator=(const RepairRun&) = delete;

  void feed(std::string_view piece);
  // The text has ended (failed: reading it failed part way); the report.
  // Nothing was written where the report has no name.
  api::RepairReport finish(bool failed = false);
  bool write_failed() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hexloom
