/*
 * Checks the wording of a block's body against a BlockSpec and gives back the first contradiction
 * found, as a rule name and a message that quotes the body, or nothing. The tags are judged before
 * the prose: step counts, changelog path, then the dates of both ends. After that the body is read
 * line by line for two known sentences, whose values are held against the spec and against the
 * tags already accepted. Tags and sentences are not required here: a missing one, or a sentence
 * worded differently, passes. No state is kept between calls, and the pieces passed around are
 * views into the caller's body.
 */
#include "model/block_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "harness/text.hpp"

namespace version_changelog::contract {
namespace {

// Looked for only at the start of a line; the text after it is then cut up by the separators
// below.
constexpr std::string_view kUpdated = "The plugin was updated from ";
// What follows each value of that sentence, in order; the last ends it.
constexpr std::array<std::string_view, 5> kUpdatedSeparators{
    " (", ") to ", " (", "), ", " release step(s)."};
// Compared as literal text, so a body in which the variable was already replaced by a directory is
// a fault.
constexpr std::string_view kChangelogPath = "$CLAUDE_PLUGIN_ROOT/CHANGELOG.md";
constexpr std::string_view kEntriesAfter = "show every entry after ";
// The leading space belongs to the phrase, so the text before it ends exactly with the old
// version.
constexpr std::string_view kUpToAndIncluding = " up to and including ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every YYYY-MM-DD in `text` that no further digit touches.
std::vector<std::string_view> iso_dates(std::string_view text) {
  // Only the shape is tested, not the calendar: 2025-99-99 counts as a date too.
  std::vector<std::string_view> dates;
  constexpr std::size_t kLength = 10;
  // Adding to the position, rather than subtracting from the size, keeps texts shorter than ten
  // characters from wrapping the unsigned arithmetic.
  for (std::size_t at = 0; at + kLength <= text.size(); ++at) {
    const std::string_view candidate = text.substr(at, kLength);
    bool date = true;
    for (std::size_t i = 0; i < kLength && date; ++i) {
      date = (i == 4 || i == 7) ? candidate[i] == '-' : is_digit(candidate[i]);
    }
    // In 12025-01-02 the window at index 1 has the right shape, but the digit before it rules it
    // out.
    if (!date || (at > 0 && is_digit(text[at - 1])) ||
        (at + kLength < text.size() && is_digit(text[at + kLength]))) {
      continue;
    }
    dates.push_back(candidate);
    // Together with the loop's own increment this moves ten characters on, to the one just after
    // the date.
    at += kLength - 1;
  }
  return dates;
}

// Splits at LF and drops one CR before it, so CRLF and LF bodies read alike. Blank lines are kept
// as empty views, but a final newline adds none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view body) {
  std::vector<std::string_view> lines;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return lines;
}

// The values between the separators, when `text` is exactly values and
// separators in turn, the last separator ending it.
template <std::size_t N>
std::optional<std::array<std::string_view, N>> split_exactly(
    std::string_view text, const std::array<std::string_view, N>& separators) {
  std::array<std::string_view, N> values;
  // Each separator is taken at its first occurrence in what is left, so the order matters. "1.0.0
  // (2025-01-02) to 1.1.0 (2025-02-03), 3 release step(s)." gives 1.0.0, 2025-01-02, 1.1.0,
  // 2025-02-03 and 3. A value may come out empty.
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t at = text.find(separators[i]);
    if (at == std::string_view::npos) return std::nullopt;
    values[i] = text.substr(0, at);
    text.remove_prefix(at + separators[i].size());
  }
  // Text after the last separator means the sentence goes on in some other way, so it is not taken
  // apart at all.
  if (!text.empty()) return std::nullopt;
  return values;
}

// An empty list of forms sets no expectation, so whatever is said passes.
bool names(const std::vector<std::string>& forms, std::string_view said) {
  return forms.empty() || std::ranges::find(forms, said) != forms.end();
}

// Called only after names() has refused a value, which means the list has at least one form.
std::string forms_text(const std::vector<std::string>& forms) {
  std::vector<std::string> quoted;
  for (const std::string& form : forms) quoted.push_back(harness::quoted(form));
  return fmt::format("{}", fmt::join(quoted, " or "));
}

BlockTextFault fault(std::string rule, std::string what,
                     std::string_view body) {
  return {std::move(rule), fmt::format("{}; body:\n{}", what, body)};
}

std::optional<BlockTextFault> step_tags_fault(std::string_view body,
                                              const BlockSpec& block) {
  const std::vector<std::string_view> counts =
      block_tag_contents(body, "step_count");
  for (const std::string_view count : counts) {
    // At most nine digits keeps std::stoll within range, so it cannot throw here; an empty or
    // non-numeric content becomes -1 instead.
    const bool number = !count.empty() && count.size() < 10 &&
                        std::ranges::all_of(count, is_digit);
    const long long steps = number ? std::stoll(std::string(count)) : -1;
    // The tags are compared as text, so "3" beside "03" is a fault although both count three. The
    // range test then applies to the number.
    if (count != counts.front() || steps < block.step_low ||
        steps > block.step_high) {
      return fault(
          "step-count",
          fmt::format("every <step_count> of the block must hold "
                      "the one step count; one holds {} beside {}",
                      harness::quoted(count), harness::quoted(counts.front())),
          body);
    }
  }
  return std::nullopt;
}

// A date the block shows for an end that the changelog gives it nowhere.
std::optional<std::string_view> made_up_date(std::string_view shown,
                                             const DateRule& rule) {
  // Without a known set of dates nothing can be called made up, so the check is off.
  if (!rule.known) return std::nullopt;
  for (const std::string_view date : iso_dates(shown)) {
    if (!rule.possible.contains(std::string(date))) return date;
  }
  return std::nullopt;
}

std::optional<BlockTextFault> date_tags_fault(std::string_view body,
                                              std::string_view tag,
                                              std::string_view version,
                                              const DateRule& rule) {
  // Only dates are judged: a tag whose content holds no date, such as a word in its place, passes.
  for (const std::string_view shown : block_tag_contents(body, tag)) {
    if (const auto date = made_up_date(shown, rule)) {
      return fault("release-date",
                   fmt::format("<{}> gives {} the date {}, which the "
                               "changelog gives it nowhere",
                               tag, version, harness::quoted(*date)),
                   body);
    }
  }
  return std::nullopt;
}

// A date the sentence repeats: what the block's tag holds, or without the
// tag what the date rule allows.
std::optional<std::string> sentence_date_fault(std::string_view said,
                                               std::string_view body,
                                               std::string_view tag,
                                               const DateRule& rule) {
  // block_text_fault has checked every date tag before it reads the prose, so matching the first
  // tag's text is enough and the rule is not applied again.
  const std::vector<std::string_view> tagged = block_tag_contents(body, tag);
  if (!tagged.empty()) {
    if (said == tagged.front()) return std::nullopt;
    return fmt::format("it gives the date {} where <{}> holds {}",
                       harness::quoted(said), tag,
                       harness::quoted(tagged.front()));
  }
  if (rule.shown && said != *rule.shown) {
    return fmt::format("it gives the date {} where the entry's date is {}",
                       harness::quoted(said), *rule.shown);
  }
  if (rule.foreign.contains(std::string(said))) {
    return fmt::format("it gives the date {} of another entry",
                       harness::quoted(said));
  }
  // The test above needs the whole value to be a foreign date; this one also finds a date inside
  // longer text.
  if (const auto date = made_up_date(said, rule)) {
    return fmt::format(
        "it gives the date {}, which the changelog gives "
        "that version nowhere",
        harness::quoted(*date));
  }
  return std::nullopt;
}

std::optional<std::string> updated_sentence_fault(std::string_view line,
                                                  std::string_view body,
                                                  const BlockSpec& block) {
  // The caller has made sure that the line starts with kUpdated, so the offset is within the line.
  const auto values =
      split_exactly(line.substr(kUpdated.size()), kUpdatedSeparators);
  // In other words after its opening: the block's own wording.
  if (!values) return std::nullopt;
  const auto& [old_said, old_date, new_said, new_date, steps] = *values;
  if (!names(block.old_forms, old_said)) {
    return fmt::format("it names {} as the old version, not {}",
                       harness::quoted(old_said), forms_text(block.old_forms));
  }
  if (!names(block.new_forms, new_said)) {
    return fmt::format("it names {} as the new version, not {}",
                       harness::quoted(new_said), forms_text(block.new_forms));
  }
  if (auto wrong =
          sentence_date_fault(old_date, body, "old_date", block.old_date)) {
    return fmt::format("for the old version {}", *wrong);
  }
  if (auto wrong =
          sentence_date_fault(new_date, body, "new_date", block.new_date)) {
    return fmt::format("for the new version {}", *wrong);
  }
  const std::vector<std::string_view> counts =
      block_tag_contents(body, "step_count");
  // The count is compared only with the tag; in a body without <step_count> the sentence's number
  // is not judged.
  if (!counts.empty() && steps != counts.front()) {
    return fmt::format("it counts {} step(s) where <step_count> holds {}",
                       harness::quoted(steps), harness::quoted(counts.front()));
  }
  return std::nullopt;
}

std::optional<std::string> entries_sentence_fault(std::string_view line,
                                                  const BlockSpec& block) {
  // The caller has found this phrase in the line already, so the position is valid.
  const std::size_t after = line.find(kEntriesAfter);
  std::string_view rest = line.substr(after + kEntriesAfter.size());
  const std::size_t upto = rest.find(kUpToAndIncluding);
  if (upto == std::string_view::npos) return std::nullopt;
  const std::string_view old_said = rest.substr(0, upto);
  // More than a version between the two: the block's own wording.
  if (old_said.find(' ') != std::string_view::npos) return std::nullopt;
  rest.remove_prefix(upto + kUpToAndIncluding.size());
  // The new version ends at the first comma or space, or with the line. From "show every entry
  // after 1.2.0 up to and including 1.3.0, newest first" come 1.2.0 and 1.3.0.
  const std::string_view new_said = rest.substr(0, rest.find_first_of(", "));
  if (!names(block.old_forms, old_said)) {
    return fmt::format("it shows the entries after {}, not after {}",
                       harness::quoted(old_said), forms_text(block.old_forms));
  }
  if (!names(block.new_forms, new_said)) {
    return fmt::format("it shows the entries up to {}, not up to {}",
                       harness::quoted(new_said), forms_text(block.new_forms));
  }
  return std::nullopt;
}

}  // namespace

// The views point into `body`, which must outlive them. Only the bare tag matches, without
// attributes or inner spaces.
std::vector<std::string_view> block_tag_contents(std::string_view body,
                                                 std::string_view tag) {
  const std::string open = fmt::format("<{}>", tag);
  const std::string close = fmt::format("</{}>", tag);
  std::vector<std::string_view> contents;
  // The search goes on right after the opening tag, not after the closing one, so a tag opened
  // again inside itself gives a content of its own.
  for (std::size_t at = body.find(open); at != std::string_view::npos;
       at = body.find(open, at + open.size())) {
    const std::size_t from = at + open.size();
    const std::size_t to = body.find(close, from);
    // With no closing tag from here on, no later opening tag can have one either.
    if (to == std::string_view::npos) break;
    contents.push_back(body.substr(from, to - from));
  }
  return contents;
}

std::optional<BlockTextFault> block_text_fault(std::string_view body,
                                               const BlockSpec& block) {
  // Comes before the sentences are read, since they are compared with the first <step_count> only.
  if (auto wrong = step_tags_fault(body, block)) return wrong;
  for (const std::string_view path :
       block_tag_contents(body, "changelog_path")) {
    if (path != kChangelogPath) {
      return fault("block-content",
                   fmt::format("every <changelog_path> of the block must "
                               "hold {}, unexpanded; one holds {}",
                               kChangelogPath, harness::quoted(path)),
                   body);
    }
  }
  // The first accepted form serves for the messages alone; the comparisons use the whole list.
  const std::string old_version =
      block.old_forms.empty() ? "the old version" : block.old_forms.front();
  const std::string new_version =
      block.new_forms.empty() ? "the new version" : block.new_forms.front();
  if (auto wrong =
          date_tags_fault(body, "old_date", old_version, block.old_date)) {
    return wrong;
  }
  if (auto wrong =
          date_tags_fault(body, "new_date", new_version, block.new_date)) {
    return wrong;
  }
  // A line is read as one sentence or the other, and the upgrade opening decides first. The first
  // wrong line ends the check.
  for (const std::string_view line : lines_of(body)) {
    std::optional<std::string> wrong;
    if (line.starts_with(kUpdated)) {
      wrong = updated_sentence_fault(line, body, block);
    } else if (line.find(kEntriesAfter) != std::string_view::npos) {
      wrong = entries_sentence_fault(line, block);
    }
    if (wrong) {
      return fault(
          "block-prose",
          fmt::format("the sentence {} of the block says the upgrade "
                      "{} -> {} wrong: {}",
                      harness::quoted(line), old_version, new_version, *wrong),
          body);
    }
  }
  return std::nullopt;
}

}  // namespace version_changelog::contract
