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

//! Asks for the cleanup. Call it first in main. Until the first child or
//! scratch folder is recorded there is nothing to clean up and an interrupt
//! has its default action; from then on a handler passes it to the one
//! thread that cleans up, started then. A process that never records
//! anything (a run's supervisor) keeps a single thread, so it may fork.
void clean_up_on_interrupt();

}  // namespace testkit
