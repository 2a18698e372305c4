/*
 * Turns a case's reply into bytes and back. The encoder writes the fields in a fixed order, and
 * the reader gathers bytes in one buffer and parses them in that same order, so the two must
 * change together. A parse starts at the front of the buffer each time and removes bytes once a
 * whole reply is there, so an incomplete one costs nothing but a later retry.
 */
#include "isolate/case_channel.hpp"

#include <cstring>
#include <stdexcept>

namespace harness::detail {
namespace {

// Sanity limits: a reply claiming more is not one.
constexpr std::uint64_t kMaxResult =
    static_cast<std::uint64_t>(CaseOutcome::Result::ignored);
// Bounds the resize in take(), which happens before the failure texts are known to have arrived.
constexpr std::uint64_t kMaxFailures = 1u << 20;

void put_number(std::string& out, std::uint64_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

void put_text(std::string& out, std::string_view text) {
  put_number(out, text.size());
  out.append(text);
}

// Reads from the front of a buffer that may hold less than a whole reply.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  bool number(std::uint64_t& value) {
    // at_ never passes the buffer's end, so the subtraction cannot wrap.
    if (bytes_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }

  bool text(std::string& value) {
    std::uint64_t size = 0;
    if (!number(size)) return false;
    // Compared with what is left rather than added to at_, since a huge size could overflow the
    // sum.
    if (bytes_.size() - at_ < size) return false;
    value.assign(bytes_.data() + at_, static_cast<std::size_t>(size));
    at_ += static_cast<std::size_t>(size);
    return true;
  }

  std::size_t used() const { return at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::string encode_reply(const CaseReply& reply) {
  std::string out;
  const CaseOutcome& outcome = reply.outcome;
  // Six numbers are written even with no failures: result, duration, two text lengths, failure
  // count and the retire flag. A two-byte message with no output or failures thus takes 6 * 8 + 2
  // = 50 bytes; failure texts grow the string further.
  out.reserve(6 * sizeof(std::uint64_t) + outcome.message.size() +
              outcome.output.size());
  put_number(out, static_cast<std::uint64_t>(outcome.result));
  put_number(out, static_cast<std::uint64_t>(outcome.duration.count()));
  put_text(out, outcome.message);
  put_text(out, outcome.output);
  put_number(out, reply.run_failures.size());
  for (const std::string& failure : reply.run_failures) put_text(out, failure);
  put_number(out, reply.worker_retires ? 1 : 0);
  return out;
}

std::optional<CaseReply> ReplyReader::take() {
  Cursor cursor(pending_);
  CaseReply reply;
  std::uint64_t result = 0;
  std::uint64_t duration = 0;
  std::uint64_t failures = 0;
  std::uint64_t retires = 0;
  if (!cursor.number(result) || !cursor.number(duration)) return std::nullopt;
  // Checked before the texts are waited for, so a bad result is refused at once instead of being
  // taken for a reply still arriving.
  if (result > kMaxResult) {
    throw std::runtime_error("a worker process sent a malformed reply");
  }
  CaseOutcome& outcome = reply.outcome;
  if (!cursor.text(outcome.message) || !cursor.text(outcome.output) ||
      !cursor.number(failures)) {
    return std::nullopt;
  }
  if (failures > kMaxFailures) {
    throw std::runtime_error("a worker process sent a malformed reply");
  }
  reply.run_failures.resize(static_cast<std::size_t>(failures));
  for (std::string& failure : reply.run_failures) {
    if (!cursor.text(failure)) return std::nullopt;
  }
  if (!cursor.number(retires)) return std::nullopt;
  reply.worker_retires = retires != 0;
  outcome.result = static_cast<CaseOutcome::Result>(result);
  outcome.duration =
      std::chrono::nanoseconds(static_cast<std::int64_t>(duration));
  // Bytes after this reply stay as the beginning of the next one.
  pending_.erase(0, cursor.used());
  return reply;
}

}  // namespace harness::detail
