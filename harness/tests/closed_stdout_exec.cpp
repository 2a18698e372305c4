// Runs a program whose standard output is a pipe that nobody reads any
// more, as in `program | head` once head has gone: every write to it fails
// with EPIPE (or ends the program by SIGPIPE, if the program lets it).
//
//   closed_stdout_exec PROGRAM [ARGUMENT...]

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: closed_stdout_exec PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  int ends[2];
  if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
    std::perror("closed_stdout_exec: pipe");
    return 101;
  }
  ::close(ends[0]);
  ::close(ends[1]);
  ::execv(argv[1], argv + 1);
  std::perror("closed_stdout_exec: exec");
  return 127;
}
