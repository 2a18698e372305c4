# Sourced by the hanging-yeb tests and by the yeb that sleeps: a process is
# named by its pid and its start time, so that a pid the kernel has handed
# to another process since is never taken for the sleeper's (and never
# killed in its place).
# shellcheck shell=bash

# start_time PID: the process's start time in clock ticks since boot, or
# nothing once it is gone. The fields after the command name, which may
# hold spaces, are counted from its closing parenthesis.
start_time() {
  local stat
  stat="$(cat -- "/proc/$1/stat" 2>/dev/null)" || return 0
  local fields
  read -r -a fields <<<"${stat##*) }"
  printf '%s\n' "${fields[19]}"
}

# sleeper_runs PID START: the process PID started at START still runs (a
# zombie has ended).
sleeper_runs() {
  local stat fields
  stat="$(cat -- "/proc/$1/stat" 2>/dev/null)" || return 1
  read -r -a fields <<<"${stat##*) }"
  [[ "${fields[19]}" == "$2" && "${fields[0]}" != Z ]]
}
