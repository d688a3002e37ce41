#!/usr/bin/env python3
"""Draws the contact sheet of the game's screens along its solution path.

    make_screens.py RAVELMOOR MOVIE WALKTHROUGH_INPUT OUT.png

The walkthrough is played headless by the program with a picture taken of the splash and of each
screen the first time the path reaches it (the moment its check says the game is there, before
the next tap), down to the final page. ImageMagick's montage lays the pictures out, each under its
frame label, in the order the path reaches them.
"""
import os
import re
import subprocess
import sys
import tempfile

RAVELMOOR, MOVIE, INPUT, OUT = sys.argv[1:5]
SPLASH_MS = 2500
SHOT_MS = 100
THUMBNAIL = "240x132"
COLUMNS = 8


def shot_script(lines):
    """The walkthrough's input without its own pictures, with one of each screen reached. A shot
    draws its step after the step's input, so the input after each new shot waits SHOT_MS longer."""
    splash = "00-splash.png"
    events, shots, seen, delay = [], [splash], set(), 0
    for line in lines:
        timed = re.match(r"(\d+) (\S+)(.*)", line)
        if timed and timed.group(2) == "shot":
            continue
        check = re.match(r"# check (\d+) (?:.* )?current(Label|Frame)=(\S+)", line)
        at = int((timed or check).group(1)) if timed or check else None
        if at is not None and at > SPLASH_MS and splash:
            events.append(f"{SPLASH_MS} shot {splash}")
            splash = None
        screen = check and (check.group(3) if check.group(2) == "Label" else "frame" + check.group(3))
        if check and screen not in seen:
            seen.add(screen)
            name = f"{len(shots):02d}-{screen}.png"
            events.append(f"{at + delay} shot {name}")
            shots.append(name)
            delay += SHOT_MS
        if timed:
            line = f"{int(timed.group(1)) + delay} {timed.group(2)}{timed.group(3)}"
        events.append(line)
    return events, shots


def main():
    with open(INPUT) as f:
        lines = f.read().splitlines()
    events, shots = shot_script(lines)
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "screens.input")
        with open(script, "w") as f:
            f.write("\n".join(events) + "\n")
        done = subprocess.run([RAVELMOOR, "run", "--headless", "--movie", MOVIE, "--input", script, "--png", folder,
                               "--every", "1000000", "--frames", "100000"], capture_output=True, text=True,
                              env=dict(os.environ, RAVELMOOR_MODE="headless"))
        if done.returncode != 0:
            sys.exit(f"make_screens.py: the run ended with {done.returncode}: {done.stderr[-2000:]}")
        pictures = []
        for name in shots:
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                sys.exit(f"make_screens.py: the run took no picture {name}")
            pictures += ["-label", name[3:-4], path]
        subprocess.run(["montage", *pictures, "-tile", f"{COLUMNS}x", "-geometry", f"{THUMBNAIL}+4+4",
                        "-background", "#202020", "-fill", "#e0e0e0", "-pointsize", "12", "-depth", "8", OUT], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
