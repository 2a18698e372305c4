#!/bin/sh
# The floor of the capture benchmark as one command, so that it can be
# timed in turns with the capture: BYTES to each output drained into
# nothing by cat, then the first touch of as much fresh memory as the
# capture keeps, in huge pages (the cheapest the kernel offers).
#
#   bench/capture_floor.sh BIN_DIR BYTES_PER_STREAM
set -eu
bin="$1"
bytes="$2"
"${bin}/emit_bytes" "${bytes}" "${bytes}" 2>&1 | cat >/dev/null
"${bin}/touch_memory" "$((2 * bytes))" huge
