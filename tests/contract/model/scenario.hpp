// File: tests/contract/model/scenario.hpp
//
// One generated run of yeb as data: what the data home, the plugin root and
// a folder elsewhere hold, the environment, the command and its input. The
// bytes are exactly what is laid out; each part also carries a short label
// (the class its generator drew it from), which the description and the
// coverage counts use. `describe` prints the whole scenario for a person.
//
//   Scenario s;  s.sentinel = SentinelFile{"record, compact",
//   R"({"version":"1.10.9"})"}; std::cout << describe(s);

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace version_changelog::contract {

//! Where an environment variable that names a folder points.
enum class FolderVar { here, elsewhere, unset, empty };

//! The variables of a run; the rest are fixed (VOR_TRAMPOLINE_GUARD=1, and
//! YEB_SESSION_ID, YEB_HANDOFF_CHILD, YEB_SKIP_RESUME removed).
struct Environment {
  FolderVar data_home = FolderVar::here;    // VOR_HOME
  FolderVar plugin_root = FolderVar::here;  // CLAUDE_PLUGIN_ROOT
  FolderVar user_home = FolderVar::here;    // HOME and USERPROFILE
  //! VOR_OVERRIDE_PKG_VERSION; absent: unset.
  std::optional<std::string> running;
  //! YEB_ECHO_COMMUNE; absent: unset.
  std::optional<std::string> echo_commune;
};

//! The sentinel: absent, or these bytes.
struct SentinelFile {
  std::string label;
  std::optional<std::string> bytes;
  //! A folder (holding a file) where the sentinel belongs; bytes unused.
  bool folder = false;
};

//! How a changelog heading is written.
enum class HeadingForm {
  bracket_dated,  // ## [V] - DATE
  bracket_plain,  // ## [V]
  unreleased,     // ## [Unreleased]
  bare_dated,     // ## V - DATE
  v_prefixed,     // ## vV (DATE)
  linked,         // ## [V](https://...) (DATE)
  level_three,    // ### [V] - DATE
};

struct ChangelogEntry {
  HeadingForm form = HeadingForm::bracket_dated;
  std::string version;  // as written in the heading (may be no version)
  std::string date;
  //! Lines under the heading; some mention other versions.
  std::vector<std::string> lines;
  //! Written after the heading's date, as " [YANKED]" is in Keep a
  //! Changelog's form of a release withdrawn.
  std::string heading_suffix{};
};

enum class LineEnd { lf, crlf, cr };

struct Changelog {
  enum class Kind { absent, empty, entries };
  Kind kind = Kind::entries;
  LineEnd line_end = LineEnd::lf;
  std::vector<ChangelogEntry> entries;
  //! Filler lines added under the first entry, to reach a large file.
  std::size_t filler_lines = 0;
  //! What editors and other tools leave: a UTF-8 byte order mark before the
  //! title, white space after each heading, a line in Latin-1.
  bool byte_order_mark = false;
  bool heading_trailing_space = false;
  bool latin1_line = false;
  //! A line of this many bytes under the first entry (0: none).
  std::size_t long_line = 0;
  //! Labels of the shape (order, gaps, pre-releases, ...), for coverage.
  std::vector<std::string> labels;
  //! Lines between the title and the first entry (what the file is, which
  //! conventions it keeps), and after the last entry (link references).
  std::vector<std::string> preamble{};
  std::vector<std::string> footer{};
  //! No title line: the byte order mark, if any, comes right before the
  //! first heading, where a reader that keeps it misses that heading.
  bool untitled = false;
  //! A line of bytes that are no UTF-8 (Latin-1, Windows-1252 quotes, a
  //! cut or over-long sequence, a lone continuation byte), written under
  //! the heading of entry `ill_formed_entry`; empty: none.
  std::string ill_formed_line{};
  std::size_t ill_formed_entry = 0;
};

//! Some line of the changelog is no UTF-8.
bool holds_ill_formed_utf8(const Changelog& changelog);

//! The exact bytes of CHANGELOG.md, when there is one.
std::optional<std::string> render_changelog(const Changelog& changelog);

//! What a perch's spool.db is before the run.
enum class SpoolState { absent, empty_file, with_rows, not_a_database, folder };

struct Perch {
  std::string id;  // folder name under yebery/
  std::string label;
  //! info.json's bytes; absent: no info.json.
  std::optional<std::string> info;
  //! A folder where info.json belongs (info is then absent).
  bool info_folder = false;
  bool ready = true;
  SpoolState spool = SpoolState::absent;
  //! With SpoolState::with_rows: the version-change rows already queued
  //! (other senders' rows come beside them).
  int earlier_rows = 0;
  //! With SpoolState::with_rows: bytes of other senders' rows besides, in
  //! rows of 256 KiB, for a large spool.
  std::size_t bulk_bytes = 0;
};

struct Payload {
  std::string label;
  std::string bytes;
  //! Delivered in this many pipe writes, with a pause between (0 or 1: one).
  int writes = 0;
};

struct YebCommand {
  enum class Kind { hook_idle, version_remind, version_remind_no_argument };
  Kind kind = Kind::hook_idle;
  std::string argument;  // version-remind's value
};

//! A file in a place the contract does not point yeb to, holding data a
//! yeb that looked there would take: a name like the sentinel's or the
//! changelog's, a second yebery folder, the working folder, HOME.
struct Decoy {
  enum class Place { home, elsewhere, working_folder };
  Place place = Place::home;
  std::string path;  // relative to its place
  std::string bytes;
};

//! A file of the sandbox home moved to `target` and replaced by a symbolic
//! link to it, as dotfile managers and plugin installers leave them.
struct FileLink {
  std::string path;    // relative to the home
  std::string target;  // relative to the home; the link holds a relative path
};

//! A folder variable set to a path under the folder elsewhere that names no
//! folder: one that does not exist (nor, at times, its parent), or a plain
//! file that a decoy lays out. The variable's FolderVar says `elsewhere`.
struct UnusablePointer {
  enum class Var { data_home, plugin_root, user_home };
  Var var = Var::data_home;
  std::string path;  // relative to the folder elsewhere
  std::string label;
};

struct Scenario {
  Environment env;
  SentinelFile sentinel{"absent", std::nullopt};
  Changelog changelog;            // in the sandbox's plugin root (= home)
  Changelog elsewhere_changelog;  // in the folder elsewhere
  std::vector<Perch> perches;
  //! A plain file directly under yebery/, which is no perch.
  bool stray_file_in_yebery = false;
  Payload payload{"session of the first perch", ""};
  YebCommand command;
  //! Tempting files where yeb must not read; with working-folder decoys yeb
  //! starts in a folder of its own.
  std::vector<Decoy> decoys;
  //! Files of the home that are symbolic links to their content.
  std::vector<FileLink> links;
  std::optional<UnusablePointer> unusable_pointer{};
};

//! The scenario for a person: one line per part, bytes quoted.
std::string describe(const Scenario& scenario);

//! The changelog CLAUDE_PLUGIN_ROOT points at, or none when it is unset or
//! empty.
const Changelog* pointed_changelog(const Scenario& scenario);

//! A version-record sentinel as yeb's own fixtures write it.
std::string compact_record(std::string_view version);

}  // namespace version_changelog::contract
