/*
 * Builds the plain-text parts of a report (header, outcome word, duration, footer) and small text
 * helpers, some of which the listing and the JUnit report use too. The functions keep no state
 * between calls and write to the Console they are given. Only the header and the footer flush, so
 * a caller that wants an outcome word or a duration seen sooner must flush itself. The footer
 * first sorts the outcomes into groups, prints a block for each group that is due, and then the
 * result line with the summary's counts.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/text.hpp"
#include "report/reporter.hpp"

namespace harness::detail {
namespace {

// One block of the footer: each outcome's output under its name, then the
// names sorted. A failure with a note of its own always gets a section.
void write_outputs_block(Console& console, std::string_view title,
                         const std::vector<const CaseOutcome*>& outcomes) {
  // The title is written twice, first over the captured outputs and again over the names. Both
  // appear even when no case has a section.
  console.write("\n", title, ":\n");
  std::string sections;
  for (const CaseOutcome* outcome : outcomes) {
    const bool has_note =
        outcome->result == CaseOutcome::Result::failed_with_message;
    // A case skipped here is still named in the list below.
    if (outcome->output.empty() && !has_note) continue;
    sections += "---- ";
    sections += outcome->descriptor->name;
    sections += " stdout ----\n";
    sections += decode_utf8_lossy(outcome->output);
    if (has_note) {
      sections += "note: ";
      sections += outcome->message;
      sections += '\n';
    }
    sections += '\n';
  }
  if (!sections.empty()) console.write("\n", sections);
  console.write("\n", title, ":\n");
  // Sorting a separate list of views leaves `outcomes`, and so the sections above, in the order
  // they were given.
  std::vector<std::string_view> names;
  names.reserve(outcomes.size());
  for (const CaseOutcome* outcome : outcomes) {
    names.push_back(outcome->descriptor->name);
  }
  std::sort(names.begin(), names.end());
  for (const auto name : names) console.write("    ", name, "\n");
}

}  // namespace

// Rounds to `decimals` places: 1.236 with 2 gives "1.24". snprintf cuts the text at 63 characters
// rather than run past the buffer.
std::string seconds_text(double seconds, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, seconds);
  return buffer;
}

// Zero takes the plural as well: 0 gives "0 tests", 1 gives "1 test". Only nouns that form their
// plural with a plain s fit.
std::string plural(std::size_t count, std::string_view noun) {
  std::string text = std::to_string(count);
  text += ' ';
  text += noun;
  if (count != 1) text += 's';
  return text;
}

std::string case_label(const CaseDescriptor& descriptor) {
  std::string label(descriptor.name);
  // Any mode but none adds the mark, so a case named "parse" becomes "parse - should fail".
  if (descriptor.expected_failure.mode != ExpectedFailure::Mode::none) {
    label += " - should fail";
  }
  return label;
}

void write_run_header(Console& console, const RunStart& start) {
  console.write("\nrunning ", plural(start.case_count, "test"));
  // Tests whether there is a seed, not its value, so a seed of 0 is still printed.
  if (start.shuffle_seed) {
    console.write(" (shuffle seed: ", std::to_string(*start.shuffle_seed), ")");
  }
  console.write("\n");
  console.flush();
}

// Both failed results share one word; the message of failed_with_message is left to the footer,
// which prints it as a note. Only an ignored case has its message written here. There is no
// default branch, so a new Result writes nothing until it gets a case.
void write_outcome_word(Console& console, const CaseOutcome& outcome) {
  switch (outcome.result) {
    case CaseOutcome::Result::passed:
      console.write_colored("ok", Color::green);
      break;
    case CaseOutcome::Result::failed:
    case CaseOutcome::Result::failed_with_message:
      console.write_colored("FAILED", Color::red);
      break;
    case CaseOutcome::Result::time_limit_exceeded:
      console.write_colored("FAILED (time limit exceeded)", Color::red);
      break;
    case CaseOutcome::Result::ignored:
      console.write_colored("ignored", Color::yellow);
      if (!outcome.message.empty()) console.write(", ", outcome.message);
      break;
  }
}

void write_duration(Console& console, const CaseOutcome& outcome,
                    const TimeLimits& limits) {
  // An ignored case gets no text at all, not even the separating space.
  if (outcome.result == CaseOutcome::Result::ignored) return;
  const double seconds =
      std::chrono::duration<double>(outcome.duration).count();
  std::string text = "<";
  text += seconds_text(seconds, 3);
  text += "s>";
  const TimeThreshold& threshold = limits.for_kind(outcome.descriptor->kind);
  console.write(" ");
  // Critical comes first because a duration that reaches it normally reaches warn too. With warn
  // at 50 ms and critical at 100 ms, 120 ms is red, 70 ms is yellow, and exactly 50 ms is yellow,
  // since the bounds are inclusive.
  if (outcome.duration >= threshold.critical) {
    console.write_colored(text, Color::red);
  } else if (outcome.duration >= threshold.warn) {
    console.write_colored(text, Color::yellow);
  } else {
    console.write(text);
  }
}

void write_run_footer(Console& console, const RunSummary& summary,
                      bool show_output) {
  // These point into summary.outcomes, which must stay unchanged while the blocks are written.
  // Ignored outcomes join no group and show up only in the counts.
  std::vector<const CaseOutcome*> successes;
  std::vector<const CaseOutcome*> failures;
  std::vector<const CaseOutcome*> timed_out;
  for (const CaseOutcome& outcome : summary.outcomes) {
    switch (outcome.result) {
      case CaseOutcome::Result::passed:
        successes.push_back(&outcome);
        break;
      case CaseOutcome::Result::failed:
      case CaseOutcome::Result::failed_with_message:
        failures.push_back(&outcome);
        break;
      case CaseOutcome::Result::time_limit_exceeded:
        timed_out.push_back(&outcome);
        break;
      case CaseOutcome::Result::ignored:
        break;
    }
  }
  // With show_output set this block appears even if no case passed, while the failure blocks need
  // at least one case.
  if (show_output) write_outputs_block(console, "successes", successes);
  if (!failures.empty()) write_outputs_block(console, "failures", failures);
  if (!timed_out.empty()) {
    write_outputs_block(console, "failures (time limit exceeded)", timed_out);
  }

  console.write("\ntest result: ");
  // The verdict rests on summary.failed alone, not on the groups above, so a timed-out case turns
  // it to FAILED only if the summary counts it there.
  if (summary.failed == 0) {
    console.write_colored("ok", Color::green);
  } else {
    console.write_colored("FAILED", Color::red);
  }
  console.write(". ", std::to_string(summary.passed), " passed; ",
                std::to_string(summary.failed), " failed; ",
                std::to_string(summary.ignored), " ignored; ",
                std::to_string(summary.measured), " measured; ",
                std::to_string(summary.filtered_out),
                " filtered out; finished in ",
                seconds_text(summary.elapsed.count(), 2), "s\n\n");
  console.flush();
}

}  // namespace harness::detail
