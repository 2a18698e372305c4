#include "yeb/sentinel_leftovers.hpp"

#include <system_error>

#include "yeb/perch.hpp"
#include "yeb/sentinel.hpp"
#include "yeb/spool.hpp"

namespace yeb {
namespace {

// The receipt sits in the spool of the perch the killed run announced to,
// which need not be the perch of this run's session: every perch is asked.
StatusOr<bool> receipt_in_any_spool(const std::filesystem::path& data_home,
                                    std::string_view token) {
  std::error_code error;
  std::filesystem::directory_iterator listing(yebery_folder(data_home), error);
  for (; !error && listing != std::filesystem::directory_iterator();
       listing.increment(error)) {
    std::error_code kind_error;
    if (!listing->is_directory(kind_error) || listing->is_symlink(kind_error)) {
      continue;
    }
    const auto found = spool_holds_receipt(listing->path() / "spool.db", token);
    if (!found.ok() || *found) return found;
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
  for (const StagedSentinel& staged : leftovers->staged) {
    const auto queued = receipt_in_any_spool(data_home, staged.token);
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
