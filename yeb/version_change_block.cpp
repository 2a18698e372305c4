/*
 * Produces the text block that tells an agent about a version update. describe_version_change
 * parses the changelog once and gathers the step count and both dates into a VersionChange;
 * render_version_changelog_block then turns that value into text through fill_template. Rendering
 * needs no changelog, so a VersionChange built by hand renders just as well.
 */
#include "yeb/version_change_block.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "yeb/changelog.hpp"

namespace yeb {
namespace {

// $CLAUDE_PLUGIN_ROOT stays a literal reference: the agent resolves it in
// its own environment, and the block never carries a local path.
constexpr std::string_view kTemplate =
    R"(<vor-version-changelog>
<old>{old}</old>
<new>{new}</new>
<old_date>{old_date}</old_date>
<new_date>{new_date}</new_date>
<step_count>{step_count}</step_count>
<changelog_path>$CLAUDE_PLUGIN_ROOT/CHANGELOG.md</changelog_path>

The plugin was updated from {old} ({old_date}) to {new} ({new_date}), {step_count} release step(s).

Before going on with anything else, ask the user once whether they want to see what changed, offering exactly these three choices:
- "Yes, full changelog": read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md and show every entry after {old} up to and including {new}, as written.
- "Yes, highlights only": read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md and sum up the changes of those entries that the user will notice, in a few short points.
- "Skip": show nothing and carry on.

For the highlights, leave out what an entry lists under its "### BTS" heading: those are behind-the-scenes changes (tests, refactoring, build and tooling) that do not change what the user sees. Do not ask again about this update.
</vor-version-changelog>)";

constexpr std::string_view kUnknownDate = "date unknown";

using Substitution = std::pair<std::string_view, std::string_view>;

// One pass over the template: text copied from a value is never looked at
// again, so values that contain braces stay as they are.
template <std::size_t N>
std::string fill_template(std::string_view text,
                          const std::array<Substitution, N>& values) {
  std::string result;
  result.reserve(text.size() + 64);
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t open = text.find('{', position);
    // With no brace left, the remaining text is copied by the append after the loop.
    if (open == std::string_view::npos) break;
    result.append(text, position, open - position);
    const Substitution* match = nullptr;
    for (const Substitution& value : values) {
      // Each key includes its closing brace, so "{old}" does not match at "{old_date}" and the
      // order of the values does not matter.
      if (text.substr(open).starts_with(value.first)) match = &value;
    }
    if (match != nullptr) {
      result.append(match->second);
      // Scanning resumes behind the placeholder in the template, not in the result, which is what
      // keeps inserted values from being expanded.
      position = open + match->first.size();
    } else {
      // An unknown brace is kept as plain text. Moving on by one character guarantees progress and
      // still finds a placeholder that starts right after it.
      result.push_back('{');
      position = open + 1;
    }
  }
  // When the template ends in a placeholder, position equals the size and this appends nothing.
  result.append(text.substr(std::min(position, text.size())));
  return result;
}

}  // namespace

VersionChange describe_version_change(const Version& old_version,
                                      const Version& new_version,
                                      std::string_view changelog_text) {
  // An empty changelog is accepted: the dates then stay unset and are rendered as unknown.
  const std::vector<ChangelogEntry> entries = parse_changelog(changelog_text);
  return VersionChange{
      .old_version = old_version.text,
      .new_version = new_version.text,
      .step_count = count_steps(entries, old_version, new_version),
      .old_date = entry_date(entries, old_version),
      .new_date = entry_date(entries, new_version),
  };
}

std::string render_version_changelog_block(const VersionChange& change) {
  // The substitutions hold only views, so this string and the two date strings must be named
  // locals that live until fill_template returns.
  const std::string steps = std::to_string(change.step_count);
  const std::string old_date =
      change.old_date.value_or(std::string(kUnknownDate));
  const std::string new_date =
      change.new_date.value_or(std::string(kUnknownDate));
  const std::array<Substitution, 5> values{{
      {"{old}", change.old_version},
      {"{new}", change.new_version},
      {"{step_count}", steps},
      {"{old_date}", old_date},
      {"{new_date}", new_date},
  }};
  return fill_template(kTemplate, values);
}

}  // namespace yeb
