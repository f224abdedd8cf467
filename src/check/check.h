// The check of a dump: decodes it as hexloom does, through the same decoder,
// and tells whether that gives all the dump declares, which text of it
// gives no byte, and which other tools' forms it seems to be in.
#pragma once

#include <functional>

#include "base/byte_io.h"
#include "hexloom/check_report.hpp"

namespace hexloom {

struct KernelSet;

struct CheckOutcome {
  api::CheckReport report;
  bool read_failed = false;  // the source failed part way
};

// Each run of lines with ignored text, as it ends, for a report of all.
using SpanSink = std::function<void(const api::CheckReport::Span&)>;

// Reads all of source, in constant memory.
CheckOutcome check_dump(ByteSource& source, const KernelSet& kernels,
                        const SpanSink& each_span = {});

}  // namespace hexloom
