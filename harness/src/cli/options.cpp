/*
 * Turns the argument words and the environment snapshot into one CommandLine in two passes. scan()
 * matches words against kOptionRules and collects them in a Scanned, knowing names and arity but
 * no meanings. interpret() then hands that Scanned to one function per family of options, which
 * check the values and fill RunOptions. Helpers that can fail return an optional in which a value
 * is the failure, so `if (auto error = ...)` passes the first problem upwards. A request for help
 * is answered between the passes, after the syntax is known to be good but before values are
 * checked.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>

namespace harness::detail {
namespace {

// How an option takes arguments: flag takes none, single takes one and may be given once, multi
// takes one per occurrence and may be repeated. A flag may not be repeated either.
enum class Arity { flag, single, multi };

struct OptionRule {
  std::string_view long_name;  // empty when the option has only a short name
  char short_name;             // 0 when the option has only a long name
  Arity arity;
};

// The one table both lookups and the repeat check walk. An option added here is accepted by scan()
// but has no effect until an interpret function asks for its name; an experimental one must be
// listed in check_experimental() too. no-capture and nocapture are separate entries, so giving one
// of each does not count as a repeat.
constexpr std::array kOptionRules{
    OptionRule{"include-ignored", 0, Arity::flag},
    OptionRule{"ignored", 0, Arity::flag},
    OptionRule{"exclude-should-fail", 0, Arity::flag},
    OptionRule{"force-run-in-process", 0, Arity::flag},
    OptionRule{"test", 0, Arity::flag},
    OptionRule{"bench", 0, Arity::flag},
    OptionRule{"list", 0, Arity::flag},
    OptionRule{"logfile", 0, Arity::single},
    OptionRule{"no-capture", 0, Arity::flag},
    OptionRule{"nocapture", 0, Arity::flag},
    OptionRule{"test-threads", 0, Arity::single},
    OptionRule{"skip", 0, Arity::multi},
    OptionRule{"quiet", 'q', Arity::flag},
    OptionRule{"exact", 0, Arity::flag},
    OptionRule{"color", 0, Arity::single},
    OptionRule{"format", 0, Arity::single},
    OptionRule{"show-output", 0, Arity::flag},
    OptionRule{"", 'Z', Arity::single},
    OptionRule{"report-time", 0, Arity::flag},
    OptionRule{"ensure-time", 0, Arity::flag},
    OptionRule{"shuffle", 0, Arity::flag},
    OptionRule{"shuffle-seed", 0, Arity::single},
    OptionRule{"fail-fast", 0, Arity::flag},
    OptionRule{"case-timeout", 0, Arity::single},
    OptionRule{"help", 'h', Arity::flag},
};

// The key under which Scanned files an option. The long name wins, so -q and --quiet share the key
// "quiet" and giving both counts as a repeat; an option without a long name is filed under its
// letter, as in "Z".
std::string display_name(const OptionRule& rule) {
  if (!rule.long_name.empty()) return std::string(rule.long_name);
  return std::string(1, rule.short_name);
}

// What the scan of the words found: every occurrence of each option (by
// display name) with its argument, and the free words in order.
struct Scanned {
  // The transparent comparator std::less<> lets present() and value() look up a string_view
  // without building a std::string.
  std::map<std::string, std::vector<std::string>, std::less<>> values;
  std::vector<std::string> free;

  bool present(std::string_view name) const { return values.contains(name); }
  // The first argument given. For a single option it is the sole one, since scan() rejects
  // repeats; for a flag it is the empty placeholder, so flags are asked for with present()
  // instead.
  std::optional<std::string> value(std::string_view name) const {
    const auto found = values.find(name);
    if (found == values.end() || found->second.empty()) return std::nullopt;
    return found->second.front();
  }
};

struct ScanError {
  std::string message;
};

const OptionRule* find_long(std::string_view name) {
  for (const auto& rule : kOptionRules) {
    // The test for an empty name keeps "--=x", whose name part is empty, from matching the rule
    // that has no long name.
    if (!rule.long_name.empty() && rule.long_name == name) return &rule;
  }
  return nullptr;
}

const OptionRule* find_short(char name) {
  for (const auto& rule : kOptionRules) {
    if (rule.short_name != 0 && rule.short_name == name) return &rule;
  }
  return nullptr;
}

// Splits the words into options and free words. A long option takes its
// argument after "=" or as the next word; a cluster of short options ends at
// the first one that takes an argument, which is the rest of the cluster or
// the next word. "--" ends the options.
std::optional<ScanError> scan(std::span<const std::string> args,
                              Scanned& scanned) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (word == "--") {
      // What follows "--" is taken as free words even when it looks like an option, so `-- --list`
      // filters by the text "--list".
      for (++i; i < args.size(); ++i) scanned.free.push_back(args[i]);
      break;
    }
    if (word.size() > 2 && word.starts_with("--")) {
      std::string_view name = word.substr(2);
      std::optional<std::string> inline_value;
      // Only the first "=" splits: "--skip=a=b" gives the argument "a=b". "--skip=" gives an empty
      // argument, which still counts as given, so the next word is not consumed.
      if (const auto eq = name.find('='); eq != std::string_view::npos) {
        inline_value = std::string(name.substr(eq + 1));
        name = name.substr(0, eq);
      }
      const OptionRule* rule = find_long(name);
      if (rule == nullptr) {
        return ScanError{"Unrecognized option: '" + std::string(name) + "'"};
      }
      // A reference into the map, so the pushes below land in the option's own list. The lookup
      // creates an empty list, but each path either adds an entry or fails the whole scan.
      auto& values = scanned.values[display_name(*rule)];
      if (rule->arity == Arity::flag) {
        if (inline_value) {
          return ScanError{"Option '" + std::string(name) +
                           "' does not take an argument"};
        }
        // An empty placeholder per occurrence, so that the repeat check after the loop can count
        // flags in the same way as arguments.
        values.emplace_back();
      } else if (inline_value) {
        values.push_back(*inline_value);
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like: `--skip --list` skips cases by the text
        // "--list" and does not list. The increment keeps the loop from reading that word again.
        values.push_back(args[++i]);
      } else {
        return ScanError{"Argument to option '" + std::string(name) +
                         "' missing"};
      }
      continue;
    }
    // A lone "-" has size 1 and falls through to the free words.
    if (word.size() > 1 && word.starts_with('-')) {
      for (std::size_t j = 1; j < word.size(); ++j) {
        const OptionRule* rule = find_short(word[j]);
        if (rule == nullptr) {
          return ScanError{"Unrecognized option: '" + std::string(1, word[j]) +
                           "'"};
        }
        auto& values = scanned.values[display_name(*rule)];
        if (rule->arity == Arity::flag) {
          values.emplace_back();
          continue;
        }
        // With "-qZunstable-options", q is recorded as a flag, then Z takes the rest,
        // "unstable-options". With "-qZ" nothing is left in the cluster, so Z takes the next word.
        if (j + 1 < word.size()) {
          values.emplace_back(word.substr(j + 1));
        } else if (i + 1 < args.size()) {
          values.push_back(args[++i]);
        } else {
          return ScanError{"Argument to option '" + std::string(1, word[j]) +
                           "' missing"};
        }
        break;
      }
      continue;
    }
    scanned.free.push_back(args[i]);
  }
  // Checked after the scan, so an unknown option or a missing argument is reported before a
  // repeat. With several repeated options, the one that comes first in the table is named, not the
  // first on the command line.
  for (const auto& rule : kOptionRules) {
    if (rule.arity == Arity::multi) continue;
    const auto found = scanned.values.find(display_name(rule));
    if (found != scanned.values.end() && found->second.size() > 1) {
      return ScanError{"Option '" + display_name(rule) +
                       "' given more than once"};
    }
  }
  return std::nullopt;
}

// A whole number in decimal, or the reason it is not one.
template <typename Number>
std::optional<std::string> parse_number(std::string_view text, Number& number) {
  // from_chars accepts no leading plus, so one is removed here. A lone "+" then gives the
  // empty-string error, and "++5" fails on its second plus.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return "cannot parse integer from empty string";
  // This rejects minus signs, spaces and trailing text before from_chars runs, so for the unsigned
  // types used here range is the remaining reason to fail. On an error `number` keeps its earlier
  // value.
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return "invalid digit found in string";
  }
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec == std::errc::result_out_of_range) {
    return "number too large to fit in target type";
  }
  if (ec != std::errc() || end != text.data() + text.size()) {
    return "invalid digit found in string";
  }
  return std::nullopt;
}

std::string needs_unstable(std::string_view what) {
  return "the option `" + std::string(what) +
         "` is experimental and needs `-Z unstable-options`";
}

// Reads one threshold variable, "WARN_MS,CRITICAL_MS", into `slot` when it
// is set.
std::optional<std::string> read_threshold(
    const char* name, const std::optional<std::string>& value,
    TimeThreshold& slot) {
  // An unset variable leaves `slot` at the default it already holds; a variable set to nothing has
  // no comma and is an error.
  if (!value) return std::nullopt;
  const std::string_view text = *value;
  const auto comma = text.find(',');
  std::uint64_t warn = 0;
  std::uint64_t critical = 0;
  // The conditions run in order: both halves must be parsed before they are compared. "50,100"
  // passes, "100,50" fails the comparison, and "50,100,3" fails because the second half is
  // "100,3". Bounding `critical` by the signed milliseconds range bounds `warn` as well, which is
  // not above it, so the casts below cannot overflow.
  if (comma == std::string_view::npos ||
      parse_number(text.substr(0, comma), warn) ||
      parse_number(text.substr(comma + 1), critical) || warn > critical ||
      critical >
          static_cast<std::uint64_t>(
              std::numeric_limits<std::chrono::milliseconds::rep>::max())) {
    return std::string(name) + " is `" + *value +
           "`, should be WARN_MS,CRITICAL_MS: two whole numbers of "
           "milliseconds, the first not above the second";
  }
  slot = {std::chrono::milliseconds(static_cast<std::int64_t>(warn)),
          std::chrono::milliseconds(static_cast<std::int64_t>(critical))};
  return std::nullopt;
}

// The whole-number argument of `--option`, which must be `expected`, and
// not 0 unless `zero_allowed`.
template <typename Number>
std::optional<std::string> option_number(std::string_view option,
                                         std::string_view expected,
                                         std::string_view text,
                                         bool zero_allowed, Number& number) {
  // With "test-threads" and the text "x" the message reads: argument for --test-threads must be a
  // number > 0 (error: invalid digit found in string).
  const std::string start = "argument for --" + std::string(option) + " must ";
  if (auto error = parse_number(text, number)) {
    return start + "be " + std::string(expected) + " (error: " + *error + ")";
  }
  if (number == 0 && !zero_allowed) return start + "not be 0";
  return std::nullopt;
}

// -Z: whether the experimental options are enabled.
std::optional<std::string> interpret_unstable(const Scanned& scanned,
                                              const HarnessEnvironment& env,
                                              bool& unstable) {
  unstable = false;
  const auto z = scanned.value("Z");
  if (!z) return std::nullopt;
  // The variable has to be set, whatever its value, even "0" or nothing. It permits -Z but does
  // not replace it: without -Z the function has returned above with `unstable` false.
  if (!env.unstable) {
    return std::string(
        "the option `Z` is accepted only by an experimental toolchain "
        "(one that sets VOR_UNSTABLE)");
  }
  if (*z != "unstable-options") {
    return std::string("Unrecognized option to `Z`");
  }
  unstable = true;
  return std::nullopt;
}

// The experimental options other than the json and junit formats.
std::optional<std::string> check_experimental(const Scanned& scanned,
                                              bool unstable) {
  // The order of this list decides which option the message names when several are given. The json
  // and junit formats depend on an argument, not on presence, so interpret_report() checks them.
  for (const std::string_view flag :
       {"exclude-should-fail", "force-run-in-process", "report-time",
        "ensure-time", "shuffle", "shuffle-seed", "fail-fast",
        "case-timeout"}) {
    if (scanned.present(flag) && !unstable) {
      return needs_unstable("--" + std::string(flag));
    }
  }
  return std::nullopt;
}

// Which cases run: filters, --exact, --skip, the ignored ones, --list,
// --test and --bench.
std::optional<std::string> interpret_selection(const Scanned& scanned,
                                               RunOptions& options) {
  options.filters = scanned.free;
  if (const auto found = scanned.values.find("skip");
      found != scanned.values.end()) {
    options.skip = found->second;
  }
  options.exact = scanned.present("exact");
  options.list = scanned.present("list");

  const bool include_ignored = scanned.present("include-ignored");
  const bool ignored = scanned.present("ignored");
  if (include_ignored && ignored) {
    return std::string(
        "the options --include-ignored and --ignored are mutually exclusive");
  }
  options.run_ignored = include_ignored ? RunIgnored::yes
                        : ignored       ? RunIgnored::only
                                        : RunIgnored::no;
  options.exclude_should_fail = scanned.present("exclude-should-fail");
  options.bench = scanned.present("bench");
  // Tests run unless --bench stands alone: no flag or --test gives tests, --bench gives
  // benchmarks, and both flags give both.
  options.run_tests = !options.bench || scanned.present("test");
  return std::nullopt;
}

// How long cases may take: --report-time, --ensure-time and their
// variables, --case-timeout.
std::optional<std::string> interpret_timing(const Scanned& scanned,
                                            const HarnessEnvironment& env,
                                            RunOptions& options) {
  options.ensure_time = scanned.present("ensure-time");
  // --ensure-time implies reporting times. Without either option the threshold variables are not
  // read, so a malformed one goes unnoticed.
  if (scanned.present("report-time") || options.ensure_time) {
    TimeLimits limits;
    // Starts from the default thresholds, and the tuples point into this local. It is copied to
    // the options after the loop, once all three variables have been accepted.
    for (const auto& [name, value, slot] :
         {std::tuple{"VOR_TEST_TIME_UNIT", &env.time_unit, &limits.unit},
          std::tuple{"VOR_TEST_TIME_INTEGRATION", &env.time_integration,
                     &limits.integration},
          std::tuple{"VOR_TEST_TIME_DOCTEST", &env.time_doctest,
                     &limits.doctest}}) {
      if (auto error = read_threshold(name, *value, *slot)) return error;
    }
    options.time_limits = limits;
  }
  if (const auto timeout = scanned.value("case-timeout")) {
    // The 32-bit type caps the timeout at 4294967295 seconds; a larger number gives the "too
    // large" error instead of overflowing.
    std::uint32_t seconds = 0;
    if (auto error = option_number("case-timeout", "a number of seconds > 0",
                                   *timeout, false, seconds)) {
      return error;
    }
    options.case_timeout = std::chrono::seconds(seconds);
  }
  return std::nullopt;
}

// In what order and how many at a time: --shuffle, --shuffle-seed,
// --fail-fast, --test-threads and their variables.
std::optional<std::string> interpret_scheduling(const Scanned& scanned,
                                                const HarnessEnvironment& env,
                                                bool unstable,
                                                unsigned hardware_threads,
                                                RunOptions& options) {
  options.fail_fast = scanned.present("fail-fast");
  options.force_run_in_process = scanned.present("force-run-in-process");
  options.shuffle = scanned.present("shuffle");
  // The shuffle variables count only with -Z unstable-options and are otherwise ignored without an
  // error. Any value but "0" turns shuffling on, the empty one included.
  if (!options.shuffle && unstable && env.shuffle) {
    options.shuffle = *env.shuffle != "0";
  }
  if (const auto seed = scanned.value("shuffle-seed")) {
    std::uint64_t number = 0;
    if (auto error =
            option_number("shuffle-seed", "a number", *seed, true, number)) {
      return error;
    }
    // Seed 0 is a valid seed. The optional records that a seed was given, so 0 must not be used to
    // mean "none".
    options.shuffle_seed = number;
  } else if (unstable && env.shuffle_seed) {
    std::uint64_t number = 0;
    if (parse_number(*env.shuffle_seed, number)) {
      return "VOR_TEST_SHUFFLE_SEED is `" + *env.shuffle_seed +
             "`, should be a number.";
    }
    options.shuffle_seed = number;
  }
  // A seed from either source turns shuffling on, even against VOR_TEST_SHUFFLE=0. This has to
  // come after both sources have been read.
  if (options.shuffle_seed) options.shuffle = true;

  // The option wins over the variable, which is then not parsed at all, so a malformed
  // VOR_TEST_THREADS is no error when --test-threads is given.
  if (const auto threads = scanned.value("test-threads")) {
    std::size_t number = 0;
    if (auto error = option_number("test-threads", "a number > 0", *threads,
                                   false, number)) {
      return error;
    }
    options.test_threads = number;
  } else if (env.test_threads) {
    std::size_t number = 0;
    if (parse_number(*env.test_threads, number) || number == 0) {
      return "VOR_TEST_THREADS is `" + *env.test_threads +
             "`, should be a positive integer.";
    }
    options.test_threads = number;
  } else {
    // A reported 0 means the system could not tell; one thread keeps the count at 1 or more, as
    // the two branches above do by rejecting 0.
    options.test_threads = hardware_threads == 0 ? 1 : hardware_threads;
  }
  return std::nullopt;
}

// What the report looks like and what it shows: capture, --show-output,
// --color, --format, -q, --logfile and the backtrace variable.
std::optional<std::string> interpret_report(const Scanned& scanned,
                                            const HarnessEnvironment& env,
                                            bool unstable,
                                            CommandLine& command) {
  RunOptions& options = command.options;
  // Any one of the three turns capture off. The variable counts when set to anything but "0", so
  // an empty value turns capture off too.
  options.capture = !scanned.present("no-capture") &&
                    !scanned.present("nocapture") &&
                    !(env.nocapture && *env.nocapture != "0");
  options.show_output = scanned.present("show-output");

  if (const auto color = scanned.value("color")) {
    if (*color == "auto") {
      options.color = ColorChoice::automatic;
    } else if (*color == "always") {
      options.color = ColorChoice::always;
    } else if (*color == "never") {
      options.color = ColorChoice::never;
    } else {
      return "argument for --color must be auto, always, or never (was " +
             *color + ")";
    }
  }

  if (const auto format = scanned.value("format")) {
    if (*format == "pretty") {
      options.format = ReportFormat::pretty;
    } else if (*format == "terse") {
      options.format = ReportFormat::terse;
    } else if (*format == "json" || *format == "junit") {
      if (!unstable) return needs_unstable("--format " + *format);
      options.format =
          *format == "json" ? ReportFormat::json : ReportFormat::junit;
    } else {
      return "argument for --format must be pretty, terse, json or junit "
             "(was " +
             *format + ")";
    }
  } else if (scanned.present("quiet")) {
    options.format = ReportFormat::terse;
  }

  // Accepted so that old command lines still run; there is no log to write.
  if (scanned.present("logfile")) {
    command.warnings.emplace_back("warning: `--logfile` is deprecated");
  }

  options.backtrace = env.backtrace && *env.backtrace != "0";
  return std::nullopt;
}

// Turns the scanned words into run options, one family of options at a
// time in a fixed order, so the first problem is the one reported.
std::optional<std::string> interpret(const Scanned& scanned,
                                     const HarnessEnvironment& env,
                                     unsigned hardware_threads,
                                     CommandLine& command) {
  // The order matters beyond the messages: `unstable` must be settled before the later steps read
  // it. Selection comes before the experimental check, so --ignored with --include-ignored is
  // reported ahead of a missing -Z.
  RunOptions& options = command.options;
  bool unstable = false;
  if (auto error = interpret_unstable(scanned, env, unstable)) return error;
  if (auto error = interpret_selection(scanned, options)) return error;
  if (auto error = check_experimental(scanned, unstable)) return error;
  if (auto error = interpret_timing(scanned, env, options)) return error;
  if (auto error = interpret_scheduling(scanned, env, unstable,
                                        hardware_threads, options)) {
    return error;
  }
  return interpret_report(scanned, env, unstable, command);
}

}  // namespace

// Picks the thresholds for a kind of case; kinds without their own pair use the unit ones. The
// reference points into this object and must not outlive it.
const TimeThreshold& TimeLimits::for_kind(CaseKind kind) const {
  switch (kind) {
    case CaseKind::integration:
      return integration;
    case CaseKind::documentation:
      return doctest;
    case CaseKind::unit:
    case CaseKind::other:
      break;
  }
  return unit;
}

CommandLine parse_command_line(std::span<const std::string> args,
                               const HarnessEnvironment& env,
                               unsigned hardware_threads) {
  CommandLine command;
  Scanned scanned;
  if (auto error = scan(args, scanned)) {
    command.action = CommandLine::Action::error;
    command.error = std::move(error->message);
    return command;
  }
  // Help comes before the values are interpreted, so `--help --format bogus` shows the help, while
  // an unknown option or a repeated --help is still an error.
  if (scanned.present("help")) {
    command.action = CommandLine::Action::help;
    return command;
  }
  if (auto error = interpret(scanned, env, hardware_threads, command)) {
    // Settings made before the failure stay in command.options, so a caller must check `action`
    // before using them. Warnings are dropped so that the error stands alone.
    command.action = CommandLine::Action::error;
    command.error = std::move(*error);
    command.warnings.clear();
  }
  return command;
}

}  // namespace harness::detail
