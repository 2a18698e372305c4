// File: harness/src/posix/own_process.hpp
//
// What a process that starts the same program again needs, and what the
// process so started reads back: the program's own file, its environment,
// whole files read through a descriptor, and the descriptor numbers handed
// down in an environment variable with the id of the process that handed
// them down.
//
//   posix_spawn(&pid, own_program().c_str(), ...);
//   auto fields = parse_handed_down(std::getenv(kVariable));

#pragma once

#include <sys/types.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness::detail {

//! The program itself, not a name its path may now give another file: the
//! kernel's link. Under valgrind /proc/self/exe names the tool, while the
//! link read back names the program valgrind runs.
std::string own_program();

//! The bytes of the file behind `fd` from offset `from` to its end (empty
//! when it cannot be read), without moving the descriptor's offset.
std::string read_file_from(int fd, off_t from = 0);

//! "A,B,C": three whole numbers below 10^18, as a parent hands down two
//! descriptors and its own process id.
std::optional<std::array<long, 3>> parse_handed_down(std::string_view text);

//! "NAME=FIRST,SECOND,PID" with this process's id, for parse_handed_down.
std::string handed_down(std::string_view name, int first, int second);

//! This process's environment without the variables named, then `added`
//! ("NAME=VALUE" each): what a program started again gets.
class ChildEnvironment {
 public:
  ChildEnvironment(std::initializer_list<std::string_view> dropped,
                   std::vector<std::string> added);
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  //! Null-terminated, for posix_spawn; valid while this lives.
  char* const* envp() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace harness::detail
