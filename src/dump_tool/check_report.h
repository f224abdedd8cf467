// The report of hexloom-dump --check, in its own words, for a person to
// read in a few seconds.
#pragma once

#include <string>
#include <string_view>

#include "hexloom/check_report.hpp"

namespace hexloom {

// The report's lines, each starting with what (the dump's name).
std::string check_report_text(const api::CheckReport& report, std::string_view what);

}  // namespace hexloom
