// The replies a worker process sends its supervisor: read back whole however
// the pipe cuts them, one after another, and refused when they cannot be
// replies.

#include "isolate/case_channel.hpp"

#include <array>
#include <harness/case.hpp>
#include <stdexcept>
#include <string>

#include "unit_cases.hpp"

namespace {

using harness::detail::CaseOutcome;
using harness::detail::CaseReply;
using harness::detail::encode_reply;
using harness::detail::ReplyReader;

// A reply with awkward contents: a null byte, a byte that is not valid UTF-8 and an empty failure
// text. The length 11 is given because a string built from the bare literal would stop at the null
// and hold just "raw".
CaseReply full_reply() {
  CaseReply reply;
  reply.outcome.result = CaseOutcome::Result::failed_with_message;
  reply.outcome.duration = std::chrono::nanoseconds(1'234'567);
  reply.outcome.message = "timed out";
  reply.outcome.output = std::string("raw\0bytes\xff\n", 11);
  reply.run_failures = {"a thread outside the cases failed: x", ""};
  reply.worker_retires = true;
  return reply;
}

// Compares field by field, so a new field of CaseReply goes unchecked until it is added here and
// given a value in full_reply.
void check_same(const CaseReply& read, const CaseReply& sent) {
  harness::check(read.outcome.result == sent.outcome.result, "result");
  harness::check_eq(read.outcome.duration.count(),
                    sent.outcome.duration.count(), "duration");
  harness::check_eq(read.outcome.message, sent.outcome.message, "message");
  harness::check_eq(read.outcome.output, sent.outcome.output, "output");
  // The counts are compared before the loop, which indexes `read` by the size of `sent`.
  harness::check_eq(read.run_failures.size(), sent.run_failures.size(),
                    "run failures");
  for (std::size_t i = 0; i < sent.run_failures.size(); ++i) {
    harness::check_eq(read.run_failures[i], sent.run_failures[i], "failure");
  }
  harness::check(read.worker_retires == sent.worker_retires, "retires");
}

void reply_read_back_byte_by_byte() {
  const CaseReply sent = full_reply();
  const std::string bytes = encode_reply(sent);
  ReplyReader reader;
  // Stops one short of the end: for 40 bytes, i runs from 0 to 38 and byte 39 is added after the
  // loop. Calling take() each time also shows that an unsuccessful take loses none of the bytes
  // gathered so far.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    reader.add(bytes.substr(i, 1));
    harness::check(!reader.take().has_value(),
                   "no reply before its last byte, at " + std::to_string(i));
  }
  reader.add(bytes.substr(bytes.size() - 1));
  const auto read = reader.take();
  harness::check(read.has_value(), "the whole reply is read");
  check_same(*read, sent);
  harness::check(!reader.partial(), "nothing left over");
}

void replies_in_one_piece_come_out_in_order() {
  CaseReply first;
  first.outcome.message = "first";
  const CaseReply second = full_reply();
  ReplyReader reader;
  // One add carries two whole replies and the first 5 bytes of a third, so take() has to find each
  // boundary itself and leave the rest in place.
  reader.add(encode_reply(first) + encode_reply(second) +
             encode_reply(first).substr(0, 5));
  const auto one = reader.take();
  const auto two = reader.take();
  harness::check(one && two, "both whole replies are read");
  // The two replies differ in their messages, "first" and "timed out", so a swapped order would
  // show.
  check_same(*one, first);
  check_same(*two, second);
  harness::check(!reader.take().has_value(), "the cut third waits");
  harness::check(reader.partial(), "the cut third is kept");
}

// Damages one byte of an otherwise valid encoding, so the length is right and only the value is
// wrong. This relies on the result being encoded in the first byte.
void bytes_that_cannot_be_a_reply_are_refused() {
  std::string bytes = encode_reply(CaseReply{});
  bytes[0] = '\x7f';  // no such result
  ReplyReader reader;
  reader.add(bytes);
  bool refused = false;
  // Only take() is inside the try: the refusal is expected there, and not from add().
  try {
    static_cast<void>(reader.take());
  } catch (const std::runtime_error&) {
    refused = true;
  }
  harness::check(refused, "a result out of range is refused");
}

// A test function runs only if it is listed here. The array has static storage, which the span
// returned below depends on, as a span does not own its elements.
constexpr std::array kCases{
    harness::make_case<&bytes_that_cannot_be_a_reply_are_refused>(
        "channel_bytes_that_cannot_be_a_reply_are_refused"),
    harness::make_case<&replies_in_one_piece_come_out_in_order>(
        "channel_replies_in_one_piece_come_out_in_order"),
    harness::make_case<&reply_read_back_byte_by_byte>(
        "channel_reply_read_back_byte_by_byte"),
};

}  // namespace

std::span<const harness::CaseDescriptor> case_channel_cases() { return kCases; }
