// File: testkit/tests/refuse_pidfd_open.hpp
//
// Makes pidfd_open fail with ENOSYS, as on Linux before 5.3 or under an
// emulator such as valgrind: a seccomp filter for the calling process, its
// threads, its children and whatever they execute.
//
//   if (!refuse_pidfd_open()) return 101;

#pragma once

//! False when the filter cannot be installed.
bool refuse_pidfd_open();
