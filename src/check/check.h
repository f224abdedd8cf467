// The check of a dump: decodes it as hexloom does, through the same decoder,
// and tells whether that gives all the dump declares, which text of it
// gives no byte, and which other tools' forms it seems to be in.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/byte_io.h"
#include "hexloom/check_report.hpp"
#include "read/dump_reader.h"

namespace hexloom {

struct KernelSet;

struct CheckOutcome {
  api::CheckReport report;
  bool read_failed = false;  // the source failed part way
};

// Each run of lines with ignored text, as it ends, for a report of all.
using SpanSink = std::function<void(const api::CheckReport::Span&)>;

// A check driven by the text's pieces as they come, in constant memory.
class CheckRun {
 public:
  explicit CheckRun(const KernelSet& kernels, const SpanSink& each_span = {});
  ~CheckRun();
  CheckRun(const CheckRun&) = delete;
  CheckRun& operator=(const CheckRun&) = delete;
  void feed(std::string_view piece, Slack slack);
  // A Ctrl-Z has ended the text: nothing more is read.
  bool ended() const;
  // The text has ended (failed: reading it failed part way); the report.
  api::CheckReport finish(bool failed = false);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads all of source, in constant memory.
CheckOutcome check_dump(ByteSource& source, const KernelSet& kernels,
                        const SpanSink& each_span = {});

}  // namespace hexloom
