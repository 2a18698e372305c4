// File: yeb/echo_commune.hpp
//
// The echo commune of a live agent: its psyche companion, a perch named
// `<id>-psyche` beside the live one. When a live agent goes idle with
// nothing else to say, yeb starts the companion, which it records by leaving
// the marker `.more-done` in the companion's folder.
//
//   auto started = start_echo_commune_if_live(perch);

#pragma once

#include <filesystem>

#include "yeb/perch.hpp"
#include "yeb/status.hpp"

namespace yeb {

//! The marker left in a companion's folder once it has been started.
inline constexpr const char* kEchoCommuneMarker = ".more-done";

//! The companion folder of `perch`: `<id>-psyche` beside it.
std::filesystem::path psyche_companion_folder(const Perch& perch);

//! Starts the companion of `perch` when the perch is live and a companion
//! folder exists that is trusted (folder_trust: a real folder of the
//! running user that others cannot write); true when it was started.
StatusOr<bool> start_echo_commune_if_live(const Perch& perch);

}  // namespace yeb
