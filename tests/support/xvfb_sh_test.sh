#!/usr/bin/env bash
# The scripts' X server (xvfb.sh): up on a display of its own, the start
# lock given back while it runs (a server that kept it would hold up every
# other start), a second one on another display, and each stop waits until
# its server has ended.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
. "$here/xvfb.sh"
first=
trap 'xvfb_stop; [ -z "$first" ] || kill "$first" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

xvfb_start "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=$DISPLAY
[ "$(xdotool getdisplaygeometry 2>&1)" = "1024 768" ] || fail "the server on $DISPLAY does not answer"
# Others take the start lock for a moment only; the server must not hold it.
flock -w 30 /tmp/veltpat-xvfb.lock true || fail "the start lock stays taken while the server runs"
first=$XVFB_PID
XVFB_PID=
xvfb_start "$work" || fail "a second Xvfb did not start: $(cat "$work/xvfb.log")"
[ "$DISPLAY" != "$display" ] || fail "two servers on one display $DISPLAY"
second=$XVFB_PID
xvfb_stop
! kill -0 "$second" 2>/dev/null || fail "the stop returned before the server on $DISPLAY ended"
XVFB_PID=$first
first=
xvfb_stop
echo "two servers on displays $display and $DISPLAY, each stopped before its stop returned"
