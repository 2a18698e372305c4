// File: tests/contract/model/json_readings.hpp
//
// What a sound reader may take a file's bytes for, when they are JSON in a
// form the grammar leaves open or that other tools leave behind: a byte
// order mark (which RFC 8259 lets a reader ignore), a member named twice
// (whose meaning it leaves unpredictable), bytes after a whole value (a
// stream reader takes the first value), ill-formed UTF-8 in a string (a
// lenient reader replaces it). Plain JSON has one reading; bytes that are
// no JSON have none and are refused. A file a reader owns may be held to
// the grammar's end: bytes after its value (a shorter text written over a
// longer one, two appended, NUL padding) make it no JSON.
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

//! What bytes after a whole value (white space aside) make of a file.
enum class AfterValue {
  may_be_ignored,  // a stream reader's first value is a sound reading
  make_no_json,    // the whole file is no JSON text, and so no value
};

JsonReadings json_readings(std::string_view bytes,
                           AfterValue after = AfterValue::may_be_ignored);

}  // namespace version_changelog::contract
