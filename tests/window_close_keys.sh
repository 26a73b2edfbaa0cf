#!/usr/bin/env bash
# Window mode under a virtual display and a window manager: keys typed at 10 ms a
# key right up to a close request all reach the disk, whatever sends the request.
# Not part of `make test` yet: on a loaded machine without a GPU the page lags
# more than the close allows behind fast typing (run it by hand: ctest -R window_close_keys
# after removing its DISABLED property, or bash tests/window_close_keys.sh build/tavlo).
#
# usage: tests/window_close_keys.sh <tavlo binary>
set -euo pipefail

bin=$(realpath "${1:?usage: window_close_keys.sh <tavlo binary>}")
if [ -z "${TAVLO_FRAME_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" env TAVLO_FRAME_DISPLAY=1 bash "$0" "$bin"
fi

tmp=$(mktemp -d)
app_pid=""
wm_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
openbox > "$tmp/wm.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

# Starts tavlo on a fresh home and waits until its window shows the open note.
start() {
  export HOME="$tmp/home-$1"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  mkdir -p "$HOME"
  "$bin" > "$tmp/app.out" 2> "$tmp/app.log" &
  app_pid=$!
  wid=""
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name '^TAVLO$' 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "$1: no window"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The page is drawn once the window shows many colours; the launch screen leaves within 2.2 s.
  for _ in $(seq 60); do
    colours=$(import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" png:- | identify -format '%k' -)
    (( colours > 20 )) && break
    sleep 0.5
  done
  sleep 3
}

# Waits for the process to end by itself; its exit code.
ended() {
  for _ in $(seq 100); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      set +e
      wait "$app_pid"
      local code=$?
      set -e
      app_pid=""
      return "$code"
    fi
    sleep 0.1
  done
  fail "$1: still running 10 s after the close request"
}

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

