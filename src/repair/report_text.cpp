/*
 * Turns a finished RepairReport into lines of text. Each line goes through one local helper, which
 * adds the prefix and the line feed, so the order of the calls is the order of the output. A
 * report with no form ends early with two lines; otherwise the findings come first, then the
 * proof, and the verdict last.
 */
#include "repair/report_text.h"

#include <cstdio>
#include <initializer_list>

#include "names/names.h"

namespace hexloom {

using api::RepairReport;

namespace {

// The parts are views: a std::to_string temporary among them lives until the full expression with
// the call ends, after its characters are copied.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

}  // namespace

std::string repair_report_text(const RepairReport& report, std::string_view prefix,
                               std::string_view path) {
  std::string text;
  // The text's own characters reach a terminal as '?'.
  const auto say = [&](std::string_view line) {
    // Prefix and line feed stay outside echoed_name, which gets only the line's words.
    text += cat({prefix, echoed_name(line, true), "\n"});
  };
  if (report.form == RepairReport::Form::none) {
    say("not a dump in any form known (hexloom-dump's, od, hexdump, xxd, hex digits, "
        "gdb, Format-Hex, db): nothing written");
    say("not recovered");
    return text;
  }
  say(cat({"read as ", report.form_text}));
  if (!report.undone.empty()) {
    std::string undone;
    for (const std::string& each : report.undone)
      undone += cat({undone.empty() ? "" : "; ", each});
    say(cat({"undone: ", undone}));
  }
  if (!report.name.empty()) say(cat({"name \"", report.name, "\", from ", report.name_from}));
  for (const std::string& note : report.notes) say(note);
  for (const RepairReport::Problem& problem : report.problems) {
    const std::string where =
        problem.first_line == 0 ? std::string()
        : problem.first_line == problem.last_line
            ? cat({"line ", std::to_string(problem.first_line), ": "})
            : cat({"lines ", std::to_string(problem.first_line), "-",
                   std::to_string(problem.last_line), ": "});
    say(cat({"not recovered: ", where, problem.what}));
  }
  // The count may exceed the list: 25 counted with 20 listed gives "and 5 more". The test also
  // keeps the subtraction from wrapping.
  if (report.problem_count > report.problems.size())
    say(cat({"and ", std::to_string(report.problem_count - report.problems.size()),
             " more not recovered"}));
  if (report.next_dump_line != 0) {
    const std::string line = std::to_string(report.next_dump_line);
    say(cat({"another dump starts at line ", line, ", not read; for it: tail -n +", line,
             " ", path.empty() ? "FILE" : path, " | hexloom-dump --repair"}));
  }
  if (!report.name.empty()) {
    // Eight hex digits, zero-padded, and the terminating null.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(report.crc32));
    // This depends on the wording of proof: one that starts with "nothing" gets no "proven by" or
    // "checked by" before it.
    const bool none = report.proof.starts_with("nothing");
    say(cat({std::to_string(report.bytes), report.bytes == 1 ? " byte" : " bytes",
             ", CRC-32 ", crc, "; ",
             none                                                  ? ""
             : report.verdict == RepairReport::Verdict::proven ? "proven by "
                                                                   : "checked by ",
             report.proof}));
  } else {
    say(report.proof);
  }
  switch (report.verdict) {
    case RepairReport::Verdict::proven:
      say("every byte proven");
      break;
    case RepairReport::Verdict::unproven:
      say("recovered, but nothing proves the bytes");
      break;
    case RepairReport::Verdict::not_recovered:
      say("not recovered: the dump written lacks what is said above");
      break;
  }
  return text;
}

}  // namespace hexloom
