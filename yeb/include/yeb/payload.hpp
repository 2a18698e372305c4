// File: yeb/payload.hpp
//
// The JSON object a host hands `yeb hook-idle` on standard input, of which
// yeb uses two members: `session_id` (which agent went idle) and
// `stop_hook_active` (the host is already inside a stop hook). The input is
// bounded: a hook must not let a runaway writer exhaust memory or keep it
// reading forever, and reading ends with the payload's object, not with the
// host's closing of the pipe.
//
//   auto text = read_payload(std::cin, kMaxPayloadBytes);
//   auto payload = text.ok() ? parse_payload(*text) : ...;

#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "yeb/status.hpp"

namespace yeb {

//! Hook payloads are a few hundred bytes; a few MiB leaves ample room.
inline constexpr std::size_t kMaxPayloadBytes = 4 * 1024 * 1024;

struct Payload {
  //! The idle agent's session; absent when missing or not a text.
  std::optional<std::string> session_id;
  //! True only for the JSON value true.
  bool stop_hook_active = false;
};

//! The payload on `input`: up to the end of the object or array it starts
//! with (the rest is left unread, so a writer that keeps its end open does
//! not keep the hook waiting), else up to the end of input; an error once
//! more than `limit` bytes arrived, where reading stops, so an endless
//! writer is left with a closed pipe.
StatusOr<std::string> read_payload(std::istream& input, std::size_t limit);

//! `text` as a payload; an error unless it is one JSON object.
StatusOr<Payload> parse_payload(std::string_view text);

}  // namespace yeb
