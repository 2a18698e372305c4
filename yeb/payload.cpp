#include "yeb/payload.hpp"

#include <nlohmann/json.hpp>

namespace yeb {

StatusOr<std::string> read_payload(std::istream& input, std::size_t limit) {
  std::string text;
  char buffer[16384];
  while (input) {
    input.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(input.gcount());
    if (text.size() + got > limit) {
      return Error{"payload larger than " + std::to_string(limit) +
                   " bytes; ignored"};
    }
    text.append(buffer, got);
  }
  if (input.bad()) return Error{"cannot read the payload"};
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
