# An X server of the calling script's own, for bash scripts (source it).
#
# The display is chosen as the C++ helpers (tests/support/xvfb.cpp) choose
# it: Xvfb -displayfd takes the first free number, the one whose
# /tmp/.X<n>-lock it can create, and the start and the stop run under
# /tmp/veltpat-xvfb.lock, so that a server starting while another one
# probes or goes down cannot take the same number. A demo and a test suite
# running at once thus never share or steal a display.

XVFB_PID=
xvfb_lock_file=/tmp/veltpat-xvfb.lock

# xvfb_start DIR: starts the server (its messages in DIR/xvfb.log) and
# exports DISPLAY once it accepts clients; XVFB_PID is its process. Fails
# when it does not come up within 30 s.
xvfb_start() {
  local dir=$1 lock number=
  rm -f "$dir/xvfb-display"
  mkfifo "$dir/xvfb-display"
  exec {lock}>>"$xvfb_lock_file"
  flock "$lock"
  # The server must not keep the lock open: it would hold it while it runs.
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 \
    3>"$dir/xvfb-display" 2>"$dir/xvfb.log" {lock}>&- </dev/null &
  XVFB_PID=$!
  read -r -t 30 number <"$dir/xvfb-display" || number=
  exec {lock}>&-
  rm -f "$dir/xvfb-display"
  if [ -z "$number" ]; then
    xvfb_stop
    return 1
  fi
  export DISPLAY=":$number"
}

# xvfb_stop: ends the server and waits until it has given its display back.
xvfb_stop() {
  [ -n "$XVFB_PID" ] || return 0
  local lock
  exec {lock}>>"$xvfb_lock_file"
  flock "$lock"
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  exec {lock}>&-
  XVFB_PID=
}
