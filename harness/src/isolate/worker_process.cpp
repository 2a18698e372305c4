#include "isolate/worker_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "board/run_board.hpp"
#include "isolate/case_worker.hpp"
#include "posix/own_process.hpp"
#include "posix/process_end.hpp"
#include "posix/system_call.hpp"

namespace harness::detail {
namespace {

using Clock = std::chrono::steady_clock;

// How long a worker told to end may take (its exit handlers, a leak
// check) before it is killed.
constexpr std::chrono::seconds kFinishGrace{60};

}  // namespace

struct WorkerProcess::Ended {
  int wait_status = 0;
  //! The board named a case when the worker ended.
  bool in_case = false;
  //! What the worker had written: the case's captured text, its raw
  //! writes, then the worker's own lines.
  std::string evidence;
};

WorkerProcess::WorkerProcess(Settings settings)
    : settings_(settings),
      overdue_wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      overdue_wake_error_(overdue_wake_ ? 0 : errno) {}

WorkerProcess::~WorkerProcess() {
  if (child_.running()) {
    child_.kill(SIGKILL);
    static_cast<void>(reap());
  }
}

bool WorkerProcess::start(std::string& error) {
  const auto fail = [&](const char* what, int code) {
    error = std::string(what) + ": " + os_error_text(code);
    forget();
    return false;
  };
  // Everything close-on-exec: workers started at once by other threads
  // must not inherit each other's ends (a pipe end held elsewhere would
  // hide a worker's death). The spawn's dup2 onto the same number clears
  // the flag in the worker alone.
  board_.reset(memfd_create("harness-worker-board", MFD_CLOEXEC));
  descriptors_.reset(memfd_create("harness-worker-case-output", MFD_CLOEXEC));
  if (settings_.capture) {
    console_.reset(memfd_create("harness-worker-output", MFD_CLOEXEC));
  }
  std::array<int, 2> requests{-1, -1};
  std::array<int, 2> replies{-1, -1};
  if (!board_ || !descriptors_ || (settings_.capture && !console_)) {
    return fail("cannot create the worker's files", errno);
  }
  if (!overdue_wake_) {
    return fail("cannot create the worker's files", overdue_wake_error_);
  }
  if (pipe2(requests.data(), O_CLOEXEC) != 0) {
    return fail("cannot create the worker's pipe", errno);
  }
  UniqueFd worker_requests(requests[0]);
  requests_.reset(requests[1]);
  if (pipe2(replies.data(), O_CLOEXEC) != 0) {
    return fail("cannot create the worker's pipe", errno);
  }
  replies_.reset(replies[0]);
  UniqueFd worker_replies(replies[1]);
  fcntl(replies_.get(), F_SETFL, O_NONBLOCK);

  ProgramChild::Start start{
      .argv = settings_.argv,
      .dropped = {kWorkerVariable},
      .added = {handed_down(kWorkerVariable,
                            {worker_requests.get(), worker_replies.get(),
                             board_.get(), descriptors_.get()})},
      .descriptors = {}};
  for (const int fd : {board_.get(), descriptors_.get(), worker_requests.get(),
                       worker_replies.get()}) {
    start.descriptors.emplace_back(fd, fd);
  }
  if (settings_.capture) {
    start.descriptors.emplace_back(console_.get(), STDOUT_FILENO);
    start.descriptors.emplace_back(console_.get(), STDERR_FILENO);
  }
  if (const int spawned = child_.start(start); spawned != 0) {
    return fail("cannot start a worker process", spawned);
  }
  return true;
}

void WorkerProcess::forget() {
  board_.reset();
  descriptors_.reset();
  console_.reset();
  requests_.reset();
  replies_.reset();
  reader_ = ReplyReader();
}

bool WorkerProcess::send(std::span<const std::size_t> indices) {
  std::vector<CaseRequest> requests(indices.begin(), indices.end());
  // A worker gone since its last case: the write fails with EPIPE (the run
  // catches SIGPIPE).
  return write_all(requests_.get(),
                   reinterpret_cast<const char*>(requests.data()),
                   requests.size() * sizeof(CaseRequest));
}

void WorkerProcess::end_overdue(std::size_t index) {
  overdue_index_.store(index);
  const std::uint64_t one = 1;
  static_cast<void>(write_all(overdue_wake_.get(),
                              reinterpret_cast<const char*>(&one), sizeof one));
}

std::optional<CaseReply> WorkerProcess::await_reply(std::size_t index,
                                                    bool& timed_out) {
  timed_out = false;
  bool worker_gone = false;
  for (;;) {
    // Whatever has arrived first: a worker may answer, then end.
    for (;;) {
      const ssize_t n = retry_on_eintr([&] {
        return ::read(replies_.get(), read_buffer_.get(), kReadBytes);
      });
      if (n > 0) {
        reader_.add(
            std::string_view(read_buffer_.get(), static_cast<std::size_t>(n)));
        continue;
      }
      if (n == 0) worker_gone = true;  // every writer gone
      break;
    }
    if (auto reply = reader_.take()) return reply;
    if (worker_gone) return std::nullopt;
    // A descriptor of -1 (no pidfd) is passed over by poll.
    std::array<pollfd, 3> watched{pollfd{replies_.get(), POLLIN, 0},
                                  pollfd{child_.watch_fd(), POLLIN, 0},
                                  pollfd{overdue_wake_.get(), POLLIN, 0}};
    const int wait_ms = child_.poll_ms(std::nullopt);
    const int ready = retry_on_eintr(
        [&] { return ::poll(watched.data(), watched.size(), wait_ms); });
    if (watched[2].revents != 0) {
      std::uint64_t wakes = 0;
      static_cast<void>(::read(overdue_wake_.get(), &wakes, sizeof wakes));
      // A request for a case answered since is stale.
      if (overdue_index_.load() == index) {
        timed_out = true;
        return std::nullopt;
      }
    }
    if (ready == 0) {
      if (child_.watch_fd() < 0 && child_.ended()) worker_gone = true;
      continue;
    }
    // The worker ended: one more read takes what it wrote before.
    if (watched[1].revents != 0) worker_gone = true;
  }
}

WorkerProcess::Ended WorkerProcess::reap() {
  Ended ended;
  ended.wait_status = child_.reap();
  const BoardView board = read_board(board_.get(), true);
  if (!board.running.empty()) {
    ended.in_case = true;
    ended.evidence += board.running.front().kept_text();
  }
  ended.evidence += read_file_from(descriptors_.get(), 0);
  if (console_) ended.evidence += read_file_from(console_.get(), 0);
  forget();
  return ended;
}

void WorkerProcess::run(std::span<const std::size_t> indices,
                        std::optional<std::chrono::seconds> timeout,
                        std::vector<std::string>& run_failures,
                        const Finished& finished) {
  const auto failed = [&](std::size_t position, std::string message,
                          std::string output, Clock::duration took) {
    CaseOutcome outcome;
    outcome.descriptor = &settings_.cases[indices[position]];
    outcome.result = CaseOutcome::Result::failed_with_message;
    outcome.message = std::move(message);
    outcome.output = std::move(output);
    outcome.duration = took;
    finished(position, std::move(outcome));
  };
  std::size_t next = 0;
  // A worker that ends between cases costs the next case one fresh start.
  bool ended_between_cases = false;
  while (next < indices.size()) {
    std::string error;
    if (!child_.running() && !start(error)) {
      for (; next < indices.size(); ++next) failed(next, error, {}, {});
      return;
    }
    auto started = Clock::now();
    bool timed_out = false;
    bool retired = false;
    if (send(indices.subspan(next))) {
      while (next < indices.size()) {
        std::optional<CaseReply> reply;
        try {
          reply = await_reply(indices[next], timed_out);
        } catch (const std::runtime_error& malformed) {
          run_failures.emplace_back(malformed.what());
          child_.kill(SIGKILL);
        }
        if (!reply) break;
        for (std::string& failure : reply->run_failures) {
          run_failures.push_back(std::move(failure));
        }
        reply->outcome.descriptor = &settings_.cases[indices[next]];
        finished(next, std::move(reply->outcome));
        ++next;
        ended_between_cases = false;
        started = Clock::now();
        if (reply->worker_retires) {
          finish(run_failures);
          retired = true;
          break;
        }
      }
    }
    if (retired || next == indices.size()) continue;

    // The worker is gone, or must go: the case it was running fails.
    if (timed_out) child_.kill(SIGKILL);
    Ended ended = reap();
    const Clock::duration took = Clock::now() - started;
    if (timed_out) {
      failed(
          next++,
          timed_out_text(*timeout) + ", and the process running it was killed",
          std::move(ended.evidence), took);
    } else if (ended.in_case) {
      failed(
          next++,
          "the process running it " + describe_wait_status(ended.wait_status),
          std::move(ended.evidence), took);
    } else {
      std::string failure = "a worker process " +
                            describe_wait_status(ended.wait_status) +
                            " between cases";
      if (!ended.evidence.empty()) failure += ":\n" + ended.evidence;
      run_failures.push_back(std::move(failure));
      if (ended_between_cases) {
        failed(next++, "no worker process could run it", {}, took);
      }
      ended_between_cases = !ended_between_cases;
    }
  }
}

void WorkerProcess::finish(std::vector<std::string>& run_failures) {
  if (!child_.running()) return;
  requests_.reset();
  const bool ended_in_time =
      child_.wait_for_end(ProgramChild::Clock::now() + kFinishGrace);
  if (!ended_in_time) child_.kill(SIGKILL);
  const Ended ended = reap();
  const bool clean =
      WIFEXITED(ended.wait_status) && WEXITSTATUS(ended.wait_status) == 0;
  if (clean) {
    // Text of threads outside any case, which reaches the console as it
    // would in a run without worker processes.
    static_cast<void>(
        write_all(STDERR_FILENO, ended.evidence.data(), ended.evidence.size()));
    return;
  }
  std::string failure =
      "a worker process " + describe_wait_status(ended.wait_status) +
      (!ended_in_time
           ? " once killed, " + std::to_string(kFinishGrace.count()) +
                 " s after its last case"
           : " after its last case");
  if (!ended.evidence.empty()) failure += ":\n" + ended.evidence;
  run_failures.push_back(std::move(failure));
}

}  // namespace harness::detail
