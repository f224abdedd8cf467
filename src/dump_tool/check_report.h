// The report of hexloom-dump --check, in its own words, for a person to
// read in a few seconds.
#pragma once

#include <string>
#include <string_view>

#include "hexloom/check_report.hpp"

namespace hexloom {

// The report's lines, each starting with what (the dump's name); path: the
// dump's path, for the commands that mend it (empty for standard input);
// spans_shown: the runs of ignored text were shown as they were found.
std::string check_report_text(const api::CheckReport& report, std::string_view what,
                              std::string_view path = {}, bool spans_shown = false);
// A run of lines with ignored text, as --all shows them as they are found.
std::string span_text(const api::CheckReport::Span& span, std::string_view what);

}  // namespace hexloom
