#!/usr/bin/env bash
# Window mode under a virtual display and a window manager: keys typed at 10 ms a
# key right up to a close request all reach the disk, whatever sends the request.
# The close is bound to 2 s: with the load of a parallel build (load average 5
# and more on two cores, no GPU) the page takes longer than that to handle the
# queued keys. On a machine that busy the check is skipped (exit 77), and says so;
# it runs alone (RUN_SERIAL), so the other tests add nothing to the load.
#
# usage: tests/window_close_keys.sh <tavlo binary>
set -euo pipefail

bin=$(realpath "${1:?usage: window_close_keys.sh <tavlo binary>}")
if [ -z "${TAVLO_FRAME_DISPLAY:-}" ]; then
  load=$(cut -d' ' -f1 /proc/loadavg)
  cores=$(nproc)
  if awk -v l="$load" -v c="$cores" 'BEGIN { exit !(l > 1.5 * c) }'; then
    echo "skipped: load average $load on $cores cores is more than a timing-bound check can stand"
    exit 77
  fi
fi
if [ -z "${TAVLO_FRAME_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" env TAVLO_FRAME_DISPLAY=1 bash "$0" "$bin"
fi

source "$(dirname "$0")/window_session.sh"

# The note a first start opens.
note_of() { echo "$HOME/Documents/TAVLO/inbox/welcome.md"; }

# source | how the close is asked for
while IFS='|' read -r source how; do
  start "$source"
  # The end of the open note's body, in the editor on the right.
  xdotool mousemove --sync $((X + WIDTH - 300)) $((Y + HEIGHT - 120)) click 1
  xdotool key --clearmodifiers ctrl+End
  # The editor has the keys once a first word reaches the disk by itself (autosave).
  probe="probe$(date +%N)"
  xdotool type --delay 10 " $probe"
  for _ in $(seq 150); do grep -q "$probe" "$(note_of)" 2>/dev/null && break; sleep 0.1; done
  grep -q "$probe" "$(note_of)" || fail "$source: the editor did not take the keys typed into it"
  word="typed$(date +%N)abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ"
  xdotool type --delay 10 " $word"
  eval "$how"
  ended "$source" || fail "$source: exit code $?"
  grep -q " $word" "$(note_of)" || fail "$source: keys lost; the note ends with: $(tail -c 80 "$(note_of)")"
  echo "ok: $source: every key typed before the close is on disk"
done <<'TABLE'
window manager|wmctrl -c TAVLO
SIGTERM|kill -TERM "$app_pid"
Ctrl+Q|xdotool key --clearmodifiers ctrl+q
TABLE

