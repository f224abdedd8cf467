// The words of a repair's report: hexloom-dump --repair's, and the C call's.
#pragma once

#include <string>
#include <string_view>

#include "hexloom/repair_report.hpp"

namespace hexloom {

// The report, a line each, each after prefix; path: the text's file, for
// the command that reads a further dump (empty: "FILE").
std::string repair_report_text(const api::RepairReport& report, std::string_view prefix,
                               std::string_view path);

}  // namespace hexloom
