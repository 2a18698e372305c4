// File: harness/src/isolate/case_channel.hpp
//
// What passes between the supervisor of an isolated run and one of its
// worker processes, over a pair of pipes: the supervisor asks for one case
// by its index in the case table, and the worker answers with the case's
// outcome and the failures raised in the worker that no case could be
// named for. Both sides are the same program, so the layout is simply
// fixed-width numbers in the machine's own order, then the bytes.
//
//   std::string frame = encode_reply(reply);       // worker
//   ReplyReader reader;                             // supervisor
//   reader.add(bytes); if (auto reply = reader.take()) ...

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/case_outcome.hpp"

namespace harness::detail {

//! One request: the index of a case in the program's case table.
using CaseRequest = std::uint32_t;

struct CaseReply {
  //! All but its descriptor, which the supervisor knows by the request.
  CaseOutcome outcome;
  //! Failures raised where no case could be named for them.
  std::vector<std::string> run_failures;
  //! The worker ends after this reply: the case left threads running, and
  //! whatever they do later must not be blamed on the next case.
  bool worker_retires = false;
};

//! The bytes of one reply.
std::string encode_reply(const CaseReply& reply);

//! Gathers the bytes of replies as they arrive, in any pieces.
class ReplyReader {
 public:
  void add(std::string_view bytes) { pending_.append(bytes); }
  //! The first whole reply, once all of it has arrived. Throws
  //! std::runtime_error when the bytes cannot be a reply.
  std::optional<CaseReply> take();
  //! Bytes of a reply begun and not finished.
  bool partial() const { return !pending_.empty(); }

 private:
  std::string pending_;
};

}  // namespace harness::detail
