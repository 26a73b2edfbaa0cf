# Sourced by the window tests once they run under Xvfb: a temporary folder, an
# openbox window manager, and start()/ended() for one run of tavlo ($bin).
# Each run gets a fresh HOME under the temporary folder.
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
