// File: testkit/interrupt_cleanup.hpp
//
// An interrupted test program leaves nothing behind: on SIGINT or SIGTERM
// every running child's process group is killed, every scratch folder is
// removed, and the program ends by that same signal (status 128 + signal in
// a shell). Children start in process groups of their own, so a terminal's
// Ctrl-C reaches only the test program; this is what ends them.
//
//   int main(int argc, char** argv) {
//     testkit::clean_up_on_interrupt();
//     return harness::test_main_static(argc, argv, table);
//   }

#pragma once

namespace testkit {

//! Blocks SIGINT and SIGTERM in the calling thread, and so in every thread
//! it starts later, and starts the one thread that waits for them. Call it
//! first in main, before any other thread exists: a thread that leaves them
//! unblocked would take the signal with its default action instead.
void clean_up_on_interrupt();

}  // namespace testkit
