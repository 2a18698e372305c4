/*
 * Works out which release dates an announcement must not show and writes them into the expected
 * outcomes. Changelog text is reduced to its heading dates, the dates of the pointed changelog are
 * subtracted, and what remains becomes foreign to both the old and the new date. A separate step
 * adjusts the expectation when the data home pointer is unusable.
 */
#include "model/places_model.hpp"

#include "model/scenario.hpp"

namespace version_changelog::contract {

std::set<std::string> heading_dates(std::string_view text) {
  std::set<std::string> dates;
  constexpr std::string_view kSeparator = "] - ";
  while (!text.empty()) {
    // Either byte ends a line, so a CRLF yields an extra empty line, which the prefix test drops.
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
    if (!line.starts_with("## [")) continue;
    const std::size_t at = line.find(kSeparator);
    if (at == std::string_view::npos) continue;
    // "## [1.2.0] - 2026-05-28" leaves "2026-05-28"; the rest of the line is kept whatever its
    // form.
    line.remove_prefix(at + kSeparator.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    // The set owns copies because callers pass views of temporary strings.
    if (!line.empty()) dates.insert(std::string(line));
  }
  return dates;
}

std::set<std::string> unpointed_changelog_dates(const Scenario& s) {
  std::set<std::string> dates;
  const auto add = [&](std::string_view text) {
    dates.merge(heading_dates(text));
  };
  for (const Decoy& decoy : s.decoys) add(decoy.bytes);
  // The home is the plugin root only while CLAUDE_PLUGIN_ROOT names it; a
  // changelog in it is otherwise the data home's, which no pointer names.
  if (s.env.plugin_root != FolderVar::here) {
    add(render_changelog(s.changelog).value_or(""));
  }
  // With no pointed changelog, nothing is subtracted.
  if (const Changelog* read = pointed_changelog(s)) {
    for (const std::string& date :
         heading_dates(render_changelog(*read).value_or(""))) {
      dates.erase(date);
    }
    // Entry dates go too, covering any that the rendered headings do not yield.
    for (const ChangelogEntry& entry : read->entries) dates.erase(entry.date);
  }
  return dates;
}

void hold_read_places(const Scenario& s, Expectation& e) {
  if (s.command.kind != YebCommand::Kind::hook_idle) return;
  const std::set<std::string> unpointed = unpointed_changelog_dates(s);
  if (unpointed.empty()) return;
  for (Outcome& outcome : e.outcomes) {
    if (!outcome.announce) continue;
    outcome.block.old_date.foreign.insert(unpointed.begin(), unpointed.end());
    outcome.block.new_date.foreign.insert(unpointed.begin(), unpointed.end());
  }
}

void hold_unusable_pointer(const Scenario& s, Expectation& e) {
  const std::optional<UnusablePointer>& unusable = s.unusable_pointer;
  // Other unusable variables leave the expectation as it was.
  if (!unusable || unusable->var != UnusablePointer::Var::data_home) return;
  e.elsewhere_is_data_home = false;
  e.elsewhere_unchecked = false;
  e.unusable_data_home = unusable->path;
}

}  // namespace version_changelog::contract
