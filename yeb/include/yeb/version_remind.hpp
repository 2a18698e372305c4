// File: yeb/version_remind.hpp
//
// `yeb version-remind <version>`: sets the recorded version by hand, for
// instance to see an upgrade's announcement again. Only a semantic version
// is recorded; anything else leaves the sentinel as it was.
//
//   Status set = run_version_remind(read_environment(), "1.10.9");

#pragma once

#include <string_view>

#include "yeb/environment.hpp"
#include "yeb/status.hpp"

namespace yeb {

//! Records `version` in the sentinel, creating the data home if needed; an
//! error that names semver when `version` is not a semantic version.
Status run_version_remind(const Environment& env, std::string_view version);

}  // namespace yeb
