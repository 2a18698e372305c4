// File: tests/contract/model/block_gen.hpp
//
// Announced upgrades over changelogs as long-lived projects keep them, so
// that every scenario puts the whole block to the test: a release history
// of two to hundreds of releases (patch numbers past 9, pre-releases,
// releases on one day, a release withdrawn as [YANKED]), kept in Keep a
// Changelog's form with what sits above, between and below the entries in
// the wild (the file's preamble, an Unreleased section, subsections, lines
// naming other versions and dates, a heading that is no release, link
// references), LF or CRLF. The record is older than the running version
// and one perch of the payload's session can take the row, so the model
// always expects one block; its ends are dated, undated or missing from
// the changelog, one step apart or many.
//
//   std::vector<std::string> labels;
//   const Scenario s = draw_announced_upgrade_scenario(labels);

#pragma once

#include <string>
#include <vector>

#include "model/scenario.hpp"

namespace version_changelog::contract {

//! One announced upgrade as above; `labels` receives its classes, each
//! starting with "block: ".
Scenario draw_announced_upgrade_scenario(std::vector<std::string>& labels);

}  // namespace version_changelog::contract
