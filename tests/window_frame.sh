#!/usr/bin/env bash
# Window mode under a virtual display and a window manager: the frameless window
# resizes from its edges.
#
# usage: tests/window_frame.sh <tavlo binary>
set -euo pipefail

bin=$(realpath "${1:?usage: window_frame.sh <tavlo binary>}")
if [ -z "${TAVLO_FRAME_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" env TAVLO_FRAME_DISPLAY=1 bash "$0" "$bin"
fi

source "$(dirname "$0")/window_session.sh"

# Dragging an edge resizes the window.
start resize
for drag in "right|60|0" "bottom|0|-40"; do
  IFS='|' read -r name dx dy <<< "$drag"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The window's own corner on the screen (getwindowgeometry may name the window manager's frame).
  X=$(xwininfo -id "$wid" | awk -F: '/Absolute upper-left X/ { print $2 + 0 }')
  Y=$(xwininfo -id "$wid" | awk -F: '/Absolute upper-left Y/ { print $2 + 0 }')
  before_w=$WIDTH before_h=$HEIGHT
  case $name in
    right) px=$((X + WIDTH - 2)) py=$((Y + HEIGHT / 2)) ;;
    bottom) px=$((X + WIDTH / 2)) py=$((Y + HEIGHT - 2)) ;;
  esac
  xdotool mousemove --sync "$px" "$py" mousedown 1
  sleep 0.2
  xdotool mousemove --sync $((px + dx / 2)) $((py + dy / 2))
  sleep 0.1
  xdotool mousemove --sync $((px + dx)) $((py + dy))
  sleep 0.2
  xdotool mouseup 1
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  (( WIDTH == before_w + dx && HEIGHT == before_h + dy )) ||
    fail "dragging the $name edge by $dx,$dy made ${before_w}x${before_h} into ${WIDTH}x${HEIGHT}"
  echo "ok: dragging the $name edge resized ${before_w}x${before_h} to ${WIDTH}x${HEIGHT}"
done
wmctrl -c TAVLO
ended resize
