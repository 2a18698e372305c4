/*
 * Serves case requests in a worker process. The channel comes from the environment; a dedicated
 * thread then reads an index, runs that case and writes one reply before it reads the next index.
 * Serving stops when requests end, a reply cannot be written, or a case leaves threads running.
 * The calling thread waits for this and returns the status.
 */
#include "isolate/case_worker.hpp"

#include <unistd.h>

#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "isolate/case_channel.hpp"
#include "posix/failure_status.hpp"
#include "posix/own_process.hpp"
#include "posix/system_call.hpp"
#include "run/failure_record.hpp"
#include "run/fatal_end.hpp"
#include "run/run_context.hpp"
#include "run/thread_case_host.hpp"

namespace harness::detail {
namespace {

// The supervisor's requests, read as many at a time as have arrived.
class RequestReader {
 public:
  explicit RequestReader(int fd) : fd_(fd) {}

  // False at the end of the requests (the supervisor closed its end) or
  // when they cannot be read.
  bool next(CaseRequest& request) {
    // A read may end inside a request. If six bytes arrive, the first call uses four; the second
    // moves the other two to the front and reads until it has four. Fewer than four bytes are held
    // at each read, so there is room in the buffer and a result of zero means the end of the
    // requests.
    while (end_ - begin_ < sizeof request) {
      if (begin_ != 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
      }
      const ssize_t n = retry_on_eintr([&] {
        return ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
      });
      if (n <= 0) return false;
      end_ += static_cast<std::size_t>(n);
    }
    std::memcpy(&request, buffer_.data() + begin_, sizeof request);
    begin_ += sizeof request;
    return true;
  }

 private:
  int fd_;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

std::optional<WorkerChannel> take_worker_channel() {
  const auto fds = take_handed_down(kWorkerVariable);
  // Two pipe ends and two board files are needed; any other count means this process is not
  // treated as a worker.
  if (!fds || fds->size() != 4) return std::nullopt;
  return WorkerChannel{
      (*fds)[0], (*fds)[1], {(*fds)[2], (*fds)[3], -1, getppid()}};
}

int serve_cases(const WorkerChannel& channel, const RunOptions& options,
                std::span<const CaseDescriptor> cases, RunBoard& board) {
  int status = 0;
  try {
    // The supervisor reports the case and runs the next one elsewhere.
    RunContext context({.capture = options.capture,
                        .one_worker = true,
                        .backtraces = options.backtrace,
                        .carried_on = true,
                        .board = &board});
    const ThreadCaseHost host(case_run_settings(options, context));
    // On a thread of its own, as in a run without workers processes.
    std::thread worker([&] {
      const RunContext::WorkerThread thread_setup;
      RequestReader requests(channel.requests);
      CaseRequest index = 0;
      while (requests.next(index)) {
        CaseReply reply;
        if (index < cases.size()) {
          reply.outcome = host.run_one(cases[index]);
        } else {
          // An index outside the table still gets a reply, so the answers stay in step with the
          // requests.
          reply.outcome.result = CaseOutcome::Result::failed_with_message;
          reply.outcome.message = "the worker process has no case at index " +
                                  std::to_string(index);
        }
        // Taken after the case and before encoding, so failures that belong to no case travel with
        // the reply of the case during which they were raised.
        reply.run_failures = take_run_failures();
        reply.worker_retires = case_threads_alive_now() > 0;
        const std::string frame = encode_reply(reply);
        if (!write_all(channel.replies, frame.data(), frame.size())) {
          status = kFailureStatus;
          return;
        }
        // The reply goes out first, so the outcome is delivered before the worker stops; this end
        // keeps status 0.
        if (reply.worker_retires) return;
      }
    });
    // The thread uses the context, host and status by reference, so it must end before they go;
    // the join also makes its write to status visible here.
    worker.join();
  } catch (const std::exception& error) {
    const std::string line =
        std::string("error: the worker process cannot run cases: ") +
        error.what() + "\n";
    static_cast<void>(write_all(STDERR_FILENO, line.data(), line.size()));
    return kFailureStatus;
  }
  return status;
}

}  // namespace harness::detail
