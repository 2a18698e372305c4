// File: harness/src/posix/own_process.hpp
//
// What a process that starts the same program again needs, and what the
// process so started reads back: the program's own file, its environment,
// whole files read through a descriptor, and the descriptor numbers handed
// down in an environment variable with the id of the process that handed
// them down.
//
//   child_env.push_back(handed_down(kVariable, {board_fd, file_fd}));
//   if (const auto fds = take_handed_down(kVariable)) ...  // in the child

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

//! "NAME=FD,...,PID" with this process's id, for take_handed_down.
std::string handed_down(std::string_view name, std::initializer_list<int> fds);

//! The descriptors the parent handed down in `variable`, once: the
//! variable is removed at once, so nothing the cases start sees it, and the
//! descriptors are made close-on-exec. Empty when the variable is missing,
//! malformed, or was set by another process than this one's parent (one
//! inherited from further up names nothing here).
std::optional<std::vector<int>> take_handed_down(const char* variable);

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
