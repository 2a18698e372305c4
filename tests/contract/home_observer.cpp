#include "home_observer.hpp"

namespace version_changelog::contract {

HomeObserver::HomeObserver(const MomentRules& rules,
                           const std::filesystem::path& home)
    : rules_(rules), home_(home), thread_([this] { look_until_stopped(); }) {}

HomeObserver::~HomeObserver() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

ObserverReport HomeObserver::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  return report_;
}

void HomeObserver::look_until_stopped() {
  // No pause between looks: a torn sentinel lasts as long as a writer's
  // open-to-write gap, often well under a millisecond.
  while (!stopping_) {
    MomentSeen seen;
    std::optional<std::string> broken = moment_breach(rules_, home_, &seen);
    ++report_.looks;
    if (seen.spools_read > 0) ++report_.spool_looks;
    if (seen.sentinel_changed) ++report_.sentinel_changes;
    if (seen.row_seen) ++report_.row_looks;
    if (broken) {
      report_.first_breach = std::move(broken);
      return;
    }
  }
}

}  // namespace version_changelog::contract
