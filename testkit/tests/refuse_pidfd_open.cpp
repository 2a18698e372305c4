/*
 * Installs a seccomp filter that answers one system call with an error and lets the others
 * through. It cannot be taken off again, so it belongs at the start of a process made for it.
 */
#include "refuse_pidfd_open.hpp"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <array>
#include <cerrno>
#include <cstddef>

// Every later pidfd_open fails with ENOSYS; every other call goes through.
bool refuse_pidfd_open() {
  // A jump skips its first count of instructions on a match, its second otherwise. Call numbers
  // differ between architectures, so x86-64 steps over the first allow and others return there.
  // The number of pidfd_open then falls through to the error; any other skips to the last allow.
  std::array filter{
      sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                           offsetof(seccomp_data, arch)),
      sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                           offsetof(seccomp_data, nr)),
      sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(filter.size()),
                           filter.data()};
  // The order matters: without no_new_privs the kernel refuses a filter from an unprivileged
  // process. If the second call fails, the first stays in force.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
