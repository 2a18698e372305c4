#include "yeb/version_remind.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "yeb/folder_trust.hpp"
#include "yeb/home_lock.hpp"
#include "yeb/semver.hpp"
#include "yeb/sentinel.hpp"
#include "yeb/sentinel_leftovers.hpp"

namespace yeb {
namespace {

// The argument goes back to the user in an error; JSON string form shows
// control characters as escapes instead of sending them to the terminal.
std::string shown(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Status run_version_remind(const Environment& env, std::string_view version) {
  const auto parsed = parse_version(version);
  if (!parsed.ok()) {
    return Error{shown(version) +
                 " is not a semantic version (semver 2.0.0, e.g. 1.10.9 or "
                 "1.11.0-rc.1): " +
                 parsed.error()};
  }
  // hook-idle must be able to read back what is recorded here.
  if (Status fits = check_record_fits(parsed->text); !fits.ok()) return fits;
  const auto given_home = data_home(env);
  if (!given_home.ok()) return Error{given_home.error()};
  if (Status created = create_private_folders(*given_home); !created.ok()) {
    return created;
  }
  const auto trusted = trusted_data_home(*given_home);
  if (!trusted.ok()) return trusted.status();
  if (!trusted->has_value()) {
    return Error{given_home->string() + " vanished while being created"};
  }
  const std::filesystem::path& home = **trusted;
  // A hook-idle run killed mid-announcement may have left a staged record
  // that a later run would install; settled first, it cannot override the
  // version set here. The lock also keeps a hook-idle run from taking this
  // run's temporary file for a leftover.
  const auto lock = lock_data_home(home, kHomeLockWait);
  if (!lock.ok()) return lock.status();
  if (Status settled = settle_sentinel_leftovers(home); !settled.ok()) {
    return settled;
  }
  return write_sentinel(home, parsed->text);
}

}  // namespace yeb
