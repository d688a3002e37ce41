#!/usr/bin/env bash
# The window shows exactly the headless frames: one input script played headless and then
# windowed at zoom 1 under a virtual X server; each `shot` of the windowed run is the window read
# back from the X server, and must equal the headless shot pixel for pixel. The windowed run's
# --audio file is written as a headless run's is. Each movie is played so.
#   window_test.sh PROGRAM MOVIE...
set -euo pipefail
program=$1
shift
work=$(mktemp -d /tmp/ravelmoor-window-XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '%s\n' '100 shot first.png' '200 down 1 100 75' '250 up 1 100 75' '400 shot later.png' >"$work/script"
for movie in "$@"; do
  name=$(basename "$movie")
  rm -rf "$work/headless" "$work/window" "$work/window.wav"
  mkdir -p "$work/headless" "$work/window"
  RAVELMOOR_MODE=headless "$program" run --headless --movie "$movie" --frames 30 --input "$work/script" --png "$work/headless" >/dev/null
  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 640x480x24" \
    "$program" run --window --zoom 1 --movie "$movie" --frames 30 --input "$work/script" --png "$work/window" --audio "$work/window.wav" >/dev/null
  if [ "$(head -c 4 "$work/window.wav" 2>/dev/null)" != RIFF ]; then
    echo "the windowed run of $name wrote no WAV file for --audio" >&2
    exit 1
  fi
  for shot in first.png later.png; do
    convert "$work/headless/$shot" -depth 8 rgb:"$work/headless.rgb"
    convert "$work/window/$shot" -depth 8 rgb:"$work/window.rgb"
    if ! cmp -s "$work/headless.rgb" "$work/window.rgb"; then
      echo "the window's $shot of $name differs from the headless one" >&2
      exit 1
    fi
  done
done
echo "window frames equal the headless ones"
