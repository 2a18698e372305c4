// Runs a program with pidfd_open refused (refuse_pidfd_open.hpp), for the
// process and everything it starts: the harness's tests start an isolated
// run through it, whose workers must then be watched another way.
//
//   without_pidfd_exec PROGRAM [ARGUMENT...]

#include <unistd.h>

#include <cstdio>

#include "refuse_pidfd_open.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: without_pidfd_exec PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  if (!refuse_pidfd_open()) {
    std::perror("without_pidfd_exec: seccomp");
    return 101;
  }
  ::execv(argv[1], argv + 1);
  std::perror("without_pidfd_exec: exec");
  return 127;
}
