/*
 * Prints the selected cases without running them, as JSON lines or as plain text, and ends either
 * form with a single flush. The JSON form puts one event per case between a discovery and a
 * completed event; the text form closes with a count line.
 */
#include "report/listing.hpp"

#include <nlohmann/json.hpp>

#include "harness/text.hpp"
#include "report/reporter.hpp"

namespace harness::detail {
namespace {

using Json = nlohmann::ordered_json;

void write_json_listing(Console& console,
                        const std::vector<SelectedCase>& cases) {
  const auto emit = [&](const Json& event) {
    // Indent -1 keeps an event on one line, and the replace handler substitutes invalid UTF-8
    // where the default one would throw.
    console.write(event.dump(-1, ' ', false, Json::error_handler_t::replace),
                  "\n");
  };
  emit(Json{{"type", "suite"}, {"event", "discovery"}});
  std::size_t ignored = 0;
  for (const SelectedCase& selected : cases) {
    const CaseDescriptor& c = *selected.descriptor;
    // Ignored cases still count as tests: 5 cases with 2 ignored give "tests" 5, "total" 5 and
    // "ignored" 2.
    if (selected.ignored) ++ignored;
    emit(Json{
        {"type", "test"},
        {"event", "discovered"},
        {"name", decode_utf8_lossy(c.name)},
        {"ignore", selected.ignored},
        {"ignore_message", decode_utf8_lossy(c.ignore_message.value_or(""))},
        {"source_path", decode_utf8_lossy(c.source.file)},
        {"start_line", c.source.start_line},
        {"start_col", c.source.start_column},
        {"end_line", c.source.end_line},
        {"end_col", c.source.end_column}});
  }
  emit(Json{{"type", "suite"},
            {"event", "completed"},
            {"tests", cases.size()},
            {"benchmarks", 0},
            {"total", cases.size()},
            {"ignored", ignored}});
}

}  // namespace

void write_listing(Console& console, ReportFormat format,
                   const std::vector<SelectedCase>& cases) {
  if (format == ReportFormat::json) {
    write_json_listing(console, cases);
    console.flush();
    return;
  }
  for (const SelectedCase& selected : cases) {
    console.write(selected.descriptor->name, ": test\n");
  }
  // An empty selection gets no blank line, just "0 tests, 0 benchmarks".
  if (!cases.empty()) console.write("\n");
  console.write(plural(cases.size(), "test"), ", ", plural(0, "benchmark"),
                "\n");
  console.flush();
}

}  // namespace harness::detail
