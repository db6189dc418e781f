#!/usr/bin/env bash
# Makes the README's picture of the program again: starts the built program under a private
# Xvfb with openbox, on docs/screenshot.csd with Csound's null audio module, runs it, and
# grabs the window into docs/screenshot.png.
# Usage: scripts/make-screenshot.sh [build folder, default build] [output, default docs/screenshot.png]
# Needs (tools for making the picture, not dependencies of the program): Xvfb, openbox,
# xdotool and ImageMagick (Debian: xvfb openbox xdotool imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
output=${2:-docs/screenshot.png}
program=$build/tonelith
[ -x "$program" ] || { echo "no program at $program: build it first (./run.sh or scripts/build.sh build)" >&2; exit 1; }
program=$(realpath "$program") # started from the picture's own folder
for tool in Xvfb openbox xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt install xvfb openbox xdotool imagemagick)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A free display number, and a home of the picture's own: null audio, nothing restored.
display=
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
export DISPLAY=:$display HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TMPDIR=$work
export XDG_DATA_HOME=$work/home/.local/share QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
mkdir -p "$XDG_CONFIG_HOME/tonelith"
printf '[Options]\nRun\\rtAudioModule=null\n' >"$XDG_CONFIG_HOME/tonelith/tonelith.conf"
cp docs/screenshot.csd "$work/fm-pad.csd"

Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

(cd "$work" && exec "$program" fm-pad.csd) >"$work/out.txt" 2>&1 &
pids+=($!)
window=
for _ in $(seq 1 150); do
    window=$(xdotool search --onlyvisible --name 'Tonelith' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "the program showed no window:" >&2; cat "$work/out.txt" >&2; exit 1; }
sleep 2
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool windowmove "$window" 0 0 windowsize "$window" 1280 800 >/dev/null 2>&1 || true
sleep 1
# Run (Ctrl+R): the panel comes forward and plays, the console fills, the scope draws.
xdotool key --window "$window" ctrl+r
sleep 4
import -window root "$work/shot.png"
mkdir -p "$(dirname "$output")"
# The picture a README shows: the window, in fewer colours, at a readable size.
convert "$work/shot.png" -resize 1280x800 -colors 256 -strip "$output" 2>/dev/null \
    || cp "$work/shot.png" "$output"
echo "wrote $output"
