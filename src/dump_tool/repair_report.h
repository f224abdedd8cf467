// The words of hexloom-dump --repair's report.
#pragma once

#include <string>
#include <string_view>

#include "hexloom/repair_report.hpp"

namespace hexloom {

// The report on the text that what names (path: its file, empty for
// standard input), a line each, each naming the program.
std::string repair_report_text(const api::RepairReport& report, std::string_view what,
                               std::string_view path);

}  // namespace hexloom
