#include "model/json_readings.hpp"

#include <map>
#include <optional>
#include <string>

#include "harness/text.hpp"

namespace version_changelog::contract {
namespace {

using nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Past this, bytes after a value are not searched for a shorter value.
constexpr std::size_t kPrefixSearchLimit = 64 * 1024;

// A NUL byte is no JSON anywhere; nlohmann's reader would stop at it.
std::optional<json> parse(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  json value = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The shortest start of `bytes` that is a whole array or object.
std::optional<json> first_value(std::string_view bytes) {
  if (bytes.size() > kPrefixSearchLimit) return std::nullopt;
  for (std::size_t end = 0; end < bytes.size(); ++end) {
    if (bytes[end] != '}' && bytes[end] != ']') continue;
    if (std::optional<json> value = parse(bytes.substr(0, end + 1)))
      return value;
  }
  return std::nullopt;
}

// The end of the string literal opening at `at` (one past its quote).
std::size_t string_end(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' ||
                              text[at] == '\n' || text[at] == '\r')) {
    ++at;
  }
  return at;
}

// The string members of the top-level object of `text` (valid JSON), as
// key and value literals, in the order written, repeats included.
std::map<std::string, std::vector<std::string>> top_level_strings(
    std::string_view text) {
  std::map<std::string, std::vector<std::string>> members;
  int depth = 0;
  bool expect_key = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '{' || c == '[') {
      ++depth;
      expect_key = c == '{' && depth == 1;
      ++i;
    } else if (c == '}' || c == ']') {
      --depth;
      ++i;
    } else if (c == ',') {
      expect_key = depth == 1;
      ++i;
    } else if (c == '"') {
      const std::size_t end = string_end(text, i);
      if (depth == 1 && expect_key) {
        expect_key = false;
        const std::string key(text.substr(i, end - i));
        std::size_t value = skip_space(text, end);
        if (value < text.size() && text[value] == ':') {
          value = skip_space(text, value + 1);
          if (value < text.size() && text[value] == '"') {
            const std::size_t value_end = string_end(text, value);
            members[key].emplace_back(text.substr(value, value_end - value));
            i = value_end;
            continue;
          }
        }
      }
      i = end;
    } else {
      ++i;
    }
  }
  return members;
}

// For a string member named more than once at the top level, the object
// with each of its values: a reader may keep the first or the last.
void add_duplicate_readings(std::string_view bytes, const json& object,
                            std::vector<json>& values) {
  if (!object.is_object()) return;
  for (const auto& [key_literal, held] : top_level_strings(bytes)) {
    if (held.size() < 2) continue;
    const std::optional<json> key = parse(key_literal);
    if (!key || !key->is_string() || !object.contains(key->get<std::string>()))
      continue;
    for (const std::string& literal : held) {
      const std::optional<json> value = parse(literal);
      if (!value || *value == object.at(key->get<std::string>())) continue;
      json variant = object;
      variant[key->get<std::string>()] = *value;
      values.push_back(std::move(variant));
    }
  }
}

}  // namespace

JsonReadings json_readings(std::string_view bytes, AfterValue after) {
  JsonReadings readings;
  if (std::optional<json> strict = parse(bytes)) {
    readings.may_refuse = bytes.starts_with(kByteOrderMark);
    readings.values.push_back(*strict);
    add_duplicate_readings(bytes, *strict, readings.values);
    return readings;
  }
  if (!harness::is_valid_utf8(bytes)) {
    if (std::optional<json> lenient = parse(harness::decode_utf8_lossy(bytes)))
      readings.values.push_back(*lenient);
    return readings;
  }
  if (after == AfterValue::make_no_json) return readings;
  if (std::optional<json> first = first_value(bytes))
    readings.values.push_back(*first);
  return readings;
}

}  // namespace version_changelog::contract
