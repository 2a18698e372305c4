#include "yeb/changelog.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace yeb {
namespace {

constexpr std::string_view kHeadingStart = "## [";
constexpr std::string_view kDateSeparator = " - ";
// Some editors open a UTF-8 file with this mark; it belongs to the file,
// not to its first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::string_view trim_spaces(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<ChangelogEntry> parse_heading(std::string_view line) {
  if (!line.starts_with(kHeadingStart)) return std::nullopt;
  line.remove_prefix(kHeadingStart.size());
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  auto version = parse_version(line.substr(0, close));
  if (!version.ok()) return std::nullopt;

  ChangelogEntry entry{.version = std::move(version).value()};
  // The date is shown to the user, so only a well-formed one is taken over
  // from the file.
  const std::string_view rest = line.substr(close + 1);
  if (rest.starts_with(kDateSeparator)) {
    const std::string_view date =
        trim_spaces(rest.substr(kDateSeparator.size()));
    if (is_iso_date(date)) entry.date = std::string(date);
  }
  return entry;
}

// The version's text without its build metadata.
std::string_view precedence_text(const Version& version) {
  const std::string_view text = version.text;
  return text.substr(0, text.find('+'));
}

}  // namespace

std::vector<ChangelogEntry> parse_changelog(std::string_view text) {
  std::vector<ChangelogEntry> entries;
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  // A line ends with LF, CRLF or a lone CR, as Markdown has it: an old Mac
  // editor's file has only CRs. Each line is found by memchr for its LF and
  // then for a CR within it, faster than one search for either byte; the
  // next LF is looked for again only once it lies behind, so a file of CRs
  // alone is still read in one pass.
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t lf = text.find('\n');
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (lf != npos && lf < pos) lf = text.find('\n', pos);
    const std::size_t stop = lf == npos ? text.size() : lf;
    std::string_view line = text.substr(pos, stop - pos);
    const std::size_t cr = line.find('\r');
    if (cr == npos) {
      pos = stop + 1;
    } else {
      line = line.substr(0, cr);
      pos += cr + 1;
      if (pos < text.size() && text[pos] == '\n') ++pos;
    }
    if (auto entry = parse_heading(line)) entries.push_back(*std::move(entry));
  }
  return entries;
}

int count_steps(const std::vector<ChangelogEntry>& entries,
                const Version& old_version, const Version& new_version) {
  // One pass over the headings: versions of equal precedence have the same
  // text once build metadata is cut off (numeric identifiers carry no
  // leading zeros), so that text keys the versions already counted.
  std::unordered_set<std::string_view> counted;
  counted.reserve(entries.size());
  for (const ChangelogEntry& entry : entries) {
    const Version& v = entry.version;
    if (compare_precedence(old_version, v) >= 0 ||
        compare_precedence(v, new_version) > 0) {
      continue;
    }
    counted.insert(precedence_text(v));
  }
  return std::max(1, static_cast<int>(counted.size()));
}

std::optional<std::string> entry_date(
    const std::vector<ChangelogEntry>& entries, const Version& version) {
  for (const ChangelogEntry& entry : entries) {
    if (compare_precedence(entry.version, version) == 0) return entry.date;
  }
  return std::nullopt;
}

}  // namespace yeb
