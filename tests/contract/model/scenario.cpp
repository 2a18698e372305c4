/*
 * Turns a Scenario into the bytes of its changelog and into a text a person can read. Rendering
 * and description both go through heading_text, so a printed heading has the same wording as the
 * one laid out. Rendering keeps the bytes exact, ill-formed ones included, while the description
 * cuts long lists and byte strings and gives the full size or the number left. Nothing here keeps
 * state or changes the scenario. The name arrays in describe are indexed by enumerator values, so
 * they must keep the order of the enums in the header.
 */
#include "model/scenario.hpp"

#include <fmt/format.h>

#include <array>

#include "harness/text.hpp"

namespace version_changelog::contract {
namespace {

std::string_view line_end_text(LineEnd end) {
  switch (end) {
    case LineEnd::lf:
      return "\n";
    case LineEnd::crlf:
      return "\r\n";
    case LineEnd::cr:
      return "\r";
  }
  return "\n";
}

std::string_view line_end_name(LineEnd end) {
  switch (end) {
    case LineEnd::lf:
      return "LF";
    case LineEnd::crlf:
      return "CRLF";
    case LineEnd::cr:
      return "CR";
  }
  return "?";
}

std::string heading_text(const ChangelogEntry& entry) {
  const std::string& v = entry.version;
  const std::string& d = entry.date;
  switch (entry.form) {
    case HeadingForm::bracket_dated:
      return fmt::format("## [{}] - {}", v, d);
    case HeadingForm::bracket_plain:
      return fmt::format("## [{}]", v);
    case HeadingForm::unreleased:
      return "## [Unreleased]";
    case HeadingForm::bare_dated:
      return fmt::format("## {} - {}", v, d);
    case HeadingForm::v_prefixed:
      return fmt::format("## v{} ({})", v, d);
    case HeadingForm::linked:
      return fmt::format("## [{}](https://example.com/compare/v{}) ({})", v, v,
                         d);
    case HeadingForm::level_three:
      return fmt::format("### [{}] - {}", v, d);
  }
  return "";
}

// An empty variable prints as a pair of quotes so that it can be told from an unset one. The
// result may be a view of `here`, which therefore has to outlive it; describe passes a literal.
std::string_view folder_var_text(FolderVar var, std::string_view here) {
  switch (var) {
    case FolderVar::here:
      return here;
    case FolderVar::elsewhere:
      return "<elsewhere>";
    case FolderVar::unset:
      return "(unset)";
    case FolderVar::empty:
      return "\"\"";
  }
  return "?";
}

std::string optional_var(const std::optional<std::string>& value) {
  return value ? harness::quoted(*value) : std::string("(unset)");
}

std::string_view spool_text(SpoolState spool) {
  switch (spool) {
    case SpoolState::absent:
      return "no spool.db";
    case SpoolState::empty_file:
      return "spool.db an empty file";
    case SpoolState::with_rows:
      return "spool.db with earlier rows";
    case SpoolState::not_a_database:
      return "spool.db not a database";
    case SpoolState::folder:
      return "spool.db a folder";
  }
  return "?";
}

std::string describe_changelog(const Changelog& changelog) {
  if (changelog.kind == Changelog::Kind::absent) return "absent\n";
  if (changelog.kind == Changelog::Kind::empty) return "an empty file\n";
  std::string text = fmt::format(
      "{} line ends, {} entries{}{}\n", line_end_name(changelog.line_end),
      changelog.entries.size(),
      changelog.filler_lines ? fmt::format(", {} filler lines under the first",
                                           changelog.filler_lines)
                             : "",
      changelog.labels.empty()
          ? ""
          : fmt::format(" ({})", fmt::join(changelog.labels, ", ")));
  // Past 40 entries only the remaining number is printed: 602 entries end in "... 562 more".
  constexpr std::size_t kShown = 40;
  for (std::size_t i = 0; i < changelog.entries.size() && i < kShown; ++i) {
    const ChangelogEntry& entry = changelog.entries[i];
    text += fmt::format("    {}{}", heading_text(entry), entry.heading_suffix);
    for (const std::string& line : entry.lines) {
      // Only lines with a bracket are shown, since such a line can mention a version the way a
      // heading does and mislead a reader of the changelog.
      if (line.find('[') != std::string::npos) text += "   | " + line;
    }
    text += '\n';
  }
  if (changelog.entries.size() > kShown) {
    text += fmt::format("    ... {} more\n", changelog.entries.size() - kShown);
  }
  return text;
}

}  // namespace

// Goes by the FolderVar alone and does not consult unusable_pointer. A non-null result can still
// be a changelog of kind absent, so callers must look at its kind. The pointer refers into the
// scenario and is valid only as long as that lives.
const Changelog* pointed_changelog(const Scenario& scenario) {
  switch (scenario.env.plugin_root) {
    case FolderVar::here:
      return &scenario.changelog;
    case FolderVar::elsewhere:
      return &scenario.elsewhere_changelog;
    case FolderVar::unset:
    case FolderVar::empty:
      return nullptr;
  }
  return nullptr;
}

// No value means no file at all, while an empty string is a file of zero bytes; the two must stay
// apart. Each line written here gets the changelog's own line end, but text inside an entry line
// is copied as it is.
std::optional<std::string> render_changelog(const Changelog& changelog) {
  if (changelog.kind == Changelog::Kind::absent) return std::nullopt;
  if (changelog.kind == Changelog::Kind::empty) return std::string();
  const std::string_view end = line_end_text(changelog.line_end);
  // The byte order mark has to be the very first bytes, before the title; with untitled set it
  // touches whatever comes next.
  std::string text = fmt::format(
      "{}{}", changelog.byte_order_mark ? "\xEF\xBB\xBF" : "",
      changelog.untitled ? "" : fmt::format("# Changelog{}{}", end, end));
  for (const std::string& line : changelog.preamble) {
    text += line;
    text += end;
  }
  for (std::size_t i = 0; i < changelog.entries.size(); ++i) {
    const ChangelogEntry& entry = changelog.entries[i];
    text += heading_text(entry);
    text += entry.heading_suffix;
    if (changelog.heading_trailing_space) text += " \t ";
    text += end;
    // The line starts with 2 bytes and grows by 10 until it reaches long_line, so its length is
    // rounded up: a long_line of 25 gives 2 + 3 * 10 = 32 bytes.
    if (i == 0 && changelog.long_line > 0) {
      text += "- ";
      for (std::size_t n = 2; n < changelog.long_line; n += 10) {
        text += "long line ";
      }
      text += end;
    }
    if (changelog.latin1_line) {
      text += "- Caf\xe9 cr\xe8me, as an old editor saved it.";
      text += end;
    }
    if (!changelog.ill_formed_line.empty() && i == changelog.ill_formed_entry) {
      text += changelog.ill_formed_line;
      text += end;
    }
    text += end;
    for (const std::string& line : entry.lines) {
      text += line;
      text += end;
    }
    if (i == 0) {
      for (std::size_t n = 0; n < changelog.filler_lines; ++n) {
        text += fmt::format(
            "- Filler change {} that makes this changelog long, as years of "
            "releases do.",
            n);
        text += end;
      }
    }
    text += end;
  }
  for (const std::string& line : changelog.footer) {
    text += line;
    text += end;
  }
  return text;
}

// Reads the two settings, not the rendered bytes, so the answer holds only while the preamble,
// footer and entry lines are themselves UTF-8.
bool holds_ill_formed_utf8(const Changelog& changelog) {
  return changelog.latin1_line || !changelog.ill_formed_line.empty();
}

// The doubled braces are fmt escapes: 1.10.9 gives {"version":"1.10.9"}. The version is not
// escaped for JSON, so a quote or backslash in it would change the record.
std::string compact_record(std::string_view version) {
  return fmt::format(R"({{"version":"{}"}})", version);
}

std::string describe(const Scenario& s) {
  std::string text;
  switch (s.command.kind) {
    case YebCommand::Kind::hook_idle:
      text += "command: yeb hook-idle\n";
      break;
    case YebCommand::Kind::version_remind:
      text += fmt::format("command: yeb version-remind {}\n",
                          harness::quoted(s.command.argument));
      break;
    case YebCommand::Kind::version_remind_no_argument:
      text += "command: yeb version-remind (no argument)\n";
      break;
  }
  text += fmt::format(
      "environment: VOR_HOME={} CLAUDE_PLUGIN_ROOT={} HOME=USERPROFILE={} "
      "VOR_OVERRIDE_PKG_VERSION={} YEB_ECHO_COMMUNE={}\n",
      folder_var_text(s.env.data_home, "<home>"),
      folder_var_text(s.env.plugin_root, "<home>"),
      folder_var_text(s.env.user_home, "<home>"), optional_var(s.env.running),
      optional_var(s.env.echo_commune));
  if (const std::optional<UnusablePointer>& unusable = s.unusable_pointer) {
    text += fmt::format(
        "{}=<elsewhere>/{} ({})\n",
        std::array{"VOR_HOME", "CLAUDE_PLUGIN_ROOT",
                   "HOME=USERPROFILE"}[static_cast<std::size_t>(unusable->var)],
        unusable->path, unusable->label);
  }
  // The folder flag is tested first because bytes mean nothing when a folder stands in the
  // sentinel's place.
  text += fmt::format(
      "<home>/last-seen-version.json ({}): {}\n", s.sentinel.label,
      s.sentinel.folder
          ? std::string("a folder holding a file")
          : (s.sentinel.bytes ? harness::quoted(*s.sentinel.bytes) : "absent"));
  text += "<home>/CHANGELOG.md: " + describe_changelog(s.changelog);
  if (s.env.plugin_root == FolderVar::elsewhere) {
    text += "<elsewhere>/CHANGELOG.md: " +
            describe_changelog(s.elsewhere_changelog);
  }
  text +=
      fmt::format("<home>/yebery/: {} perch(es){}\n", s.perches.size(),
                  s.stray_file_in_yebery ? " and a plain file \"stray\"" : "");
  constexpr std::size_t kPerchesShown = 40;
  for (std::size_t shown = 0; const Perch& perch : s.perches) {
    // The test sees the count before the increment, so 40 perches are printed and the 41st ends
    // the loop: 45 perches end in "... 5 more".
    if (shown++ == kPerchesShown) {
      text +=
          fmt::format("    ... {} more\n", s.perches.size() - kPerchesShown);
      break;
    }
    text += fmt::format(
        "    {} ({}): info.json {}, {}, {}\n", harness::quoted(perch.id),
        perch.label,
        perch.info_folder
            ? std::string("a folder")
            : (!perch.info ? std::string("absent")
               : perch.info->size() > 300
                   ? harness::quoted(perch.info->substr(0, 200)) +
                         fmt::format("... ({} bytes)", perch.info->size())
                   : harness::quoted(*perch.info)),
        perch.ready ? "ready" : "no ready file",
        perch.spool == SpoolState::with_rows
            ? fmt::format("spool.db with {} earlier version-change row(s) "
                          "and another sender's",
                          perch.earlier_rows)
            : std::string(spool_text(perch.spool)));
  }
  for (const Decoy& decoy : s.decoys) {
    text += fmt::format(
        "decoy {}/{}: {}\n",
        std::array{"<home>", "<elsewhere>",
                   "<working folder>"}[static_cast<std::size_t>(decoy.place)],
        decoy.path,
        decoy.bytes.size() > 200 ? fmt::format("{} bytes", decoy.bytes.size())
                                 : harness::quoted(decoy.bytes));
  }
  for (const FileLink& link : s.links) {
    text += fmt::format("<home>/{}: a symbolic link to <home>/{}\n", link.path,
                        link.target);
  }
  // Standard input is printed for hook-idle alone; a payload over 4096 bytes shows its first 200
  // and its size.
  if (s.command.kind == YebCommand::Kind::hook_idle) {
    const std::string shown =
        s.payload.bytes.size() > 4096
            ? harness::quoted(s.payload.bytes.substr(0, 200)) +
                  fmt::format("... ({} bytes)", s.payload.bytes.size())
            : harness::quoted(s.payload.bytes);
    text += fmt::format(
        "standard input ({}{}): {}\n", s.payload.label,
        s.payload.writes > 1
            ? fmt::format(", in {} writes with pauses", s.payload.writes)
            : "",
        shown);
  }
  return text;
}

}  // namespace version_changelog::contract
