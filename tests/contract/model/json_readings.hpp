// File: tests/contract/model/json_readings.hpp
//
// What a sound reader may take a file's bytes for, when they are JSON in a
// form the grammar leaves open or that other tools leave behind: a byte
// order mark (which RFC 8259 lets a reader ignore), a member named twice
// (whose meaning it leaves unpredictable), bytes after a whole value (a
// stream reader takes the first value), ill-formed UTF-8 in a string (a
// lenient reader replaces it). Plain JSON has one reading; bytes that are
// no JSON have none and are refused.
//
//   const JsonReadings r = json_readings(bytes);
//   for (const nlohmann::json& value : r.values) ...  // and r.may_refuse

#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace version_changelog::contract {

struct JsonReadings {
  //! Values a sound reader may take the bytes for, the strict reading first.
  std::vector<nlohmann::json> values;
  //! A sound reader may also refuse the bytes as no JSON.
  bool may_refuse = true;
};

JsonReadings json_readings(std::string_view bytes);

}  // namespace version_changelog::contract
