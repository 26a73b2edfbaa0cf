#!/usr/bin/env bash
# Window-mode smoke test: on a virtual display with a window manager, `tavlo`
# opens its one window as configured, shows the front end in it, creates the
# notes root, and ends with exit code 0 when the window manager closes it.
# Without a display the same binary falls back to browser mode.
#
# usage: tests/window_smoke.sh <tavlo binary> [folder for window-mode.png]
set -euo pipefail

bin=$(realpath "${1:?usage: window_smoke.sh <tavlo binary> [screenshot folder]}")
shots=${2:-$(dirname "$0")/../test-results}

if [ -z "${TAVLO_SMOKE_DISPLAY:-}" ]; then
  # Wide enough for the 1360x860 window to open centred at its own size.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" env TAVLO_SMOKE_DISPLAY=1 bash "$0" "$bin" "$shots"
fi

for tool in openbox wmctrl xdotool xwininfo xprop import convert identify; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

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
  [ -f "$tmp/app.log" ] && sed 's/^/  tavlo: /' "$tmp/app.log" | tail -20
  exit 1
}

# A private home: no test touches a real library or real settings.
export HOME="$tmp/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

# --- Browser-mode fallback: no display, so the launch address is printed. ---
env -u DISPLAY -u WAYLAND_DISPLAY "$bin" > "$tmp/browser.out" 2> "$tmp/app.log" &
app_pid=$!
for _ in $(seq 100); do [ -s "$tmp/browser.out" ] && break; sleep 0.1; done
head -n1 "$tmp/browser.out" | grep -Eq '^http://127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}:[0-9]+/\?launch=[0-9a-f]{32,}$' ||
  fail "without a display tavlo printed no launch address: $(head -c 200 "$tmp/browser.out")"
kill -TERM "$app_pid"
wait "$app_pid" || fail "browser mode ended with exit code $? on SIGTERM"
app_pid=""
rm -rf "$HOME" && mkdir -p "$HOME"
echo "ok: browser mode without a display"

# --- Window mode. ---
openbox > "$tmp/wm.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"

"$bin" > "$tmp/app.out" 2> "$tmp/app.log" &
app_pid=$!

wid=""
for _ in $(seq 300); do
  wid=$(xdotool search --onlyvisible --name '^TAVLO$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "tavlo exited before its window appeared"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window titled TAVLO within 30 s"
[ ! -s "$tmp/app.out" ] || fail "window mode printed to standard output: $(head -c 200 "$tmp/app.out")"

# The window as configured: size, centred, 32-bit (transparent), undecorated,
# role main, minimum size.
info=$(xwininfo -id "$wid")
field() { awk -F: -v k="$1" '$1 ~ k { gsub(/ /, "", $2); print $2; exit }' <<< "$info"; }
width=$(field "Width") height=$(field "Height") depth=$(field "Depth")
x=$(field "Absolute upper-left X") y=$(field "Absolute upper-left Y")
[ "$width" = 1360 ] && [ "$height" = 860 ] || fail "window is ${width}x${height}, expected 1360x860"
[ "$depth" = 32 ] || fail "window depth is $depth, expected 32 (an RGBA visual for transparency)"
(( x >= 270 && x <= 290 && y >= 100 && y <= 120 )) || fail "window at $x,$y is not centred (expected about 280,110)"
props=$(xprop -id "$wid")
grep -q 'WM_WINDOW_ROLE(STRING) = "main"' <<< "$props" || fail "window role is not main"
# Motif hints: flags, functions, decorations(0 = none).
grep -Eq '_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x[0-9a-f]*[2367abef], 0x[0-9a-f]+, 0x0\b' <<< "$props" ||
  fail "window asks for decorations: $(grep _MOTIF <<< "$props")"
grep -q 'program specified minimum size: 980 by 620' <<< "$props" || fail "minimum size is not 980 by 620"
grep -q 'WM_CLASS(STRING) = "io.tavlo.Tavlo", "io.tavlo.Tavlo"' <<< "$props" ||
  fail "window class does not match the desktop entry: $(grep WM_CLASS <<< "$props")"
# The application icon: width and height 256 lead the property's cardinals.
xprop -id "$wid" -notype 32c _NET_WM_ICON | grep -q '_NET_WM_ICON = 256, 256,' || fail "window carries no 256 px icon"
echo "ok: window ${width}x${height} at $x,$y, depth $depth, undecorated, role main, class and icon set"

# The page itself must be drawn, not just an empty (black under Xvfb) window:
# text and its anti-aliasing give many colours, a blank surface one. The
# window's inside is measured, away from its (possibly rounded) corners.
# Taken in the temporary folder and copied out at the end: the browser tests
# clear test-results/ when they start.
shot="$tmp/window-mode.png"
inside="$((width - 32))x$((height - 32))+$((x + 16))+$((y + 16))"
drawn() {
  colours=$(identify -format '%k' "$tmp/inside.png")
  spread=$(identify -format '%[fx:standard_deviation]' "$tmp/inside.png")
  (( colours > 20 )) && awk -v s="$spread" 'BEGIN { exit !(s > 0.005) }'
}
for _ in $(seq 60); do
  import -window root "$shot"
  convert "$shot" -crop "$inside" +repage "$tmp/inside.png"
  drawn && break
  sleep 0.5
done
mkdir -p "$shots" && cp "$shot" "$shots/window-mode.png"
drawn || fail "the window shows no page ($colours colours, deviation $spread); see $shots/window-mode.png"
echo "ok: the page is drawn ($colours colours, deviation $spread); see $shots/window-mode.png"

[ -f "$HOME/Documents/TAVLO/inbox/welcome.md" ] || fail "no notes root with sample notes under $HOME/Documents/TAVLO"
echo "ok: notes root created under the temporary home"

# The window manager keeps the window at its minimum size.
wmctrl -i -r "$wid" -e 0,-1,-1,600,400
sleep 0.5
info=$(xwininfo -id "$wid")
small_w=$(field "Width") small_h=$(field "Height")
(( small_w >= 980 && small_h >= 620 )) || fail "window shrank to ${small_w}x${small_h}, below 980x620"
echo "ok: minimum size held (${small_w}x${small_h})"

# A close request from the window manager (as the close button or Alt+F4 send)
# ends the process cleanly.
kill -0 "$app_pid" 2>/dev/null || fail "tavlo is no longer running"
wmctrl -i -c "$wid"
code=""
for _ in $(seq 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    set +e
    wait "$app_pid"
    code=$?
    set -e
    break
  fi
  sleep 0.1
done
[ -n "$code" ] || fail "tavlo still running 10 s after the window was asked to close"
app_pid=""
[ "$code" = 0 ] || fail "tavlo ended with exit code $code after the close request"
echo "ok: closed gracefully with exit code 0"
