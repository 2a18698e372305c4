#include "model/forms_and_sizes_gen.hpp"

#include <fmt/format.h>
#include <rapidcheck.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/draw_choices.hpp"
#include "model/semver.hpp"
#include "yeb_home/home.hpp"

namespace version_changelog::contract {
namespace {

constexpr std::string_view kSession = "test-session";
constexpr std::string_view kPerch = "test-yeb";
// Sorts before kPerch, so that a yeb that takes the first perch a loose
// comparison accepts gives it the row.
constexpr std::string_view kOtherPerch = "a-other";
// Sorts first of all: the perch a reader that cuts the session finds.
constexpr std::string_view kPrefixPerch = "a-cut";

// A size on one side or the other of a cut readers make (a page, a pipe's
// buffer, a read buffer), close to it.
int near_cut(int cut, int spread) { return cut + draw_int(-spread, spread); }

// The UTF-8 code point starting at `at`, and its length.
std::pair<char32_t, std::size_t> code_point(std::string_view text,
                                            std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[at + i]);
  };
  if (byte(0) < 0x80) return {byte(0), 1};
  if (byte(0) < 0xE0) return {((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu), 2};
  if (byte(0) < 0xF0) {
    return {((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) |
                (byte(2) & 0x3Fu),
            3};
  }
  return {((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
              ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu),
          4};
}

std::string unicode_escape(char32_t unit, bool upper_hex) {
  return upper_hex ? fmt::format("\\u{:04X}", static_cast<unsigned>(unit))
                   : fmt::format("\\u{:04x}", static_cast<unsigned>(unit));
}

}  // namespace

std::string json_literal(std::string_view text, Escapes escapes, std::size_t at,
                         bool upper_hex) {
  std::string literal = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto [point, length] = code_point(text, i);
    if (escapes == Escapes::one_character && i == at && point < 0x80) {
      literal += unicode_escape(point, upper_hex);
    } else if (escapes == Escapes::non_ascii && point >= 0x10000) {
      const char32_t offset = point - 0x10000;
      literal += unicode_escape(0xD800 + (offset >> 10), upper_hex);
      literal += unicode_escape(0xDC00 + (offset & 0x3FF), upper_hex);
    } else if (escapes == Escapes::non_ascii && point >= 0x80) {
      literal += unicode_escape(point, upper_hex);
    } else if (point == '"' || point == '\\') {
      literal += '\\';
      literal += static_cast<char>(point);
    } else if (point < 0x20) {
      literal += unicode_escape(point, false);
    } else {
      literal.append(text.substr(i, length));
    }
    i += length;
  }
  return literal + "\"";
}

namespace {

// `text` with escapes the grammar allows in its place: every non-ASCII
// character, or one ASCII character, now at the start, now further in.
std::string draw_escaped(std::string_view text, std::string& label) {
  const bool upper = chance(50);
  const bool non_ascii = std::ranges::any_of(
      text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (non_ascii && chance(50)) {
    label = "all non-ASCII escaped";
    return json_literal(text, Escapes::non_ascii, 0, upper);
  }
  std::size_t at = chance(50) ? 0 : text.size() / 2;
  if (static_cast<unsigned char>(text[at]) >= 0x80) at = 0;
  label = "one character escaped";
  return json_literal(text, Escapes::one_character, at, upper);
}

// How one string of a file is written: as it is, or with escapes.
std::string draw_literal(std::string_view text, std::string& label) {
  if (!chance(60)) return json_literal(text, Escapes::none);
  return draw_escaped(text, label);
}

struct Versions {
  std::string older;
  std::string newer;
  // Entries strictly between them, newest first.
  std::vector<std::string> between;
};

Versions plain_versions() {
  const int major = draw_int(0, 9);
  const int minor = draw_int(0, 30);
  Versions v;
  v.older = fmt::format("{}.{}.{}", major, minor, draw_int(0, 12));
  const int steps = draw_int(0, 3);
  for (int i = steps; i >= 1; --i) {
    v.between.push_back(fmt::format("{}.{}.0", major, minor + i));
  }
  v.newer = fmt::format("{}.{}.0", major, minor + steps + 1);
  return v;
}

// Numbers on both sides of the widths readers hold them in; the grammar
// caps none, and up to 2^64 - 1 every reader's 64-bit integers hold them.
Versions versions_of_size(std::vector<std::string>& labels) {
  Versions v;
  if (chance(65)) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>,
                                6>
        kPairs{{{"2147483647", "2147483648"},
                {"4294967295", "4294967296"},
                {"9007199254740992", "9007199254740993"},
                {"9223372036854775807", "9223372036854775808"},
                {"18446744073709551614", "18446744073709551615"},
                {"999", "1000"}}};
    const auto& [low, high] =
        kPairs[static_cast<std::size_t>(draw_int(0, kPairs.size() - 1))];
    switch (draw_int(0, 3)) {
      case 0:
        v.older = fmt::format("{}.0.0", low);
        v.newer = fmt::format("{}.0.0", high);
        break;
      case 1:
        v.older = fmt::format("1.{}.7", low);
        v.newer = fmt::format("1.{}.7", high);
        break;
      case 2:
        v.older = fmt::format("2.0.{}", low);
        v.newer = fmt::format("2.0.{}", high);
        break;
      default:
        // Numeric pre-release identifiers compare as numbers too.
        v.older = fmt::format("3.1.0-rc.{}", low);
        v.newer = fmt::format("3.1.0-rc.{}", high);
        break;
    }
    labels.push_back("size: version numbers past 32 or 53 bits");
  } else {
    // Identifiers that differ only past the length a reader may keep.
    const std::string common(
        static_cast<std::size_t>(
            near_cut(pick<int>({{1, 256}, {1, 1024}, {1, 4096}}), 4)),
        'a');
    v.older = fmt::format("1.0.0-{}a", common);
    v.newer = fmt::format("1.0.0-{}b", common);
    labels.push_back("size: pre-release identifiers past 255 characters");
  }
  return v;
}

ChangelogEntry entry(std::string version, std::string date) {
  return {HeadingForm::bracket_dated,
          std::move(version),
          std::move(date),
          {"- Changes of this release."}};
}

Changelog changelog_of(const Versions& v) {
  Changelog changelog;
  changelog.entries.push_back(entry(v.newer, "2026-05-28"));
  int day = 27;
  for (const std::string& version : v.between) {
    changelog.entries.push_back(entry(version, fmt::format("2026-04-{}", day)));
    --day;
  }
  changelog.entries.push_back(entry(v.older, "2025-12-31"));
  changelog.entries.push_back(entry("0.0.1", "2024-01-02"));
  return changelog;
}

void draw_changelog_form(Changelog& changelog, std::vector<FileLink>& links,
                         std::vector<std::string>& labels) {
  switch (pick<int>({{30, 0}, {12, 1}, {12, 2}, {12, 3}, {34, 4}})) {
    case 0:
      labels.push_back("changelog plain");
      break;
    case 3:
      if (chance(50)) {
        changelog.heading_trailing_space = true;
        changelog.labels.push_back("headings ending in white space");
        labels.push_back("form: changelog headings ending in white space");
      } else {
        // As an old Mac editor saves it.
        changelog.line_end = LineEnd::cr;
        labels.push_back("form: changelog with CR line ends");
      }
      break;
    case 1:
      changelog.byte_order_mark = true;
      changelog.untitled = true;
      changelog.labels.push_back(
          "a byte order mark right before its first "
          "heading");
      labels.push_back(
          "form: changelog with a byte order mark before its "
          "first heading");
      break;
    case 2:
      links.push_back({"CHANGELOG.md", "release/notes/CHANGELOG.md"});
      labels.push_back("form: changelog a symbolic link");
      break;
    default: {
      // The entries below the first lie past the cut; below 1 MiB.
      const int cut = pick<int>(
          {{2, 65536}, {1, 4096}, {1, 131072}, {1, 262144}, {1, 1000000}});
      constexpr int kFillerLine = 81;
      changelog.filler_lines =
          static_cast<std::size_t>(near_cut(cut, 800) / kFillerLine);
      changelog.labels.push_back(fmt::format("its later entries past {}", cut));
      labels.push_back("size: changelog entries past a cut");
      if (cut > 65536) labels.push_back("size: changelog past 64 KiB");
      break;
    }
  }
}

// The session's info.json, in one of the forms the grammar allows and
// other tools write, or large.
void draw_info(Perch& perch, std::string_view session,
               std::vector<FileLink>& links, std::vector<std::string>& labels) {
  std::string label = "plain";
  std::string literal = draw_literal(session, label);
  if (label != "plain") labels.push_back("form: info.json session " + label);
  std::string history;
  bool session_last = false;
  bool pretty = false;
  switch (pick<int>({{40, 0}, {25, 1}, {15, 2}, {20, 3}})) {
    case 0:
      break;
    case 1: {
      const int size =
          near_cut(pick<int>({{1, 4096}, {2, 65536}, {2, 262144}}), 64);
      while (static_cast<int>(history.size()) < size) {
        history += fmt::format("{}\"/home/user/projects/app-{}\"",
                               history.empty() ? "" : ",", history.size());
      }
      session_last = chance(50);
      labels.push_back("size: info.json past a cut");
      break;
    }
    case 2:
      session_last = true;
      pretty = true;
      labels.push_back("form: info.json pretty with its session last");
      break;
    default:
      links.push_back({fmt::format("yebery/{}/info.json", perch.id),
                       fmt::format("records/{}.json", perch.id)});
      labels.push_back("form: info.json a symbolic link");
      break;
  }
  const std::string id = json_literal(perch.id, Escapes::none);
  const std::string sep = pretty ? ",\n  " : ",";
  const std::string colon = pretty ? ": " : ":";
  std::string body = fmt::format(
      "\"yeb_id\"{1}{0}{2}\"started\"{1}\"2026-05-17 00:00:00 PDT\"{2}"
      "\"pid\"{1}4242{2}\"parent_pid\"{1}4242{2}\"mode\"{1}\"listen\"",
      id, colon, sep);
  const std::string session_member =
      fmt::format("{}\"session_id\"{}{}", sep, colon, literal);
  if (!session_last) body += session_member;
  body +=
      fmt::format("{0}\"state\"{1}\"listener\"{0}\"project_history\"{1}[{2}]",
                  sep, colon, history);
  if (session_last) body += session_member;
  perch.info = pretty ? "{\n  " + body + "\n}\n" : "{" + body + "}";
  perch.label = "the session's, " + label;
}

// The lengths a reader's buffer for a session id is made to hold: a
// power of two, a UUID's 36 characters, a length byte's 255 and 256.
constexpr std::array<std::size_t, 9> kSessionBuffers{16,  32,  36,   64,  128,
                                                     255, 256, 1024, 4096};

// A session id of a length a host may use, and the perches that tell a
// reader who cuts it from one who reads it whole: one whose session is the
// id up to the buffer length just below it, and one whose session differs
// only in the last byte.
struct SizedSession {
  std::string session;
  std::string past_the_cut;
  std::optional<std::string> prefix;
};

SizedSession session_of_size(std::vector<std::string>& labels) {
  std::size_t length = 0;
  switch (pick<int>({{70, 0}, {20, 1}, {10, 2}})) {
    case 0:
      // Just past a buffer's length, or right at it (a buffer that keeps
      // a terminating NUL holds one byte less).
      length = kSessionBuffers[static_cast<std::size_t>(
                   draw_int(0, kSessionBuffers.size() - 1))] +
               static_cast<std::size_t>(draw_int(0, 2));
      labels.push_back("size: session id just past a buffer's length");
      break;
    case 1:
      length = static_cast<std::size_t>(draw_int(1, 6000));
      break;
    default:
      length = static_cast<std::size_t>(near_cut(65536, 2));
      break;
  }
  labels.push_back("size: session id past a cut");
  // A prefix and UUIDs, as hosts that sign or nest their ids write them.
  constexpr std::string_view kUnit = "4f1c9a2e-7d3b-4e1a-9c2f-0b8d6e5a1f3c.";
  SizedSession sized;
  sized.session = "host-";
  while (sized.session.size() < length) sized.session += kUnit;
  sized.session.resize(length);
  sized.session.back() = 'z';
  sized.past_the_cut = sized.session;
  sized.past_the_cut.back() = 'y';
  std::size_t cut = length - 1;
  for (const std::size_t buffer : kSessionBuffers) {
    if (buffer < length) cut = buffer;
  }
  if (cut > 0) {
    sized.prefix = sized.session.substr(0, cut);
    labels.push_back("size: session id beside a perch of its prefix");
  }
  if (length > 64) labels.push_back("size: session id past 64 bytes");
  return sized;
}

// Text a host's payload carries beside the session: a transcript's last
// message, with the escapes such text needs.
std::string filler_literal(int size) {
  std::string text;
  while (static_cast<int>(text.size()) < size) {
    text += "Done: the \\\"fix\\\" is in src\\\\main.cpp.\\n";
  }
  text.resize(static_cast<std::size_t>(size));
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return "\"" + text + "\"";
}

Payload draw_payload(std::string_view session,
                     std::vector<std::string>& labels) {
  std::string label = "plain";
  std::string session_literal = draw_literal(session, label);
  if (label != "plain") labels.push_back("form: payload session " + label);
  std::string key = "\"session_id\"";
  if (chance(15)) {
    key = chance(50) ? "\"session\\u005fid\"" : "\"\\u0073ession_id\"";
    labels.push_back("form: payload key written with escapes");
  }
  std::string before =
      R"("hook_event_name":"Stop","transcript_path":"/home/user/.host/projects/app/4f1c.jsonl","cwd":"/home/user/app",)";
  const std::string member = key + ":" + session_literal;
  std::string bulk;
  bool session_first = false;
  if (chance(45)) {
    // A long turn's last message or a tool's whole output runs to a few
    // MiB: past 1 MiB now and then, where a reader's buffer may end.
    constexpr int kMebibyte = 1048576;
    const bool session_before = chance(50);
    const int size =
        pick<int>({{1, near_cut(4096, 48)},
                   {3, near_cut(65536, 48)},
                   {2, near_cut(131072, 48)},
                   {1, near_cut(kMebibyte, 48)},
                   {1, kMebibyte + draw_int(1, 4096)},
                   {1, draw_int(kMebibyte + 4096, 3 * kMebibyte)}});
    bulk = fmt::format("\"last_assistant_message\":{}", filler_literal(size));
    session_first = size > kMebibyte && session_before;
    labels.push_back(session_first
                         ? "size: payload with its session before the bulk"
                         : "size: payload with its session past a cut");
    if (size > 65536) labels.push_back("size: payload past 64 KiB");
    if (size > kMebibyte) {
      labels.push_back("size: payload past 1 MiB");
      if (!session_first)
        labels.push_back(
            "size: payload past 1 MiB, its session after the bulk");
    }
  }
  const std::string stop = chance(50) ? R"("stop_hook_active":false,)" : "";
  Payload payload;
  if (session_first) {
    payload.bytes = "{" + before + member + "," + stop + bulk + "}";
    payload.label = "a host's payload, its session before a bulk";
  } else {
    payload.bytes =
        "{" + before + (bulk.empty() ? "" : bulk + ",") + stop + member + "}";
    payload.label = "a host's payload, its session last";
  }
  return payload;
}

std::string draw_sentinel(const std::string& version,
                          std::vector<std::string>& labels) {
  switch (pick<int>({{35, 0}, {20, 1}, {10, 2}, {15, 3}, {20, 4}})) {
    case 0:
      labels.push_back("sentinel plain");
      return compact_record(version);
    case 1: {
      std::string label;
      const std::string literal = draw_escaped(version, label);
      labels.push_back("form: sentinel version written with escapes");
      return fmt::format(R"({{"version":{}}})", literal);
    }
    case 2:
      labels.push_back("form: sentinel key written with escapes");
      return fmt::format(R"({{"\u0076ersion":"{}"}})", version);
    case 3: {
      // What an older release or another tool keeps beside the record.
      const std::string nested =
          pick<std::string>({{1, "0.0.1"}, {1, "999.0.0"}});
      labels.push_back("form: sentinel with a nested version");
      return chance(50)
                 ? fmt::format(
                       R"({{"version":"{}","previous":{{"version":"{}"}}}})",
                       version, nested)
                 : fmt::format(
                       R"({{"previous":{{"version":"{}"}},"version":"{}"}})",
                       nested, version);
    }
    default: {
      // A record a tool grew; a sentinel of 64 KiB is none a tool leaves.
      const int size =
          near_cut(pick<int>({{2, 4096}, {1, 8192}, {1, 16384}}), 32);
      std::string history;
      for (int i = 0; static_cast<int>(history.size()) < size; ++i) {
        history += fmt::format("{}\"0.{}.0\"", i == 0 ? "" : ",", i);
      }
      labels.push_back("size: sentinel with its version past a cut");
      return fmt::format(R"({{"seen":[{}],"version":"{}"}})", history, version);
    }
  }
}

// A version above `running`, where its major number is small; else none.
std::optional<std::string> above(const std::string& running) {
  const std::size_t dot = running.find('.');
  if (dot == std::string::npos || dot > 4) return std::nullopt;
  return fmt::format("{}.0.0", std::stoi(running.substr(0, dot)) + 1);
}

// A plain record and what else a disk may hold after it, of the recorded
// version, the running one or a newer one: white space (still the record),
// the rest of a longer record that a shorter one was written over without
// truncating, a second record appended, or NUL bytes (a file extended
// before a crash). All but white space leave no JSON text.
void draw_bytes_after_record(Scenario& s, const std::string& recorded,
                             const std::string& running,
                             std::vector<std::string>& labels) {
  const std::optional<std::string> newer = above(running);
  const int which = draw_int(0, newer ? 2 : 1);
  const std::string first = which == 0   ? recorded
                            : which == 1 ? running
                                         : *newer;
  labels.push_back(first == running ? "form: sentinel first value equal"
                   : which == 2     ? "form: sentinel first value newer"
                                    : "form: sentinel first value older");
  const std::string record = compact_record(first);
  std::string bytes;
  std::string label;
  switch (pick<int>({{1, 0}, {2, 1}, {2, 2}, {2, 3}})) {
    case 0:
      label = "form: sentinel record then white space";
      bytes =
          record + pick<std::string>({{1, "\n"}, {1, "\r\n"}, {1, " \t\n\n"}});
      break;
    case 1: {
      label = "form: sentinel record over the rest of a longer one";
      const std::string longer = compact_record(
          first + pick<std::string>({{1, "-rc.1"}, {1, "-beta.11"}, {1, "0"}}));
      bytes = record + longer.substr(record.size());
      break;
    }
    case 2:
      label = "form: sentinel record then a second record";
      bytes = record + pick<std::string>({{1, ""}, {1, "\n"}}) +
              compact_record(pick<std::string>({{1, recorded}, {1, running}}));
      break;
    default:
      label = "form: sentinel record padded with NUL bytes";
      bytes =
          record + std::string(chance(50)
                                   ? 4096 - record.size()
                                   : static_cast<std::size_t>(draw_int(1, 64)),
                               '\0');
      break;
  }
  labels.push_back(label);
  s.sentinel = {"a record with bytes after it", bytes};
}

// A line of bytes that are no UTF-8 under one of the entries, between the
// two versions or outside them, as old editors and pasted text leave it.
void draw_ill_formed_line(Changelog& changelog, const std::string& old_version,
                          const std::string& new_version,
                          std::vector<std::string>& labels) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6>
      kLines{{{"Latin-1", "- Thanks to Jos\xe9 Mu\xf1oz."},
              {"Windows-1252 quotes", "- The \x93quiet\x94 mode is gone."},
              {"a cut multi-byte sequence", "- Renamed the caf\xc3"},
              {"an over-long encoding", "- Paths ending in \xc0\xaf work."},
              {"a lone continuation byte", "- Fixed \x80 in titles."},
              {"an encoded surrogate", "- Emoji \xed\xa0\xbd kept."}}};
  if (changelog.entries.empty()) return;
  const auto& [kind, line] =
      kLines[static_cast<std::size_t>(draw_int(0, kLines.size() - 1))];
  changelog.ill_formed_line = std::string(line);
  changelog.ill_formed_entry = static_cast<std::size_t>(
      draw_int(0, static_cast<int>(changelog.entries.size()) - 1));
  const std::optional<Semver> at =
      parse_semver(changelog.entries[changelog.ill_formed_entry].version);
  const std::optional<Semver> older = parse_semver(old_version);
  const std::optional<Semver> newer = parse_semver(new_version);
  const bool between = at && older && newer &&
                       compare_precedence(*at, *older) > 0 &&
                       compare_precedence(*at, *newer) <= 0;
  changelog.labels.push_back(fmt::format("a line in {}", kind));
  labels.push_back(between ? "form: no UTF-8 between the two versions"
                           : "form: no UTF-8 outside the two versions");
  labels.push_back(fmt::format("form: changelog line in {}", kind));
}

}  // namespace

Scenario draw_form_or_size_scenario(std::vector<std::string>& labels) {
  Scenario s;
  const Versions versions =
      chance(25) ? versions_of_size(labels) : plain_versions();
  const bool equal = chance(20);
  labels.push_back(equal ? "record equal" : "record older");
  s.env.running = versions.newer;
  const std::string recorded = equal ? versions.newer : versions.older;
  const std::string bytes = draw_sentinel(recorded, labels);
  s.sentinel = {"the record, in a form or at a size", bytes};

  s.changelog = changelog_of(versions);
  draw_changelog_form(s.changelog, s.links, labels);

  std::string session(kSession);
  std::string other_session = "other-session";
  std::optional<std::string> prefix_session;
  switch (pick<int>({{45, 0}, {15, 1}, {40, 2}})) {
    case 0:
      break;
    case 1:
      session = pick<std::string>(
          {{1, "t\xc3\xabst-s\xc3\xa9ssion"}, {1, "test-\xf0\x9f\x98\x80"}});
      labels.push_back("form: a non-ASCII session");
      break;
    default: {
      SizedSession sized = session_of_size(labels);
      session = std::move(sized.session);
      other_session = std::move(sized.past_the_cut);
      prefix_session = std::move(sized.prefix);
      break;
    }
  }
  Perch own;
  own.id = std::string(kPerch);
  draw_info(own, session, s.links, labels);
  Perch other;
  other.id = std::string(kOtherPerch);
  other.label = "another session's";
  other.info = fmt::format(
      R"({{"yeb_id":"{}","started":"2026-05-17 00:00:00 PDT","pid":4242,)"
      R"("parent_pid":4242,"mode":"listen","session_id":{},"state":"listener",)"
      R"("project_history":[]}})",
      kOtherPerch, json_literal(other_session, Escapes::none));
  s.perches = {std::move(other), std::move(own)};
  if (prefix_session) {
    Perch cut;
    cut.id = std::string(kPrefixPerch);
    cut.label = "a session that is the session's prefix";
    cut.info =
        yeb_home::perch_record(cut.id, "listen", *prefix_session, "listener");
    s.perches.push_back(std::move(cut));
  }
  s.payload = draw_payload(session, labels);
  s.command.kind = YebCommand::Kind::hook_idle;
  return s;
}

Scenario draw_left_over_scenario(std::vector<std::string>& labels) {
  Scenario s;
  const Versions versions = plain_versions();
  s.env.running = versions.newer;
  s.changelog = changelog_of(versions);
  const bool sentinel_form = chance(50);
  if (sentinel_form) {
    const std::string recorded =
        pick<std::string>({{3, versions.older}, {1, versions.newer}});
    draw_bytes_after_record(s, recorded, versions.newer, labels);
  } else {
    s.sentinel = {"record, compact", compact_record(versions.older)};
    draw_ill_formed_line(s.changelog, versions.older, versions.newer, labels);
  }
  Perch own{.id = std::string(kPerch),
            .label = "the session's",
            .info = fmt::format(
                R"({{"yeb_id":"{}","mode":"listen","session_id":"{}"}})",
                kPerch, kSession)};
  Perch other{.id = std::string(kOtherPerch),
              .label = "another session's",
              .info = fmt::format(
                  R"({{"yeb_id":"{}","mode":"listen","session_id":"other"}})",
                  kOtherPerch)};
  s.perches = {std::move(other), std::move(own)};
  s.payload = {"a host's payload",
               fmt::format(R"({{"session_id":"{}","stop_hook_active":false}})",
                           kSession)};
  s.command.kind = YebCommand::Kind::hook_idle;
  return s;
}

}  // namespace version_changelog::contract
