#include "yeb/payload.hpp"

#include <nlohmann/json.hpp>
#include <streambuf>
#include <string>

namespace yeb {

namespace {

// Follows the bytes of a JSON text far enough to see where an object or
// array that it starts with ends: the nesting depth outside strings, and
// escapes inside them. Whether the text is valid JSON is parse_payload's
// question.
class ValueEnd {
 public:
  //! Takes the next byte; true once it closed the first object or array.
  bool closes_with(char c) {
    if (!started_) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return false;
      started_ = true;
      structured_ = c == '{' || c == '[';
    }
    if (!structured_) return false;
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
      return false;
    }
    if (c == '"') {
      in_string_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if (c == '}' || c == ']') {
      return --depth_ == 0;
    }
    return false;
  }

 private:
  bool started_ = false;
  bool structured_ = false;
  bool in_string_ = false;
  bool escaped_ = false;
  long depth_ = 0;
};

}  // namespace

StatusOr<std::string> read_payload(std::istream& input, std::size_t limit) {
  // Byte by byte from the stream buffer, which hands out what has arrived
  // without waiting for a block to fill: a host that keeps the pipe open
  // after its payload must not keep the hook waiting for an end of input.
  std::streambuf* const source = input.rdbuf();
  if (source == nullptr) return Error{"cannot read the payload"};
  std::string text;
  ValueEnd value_end;
  while (true) {
    const int next = source->sbumpc();
    if (next == std::char_traits<char>::eof()) break;
    if (text.size() == limit) {
      return Error{"payload larger than " + std::to_string(limit) +
                   " bytes; ignored"};
    }
    const char c = std::char_traits<char>::to_char_type(next);
    text.push_back(c);
    if (value_end.closes_with(c)) break;
  }
  return text;
}

StatusOr<Payload> parse_payload(std::string_view text) {
  const auto document =
      nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return Error{"payload is not JSON"};
  if (!document.is_object()) return Error{"payload is not a JSON object"};

  Payload payload;
  if (const auto session = document.find("session_id");
      session != document.end() && session->is_string()) {
    payload.session_id = session->get<std::string>();
  }
  if (const auto active = document.find("stop_hook_active");
      active != document.end() && active->is_boolean()) {
    payload.stop_hook_active = active->get<bool>();
  }
  return payload;
}

}  // namespace yeb
