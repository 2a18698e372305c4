// A harness executable whose cases write raw bytes to descriptors 1 and 2
// from threads of their own while other cases fail with outputs far longer
// than a pipe takes in one write, so that their report events are written
// while the raw bytes come. Others leave a thread writing, leave a child
// holding descriptor 1, or end the process right after a raw write.
// raw_output_test runs it and checks that every report line stays whole and
// no raw line is lost. Cases fail on purpose; none is registered with CTest.
//
// Every raw line reads "raw out T N" or "raw err T N" (T the writer, N its
// line number), some with " " and a run of 'x' after it; a writer's last
// line reads "raw out T end COUNT". Writer 0 writes to descriptor 1, writer
// 1 to descriptor 2, and a thread left running (writer 9) to 1.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <harness/case.hpp>
#include <harness/output.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

// Longer than a pipe holds (64 KiB), so each event goes out in many writes.
constexpr std::size_t kHugeOutput = 256 * 1024;
// Longer than PIPE_BUF, so a pipe may split such a raw write.
constexpr std::size_t kLongRawLine = 20000;

void write_raw(int fd, const std::string& text) {
  static_cast<void>(::write(fd, text.data(), text.size()));
}

// One writer's lines on one descriptor until `duration` has passed. With
// `in_pieces`, every other line comes in two writes and now and then one is
// longer than PIPE_BUF; no other thread may then write to that descriptor,
// or its writes would come between the pieces whatever the harness did.
void write_numbered_lines(int fd, int writer, bool in_pieces,
                          std::chrono::milliseconds duration) {
  const std::string tag =
      std::string(fd == STDOUT_FILENO ? "raw out " : "raw err ") +
      std::to_string(writer) + " ";
  const auto until = std::chrono::steady_clock::now() + duration;
  int line = 0;
  for (; std::chrono::steady_clock::now() < until; ++line) {
    const std::string number = std::to_string(line);
    if (in_pieces && line % 2 == 1) {
      write_raw(fd, tag);
      write_raw(fd, number + "\n");
    } else if (in_pieces && line % 1000 == 0) {
      write_raw(fd, tag + number + " " + std::string(kLongRawLine, 'x') + "\n");
    } else {
      write_raw(fd, tag + number + "\n");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(10));
  }
  write_raw(fd, tag + "end " + std::to_string(line) + "\n");
}

void emits_raw_lines_from_threads() {
  // Where 1 and 2 are a pipe, one page of it: a long write to the pipe then
  // goes in many pieces, each a chance for another writer to come between.
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    static_cast<void>(::fcntl(fd, F_SETPIPE_SZ, 4096));
  }
  std::vector<std::thread> writers;
  // Descriptor 1 is shared with leaves_a_thread_writing.
  writers.emplace_back(write_numbered_lines, STDOUT_FILENO, 0, false,
                       std::chrono::milliseconds(400));
  writers.emplace_back(write_numbered_lines, STDERR_FILENO, 1, true,
                       std::chrono::milliseconds(400));
  for (std::thread& writer : writers) writer.join();
}

// The report events of these are written while the raw lines come.
template <int N>
void fails_with_huge_output() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20 + 40 * N));
  harness::out() << std::string(kHugeOutput, static_cast<char>('a' + N))
                 << "\n";
  harness::fail("huge output " + std::to_string(N));
}

// Their outcomes fill the terse report's line of characters meanwhile.
template <int N>
void passes_after_a_while() {
  std::this_thread::sleep_for(std::chrono::milliseconds(15 * N));
}

// A thread that writes until the process ends.
void leaves_a_thread_writing() {
  std::thread([] {
    for (int line = 0;; ++line) {
      write_raw(STDOUT_FILENO, "raw out 9 " + std::to_string(line) + "\n");
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }).detach();
}

// A child that keeps descriptors 1 and 2 open for as long as the process
// running the cases lives: nothing may wait for them to close.
void leaves_a_child_holding_the_output() {
  const pid_t parent = ::getpid();
  if (::fork() != 0) return;
  while (::getppid() == parent) ::usleep(10000);
  ::_exit(0);
}

void writes_raw_then_exits() {
  write_raw(STDOUT_FILENO, "raw out 7 0\n");
  write_raw(STDERR_FILENO, "raw err 7 0\n");
  std::exit(3);
}

constexpr std::array kCases{
    harness::make_case<&emits_raw_lines_from_threads>(
        "emits_raw_lines_from_threads"),
    harness::make_case<&fails_with_huge_output<0>>("fails_with_huge_output_0"),
    harness::make_case<&fails_with_huge_output<1>>("fails_with_huge_output_1"),
    harness::make_case<&fails_with_huge_output<2>>("fails_with_huge_output_2"),
    harness::make_case<&fails_with_huge_output<3>>("fails_with_huge_output_3"),
    harness::make_case<&leaves_a_child_holding_the_output>(
        "leaves_a_child_holding_the_output"),
    harness::make_case<&leaves_a_thread_writing>("leaves_a_thread_writing"),
    harness::make_case<&passes_after_a_while<1>>("passes_after_a_while_1"),
    harness::make_case<&passes_after_a_while<2>>("passes_after_a_while_2"),
    harness::make_case<&passes_after_a_while<3>>("passes_after_a_while_3"),
    harness::make_case<&passes_after_a_while<4>>("passes_after_a_while_4"),
    harness::make_case<&passes_after_a_while<5>>("passes_after_a_while_5"),
    harness::make_case<&passes_after_a_while<6>>("passes_after_a_while_6"),
    harness::make_case<&passes_after_a_while<7>>("passes_after_a_while_7"),
    harness::make_case<&passes_after_a_while<8>>("passes_after_a_while_8"),
    harness::make_case<&writes_raw_then_exits>("writes_raw_then_exits"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kCases);
}
