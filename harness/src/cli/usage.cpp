/*
 * Builds the help message as one string: a usage line with the program's name, then the option
 * list, then a longer explanation. The two long parts are constants holding the text exactly as it
 * is to appear, so only the name varies between calls. Nothing here reads or checks an option, and
 * no code here ties the wording to the parser, so a flag, default or environment variable that
 * changes elsewhere has to be changed here by hand.
 */
#include <string>
#include <string_view>

#include "cli/options.hpp"

namespace harness::detail {
namespace {

// A raw string, so the line breaks and leading blanks in the source are the ones printed, and
// re-indenting the block would shift the help on screen. Descriptions start after 24 columns. A
// name that does not fit before that puts its description on the next line: --include-ignored
// takes 8 + 17 = 25 columns.
constexpr std::string_view kOptions = R"(Options:
        --include-ignored
                        Run ignored and not ignored tests
        --ignored       Run only ignored tests
        --exclude-should-fail
                        Leave out tests declared as expected to fail
                        (experimental)
        --test          Run tests and not benchmarks
        --bench         Run benchmarks instead of tests
        --list          List all tests and benchmarks
    -h, --help          Display this message
        --logfile PATH  Deprecated: writes no file, only a warning
        --no-capture    Don't capture stdout/stderr of each task, allow
                        printing directly
        --test-threads n_threads
                        Number of threads used for running tests in parallel
        --skip FILTER   Skip tests whose names contain FILTER (this flag can
                        be used multiple times)
    -q, --quiet         Display one character per test instead of one line.
                        Alias to --format=terse
        --exact         Exactly match filters rather than by substring
        --color auto|always|never
                        Configure coloring of output:
                        auto = colorize if stdout is a terminal and the
                        output of the tests is captured (default);
                        always = always colorize output;
                        never = never colorize output;
        --format pretty|terse|json|junit
                        Configure formatting of output:
                        pretty = Print verbose output;
                        terse = Display one character per test;
                        json = Output a json document (experimental);
                        junit = Output a JUnit document (experimental)
        --show-output   Show captured stdout of successful tests
    -Z unstable-options Enable experimental options (accepted only when the
                        environment variable VOR_UNSTABLE is set)
        --report-time   Show execution time of each test (experimental).
                        Threshold values for colorized output can be
                        configured via VOR_TEST_TIME_UNIT,
                        VOR_TEST_TIME_INTEGRATION and VOR_TEST_TIME_DOCTEST
                        environment variables, as WARN_MS,CRITICAL_MS in
                        milliseconds.
        --ensure-time   Treat excess of the test execution time limit as
                        error (experimental). Threshold values for this
                        option can be configured via the same environment
                        variables; CRITICAL_MS is the limit that a test must
                        not exceed.
        --shuffle       Run tests in random order (experimental)
        --shuffle-seed SEED
                        Run tests in random order; seed the random number
                        generator with SEED (experimental)
        --fail-fast     Start no new test after the first failure
                        (experimental)
        --case-timeout SECONDS
                        Fail a test that runs longer than SECONDS and end
                        the run without waiting for it (experimental)
        --force-run-in-process
                        Run tests in this process; they always are here
                        (experimental)
)";

// The literal opens before its first line of text, so it begins with a line break. Quotes stand
// unescaped here, but a closing parenthesis directly followed by a quote would end the literal
// early, as it would in kOptions. Lines are wrapped by hand, since nothing reflows them later.
constexpr std::string_view kExplanation = R"(
The FILTER string is tested against the name of all tests, and only those
tests whose names contain the filter are run. Multiple filter strings may be
passed, which will run all tests matching any of the filters.

By default, all tests are run in parallel. This can be altered with the
--test-threads flag or the VOR_TEST_THREADS environment variable when running
tests (set it to 1).

By default, the tests are run in alphabetical order. Use --shuffle or set
VOR_TEST_SHUFFLE to run the tests in random order. Pass the generated
"shuffle seed" to --shuffle-seed (or set VOR_TEST_SHUFFLE_SEED) to run the
tests in the same order again. Note that --shuffle and --shuffle-seed are
experimental options and need -Z unstable-options.

All tests have their standard output and standard error captured by default.
This can be overridden with the --no-capture flag or setting the
VOR_TEST_NOCAPTURE environment variable to a value other than "0". Logging is
not captured by default.

A failing test reports where it failed; set VOR_BACKTRACE=1 to also print a
backtrace of the failing thread.

Test cases are declared as harness::CaseDescriptor entries of one constant
table, handed to harness::test_main_static from main:

    name     - the name of the test; filters match against it
    ignored  - run only with --ignored or --include-ignored, reported as
               ignored otherwise (with its ignore_message, if any)
    expected_failure
             - the test passes only if it fails (optionally with a message
               containing a given text)
)";

}  // namespace

// Returns a string of its own, so the result does not depend on the storage behind program. With
// "demo" the first line reads "Usage: demo [OPTIONS] [FILTERS...]". The name is copied as given,
// including a directory in front of it.
std::string usage_text(std::string_view program) {
  std::string text = "Usage: ";
  // An empty name would leave a gap in the usage line, so three dots take its place.
  text += program.empty() ? std::string_view("...") : program;
  // The first break ends the usage line; the second makes the blank line before "Options:",
  // because kOptions has no break at its front.
  text += " [OPTIONS] [FILTERS...]\n\n";
  text += kOptions;
  // kOptions ends with a line break and kExplanation starts with one, which leaves exactly one
  // blank line between them.
  text += kExplanation;
  return text;
}

}  // namespace harness::detail
