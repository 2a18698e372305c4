#include "yeb/sentinel_leftovers.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "yeb/perch.hpp"
#include "yeb/sentinel.hpp"
#include "yeb/spool.hpp"

namespace yeb {
namespace {

// The receipt sits in the spool of the perch the killed run announced to,
// which need not be the perch of this run's session: every perch yeb would
// announce to is asked. One that holds it decides; "no" needs every answer
// to be a definite no, since a spool that cannot be read may hold it.
StatusOr<bool> receipt_in_any_spool(const std::vector<PerchFolder>& perches,
                                    std::string_view token) {
  std::optional<std::string> unknown;
  for (const PerchFolder& perch : perches) {
    if (!perch.trusted) continue;
    const auto found = spool_holds_receipt(perch.folder / "spool.db", token);
    if (!found.ok()) {
      if (!unknown) unknown = found.error();
      continue;
    }
    if (*found) return true;
  }
  if (unknown) {
    return Error{"a killed run's announcement cannot be settled (" + *unknown +
                 "); its record is kept and nothing is announced until the "
                 "spool can be read"};
  }
  return false;
}

}  // namespace

Status settle_sentinel_leftovers(const std::filesystem::path& data_home) {
  const auto leftovers = find_sentinel_leftovers(data_home);
  if (!leftovers.ok()) return leftovers.status();
  for (const auto& temporary : leftovers->temporaries) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  if (leftovers->staged.empty()) return {};
  const auto perches = list_perch_folders(data_home);
  if (!perches.ok()) return perches.status();
  for (const StagedSentinel& staged : leftovers->staged) {
    const auto queued = receipt_in_any_spool(*perches, staged.token);
    if (!queued.ok()) return queued.status();
    if (*queued) {
      if (Status installed = install_staged_sentinel(data_home, staged);
          !installed.ok()) {
        return installed;
      }
    } else {
      discard_staged_sentinel(staged);
    }
  }
  return {};
}

}  // namespace yeb
