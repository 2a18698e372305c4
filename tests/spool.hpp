// File: tests/spool.hpp
//
// The two read-only views of an agent's spool database that the cases judge
// yeb by, which are the data-home fixture's (fixtures/yeb_home): both read
// every absence or error as "no message", and a spool.db that does not
// exist is never opened, so reading never creates one.
//
//   const auto body = latest_version_change_body(home.path(), "test-yeb");

#pragma once

#include "yeb_home/spool.hpp"

namespace version_changelog {

using yeb_home::count_version_change_rows;
using yeb_home::latest_version_change_body;
using yeb_home::spool_path;

}  // namespace version_changelog
