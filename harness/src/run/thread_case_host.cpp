/*
 * Combines the command line's options with the run context's descriptors, routing and board into
 * the settings for running cases.
 */
#include "run/thread_case_host.hpp"

namespace harness::detail {

CaseRunSettings case_run_settings(const RunOptions& options,
                                  RunContext& context) {
  CaseRunSettings settings;
  settings.capture = options.capture;
  // Points into `options`, which must outlive the settings.
  settings.time_limits = options.time_limits ? &*options.time_limits : nullptr;
  settings.ensure_time = options.ensure_time;
  settings.descriptors = context.descriptors();
  settings.routing = context.routing();
  settings.board = context.board();
  return settings;
}

}  // namespace harness::detail
