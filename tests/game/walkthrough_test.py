#!/usr/bin/env python3
"""The game played from the splash to the final page by the program itself, headless on the
manual clock.

    walkthrough_test.py RAVELMOOR MOVIE INPUT

The whole path must end on the final page and log the solution path's service calls. It is played
once without drawing and twice drawing a picture at each shot: drawing changes nothing the game
does, so all three runs log the same lines. The run without drawing reports its figures
(`--stats=json`): every one is there, and no collector pause takes more than 4 ms of the thread's
time (more in a sanitized build, as RAVELMOOR_LONGEST_PAUSE_MS says). In the pictures each room shows, at the centre of every
slot that has a hot spot, the object the hot spot opens (no black transition over it), the picture
swap's first tapped tile shows its yellow glow, the final page shows its again button, the timer's
digits show in every room and the score's on the final page, and the two drawn runs write
byte-equal pictures. A third drawn run on the GPU renderer shows the same pictures where no edge
runs (every channel within 3 of the software's, but for a few stray pixels of thin strokes).
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

PROGRAM, MOVIE, INPUT = sys.argv[1:4]

# The drawn art of the game's movie, as the software stage draws it. At the centre of each slot that
# has a hot spot a room shows the object that the hot spot opens: room -> slot -> (object, colour).
SLOTS = {1: (260, 130), 2: (420, 130), 3: (580, 130), 4: (260, 290), 5: (420, 290), 6: (580, 290)}
ROOMS = {
    "main": {1: ("paper board", (184, 144, 90)), 2: ("doll box", (128, 68, 56)), 3: ("clock", (122, 90, 32)),
             4: ("fireplace", (20, 12, 8))},
    "f1": {1: ("wall cabinet", (158, 109, 57)), 2: ("colour-swap box", (201, 162, 74)), 3: ("plate of covers", (176, 144, 71)),
           4: ("pillow", (175, 114, 150)), 5: ("tea tin", (184, 58, 50))},
    "f2": {1: ("book", (124, 37, 37)), 2: ("switch box", (98, 107, 113)), 3: ("reading stand", (242, 234, 212)),
           4: ("plaque's plinth", (106, 102, 96)), 5: ("clock", (223, 216, 199)), 6: ("seven-wheel box", (244, 238, 224))},
    "f3": {1: ("bread bin", (232, 224, 200)), 2: ("cupboard", (232, 224, 200)), 3: ("television", (46, 58, 52)),
           4: ("pot", (53, 57, 62)), 5: ("button box", (63, 95, 127))},
    "f4": {1: ("key cabinet", (180, 158, 109)), 2: ("picture", (174, 101, 131))},
    "f5": {1: ("drawer", (122, 79, 44)), 2: ("fan", (200, 208, 214)), 3: ("music box", (216, 138, 168)),
           4: ("doll shelf", (58, 36, 20)), 5: ("toy chest", (68, 104, 128)), 6: ("flower pot", (200, 104, 58))},
    "f6": {1: ("clock", (122, 90, 32)), 2: ("letter box", (176, 48, 42)), 3: ("telephone", (42, 42, 46)),
           4: ("basket", (184, 138, 74)), 5: ("safe", (244, 238, 224)), 6: ("bolted cover", (114, 122, 128))},
}
FINAL_PAGE = ((520, 370), (13, 11, 18))
AGAIN_BUTTON = ((480, 320), (73, 131, 73))
# The picture swap's first tile tapped: its yellow glow covers the picture's gaps around the tile
# (left, top, right), and the gap beside the tile below it keeps the frame's colour.
GLOW_POINTS = [(321, 100), (360, 61), (398, 100)]
# The fields' boxes (left, top, right, bottom) and their text colours: the timer's white digits in
# each room, the score's yellow ones on the final page.
TIMER_BOX = ((600, 4, 720, 34), (255, 255, 255))
TOTAL_BOX = ((380, 180, 580, 230), (255, 255, 0))
INKED = 40
UNLIT_GAP = ((321, 180), (0x30, 0x50, 0x70))
TOLERANCE = 4
# 4 ms; the build's test sets what its code takes for the same work.
LONGEST_PAUSE_MS = float(os.environ.get("RAVELMOOR_LONGEST_PAUSE_MS", "4"))
SUMMARY = ("count", "p50_ms", "p99_ms", "max_ms")
PAUSE_KINDS = ("start", "increment", "final", "sweep", "reap", "full")

failures = []


def fail(text):
    failures.append(text)


def read_png(path):
    """8-bit RGB or RGBA, not interlaced: rows of (r, g, b) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, path
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def near(actual, expected):
    return all(abs(a - e) <= TOLERANCE for a, e in zip(actual, expected))


def expect_stats(output):
    """The figures' JSON line, the run's last line of output."""
    lines = output.splitlines()
    try:
        stats = json.loads(lines[-1])
    except (IndexError, ValueError):
        fail(f"the run's last line is no JSON figures: {lines[-1:]}")
        return
    summaries = {"frames": stats.get("frames", {}), "pauses": stats.get("pauses", {})}
    summaries.update({kind: stats.get("pauses", {}).get("by_kind", {}).get(kind, {}) for kind in PAUSE_KINDS})
    for name, summary in summaries.items():
        missing = [key for key in SUMMARY if not isinstance(summary.get(key), (int, float))]
        if missing:
            fail(f"the figures of {name} lack {missing}: {lines[-1]}")
    for key in ("peak_heap_bytes", "peak_process_bytes"):
        if not isinstance(stats.get(key), int) or stats[key] <= 0:
            fail(f"the figures give no {key}: {lines[-1]}")
    if summaries["frames"].get("count", 0) <= 0 or summaries["pauses"].get("count", 0) <= 0:
        fail(f"the figures count no frames or no pauses: {lines[-1]}")
    longest = summaries["pauses"].get("max_ms", 0)
    if longest > LONGEST_PAUSE_MS:
        kinds = {kind: summaries[kind].get("max_ms") for kind in PAUSE_KINDS}
        fail(f"a collector pause took {longest} ms, over {LONGEST_PAUSE_MS} ms (longest by kind: {kinds})")


def start(folder, script, drawn, render=None):
    """Starts one play of the path; the four plays run side by side."""
    log = os.path.join(folder, "services.log")
    command = [PROGRAM, "run", "--headless", "--movie", MOVIE, "--input", script, "--frames", "100000", "--service-log", log]
    # Shots go to the frame folder; without one the run draws nothing.
    if drawn:
        command += ["--png", folder, "--every", "1000000"]
    else:
        command += ["--stats=json"]
    if render:
        command += ["--render", render]
    # The run without drawing prints its figures.
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL if drawn else subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env=dict(os.environ, RAVELMOOR_MODE="headless"))
    return process, log


def finish(play):
    process, log = play
    output, errors = process.communicate()
    if process.returncode != 0:
        fail(f"the run ended with {process.returncode}: {errors[-2000:]}")
        return []
    if output is not None:
        expect_stats(output)
    with open(log) as f:
        return f.read().splitlines()


def undrawn_script(folder):
    """The whole path without its shots."""
    with open(INPUT) as f:
        events = [line for line in f.read().splitlines() if line and not line.startswith("#")]
    whole = os.path.join(folder, "whole.input")
    with open(whole, "w") as f:
        f.write("\n".join(line for line in events if line.split()[1] != "shot") + "\n")
    return whole


def expect_path_calls(lines):
    wanted = ("AdIosUtil.showInterstitialAd", "ShareUtil.share_only", "ShareUtil.tryPromotion_gameing",
              "GameFlurry.logFinishGame")
    calls = [line.split("(")[0] for line in lines if line.startswith(wanted)]
    interstitial = "AdIosUtil.showInterstitialAd"
    # The play button; the picture swap; items 17, 10, 18, 16, 19, 20; the lens; item 22; the soap
    # drop; the final page.
    expected = [interstitial] * 8 + ["ShareUtil.share_only", interstitial, "ShareUtil.tryPromotion_gameing"]
    if calls[:len(expected)] != expected:
        fail("the service calls along the path are\n  " + "\n  ".join(calls))
    final = sorted(calls[len(expected):])
    if final != sorted([interstitial, "ShareUtil.tryPromotion_gameing", "GameFlurry.logFinishGame"]):
        fail("the final page's service calls are " + ", ".join(calls[len(expected):]))
    scores = [line for line in lines if line.startswith("GameFlurry.logFinishGame(")]
    if len(scores) == 1:
        score = int(scores[0][len("GameFlurry.logFinishGame("):-1])
        if score <= 0 or score % 7:
            fail(f"the final score {score} is not seven points a counted second")


def expect_pictures(folder):
    for room, slots in ROOMS.items():
        picture = read_png(os.path.join(folder, f"room-{room}.png"))
        for slot, (what, expected) in slots.items():
            x, y = SLOTS[slot]
            if not near(picture[y][x], expected):
                fail(f"room {room} slot {slot} at ({x}, {y}) shows {picture[y][x]}, not the {what} {expected}")
    picture = read_png(os.path.join(folder, "final.png"))
    for (x, y), expected in (AGAIN_BUTTON, FINAL_PAGE):
        if not near(picture[y][x], expected):
            fail(f"the final page at ({x}, {y}) shows {picture[y][x]}, not {expected}")


def inked(picture, box, colour):
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom) for x in range(left, right) if near(picture[y][x], colour))


def expect_fields(folder):
    for room in ROOMS:
        count = inked(read_png(os.path.join(folder, f"room-{room}.png")), *TIMER_BOX)
        if count < INKED:
            fail(f"room {room} shows {count} pixels of the timer's digits")
    count = inked(read_png(os.path.join(folder, "final.png")), *TOTAL_BOX)
    if count < INKED:
        fail(f"the final page shows {count} pixels of the score's digits")


def expect_glow(folder):
    picture = read_png(os.path.join(folder, "glow.png"))
    for x, y in GLOW_POINTS:
        r, g, b = picture[y][x][:3]
        if r < 200 or g < 200 or b > 60:
            fail(f"the highlighted tile's glow at ({x}, {y}) shows {picture[y][x]}, not yellow")
    (x, y), colour = UNLIT_GAP
    if not near(picture[y][x][:3], colour):
        fail(f"the gap at ({x}, {y}) beside a plain tile shows {picture[y][x]}, not {colour}")


# The GPU's gradient ramps and blends round up to 3 apart from the software's, and it places a few
# pixels of thin strokes one pixel over: where no edge runs, every channel within GPU_TOLERANCE but
# for at most GPU_STRAY of the pixels compared.
GPU_TOLERANCE = 3
GPU_STRAY = 0.005


def expect_same_interiors(reference_folder, folder, names):
    """Where a software picture's 3 x 3 neighbourhood is one colour (within 2), the other shows it too."""
    for name in names:
        expected = read_png(os.path.join(reference_folder, name))
        drawn = read_png(os.path.join(folder, name))
        compared, wrong = 0, []
        for y in range(1, len(expected) - 1):
            row = expected[y]
            for x in range(1, len(row) - 1):
                colour = row[x]
                if any(abs(a - b) > 2 for dy in (-1, 0, 1) for dx in (-1, 0, 1) for a, b in zip(expected[y + dy][x + dx], colour)):
                    continue
                compared += 1
                if any(abs(a - b) > GPU_TOLERANCE for a, b in zip(drawn[y][x], colour)):
                    wrong.append((x, y))
        if len(wrong) > GPU_STRAY * compared:
            x, y = wrong[0]
            fail(f"the GPU's {name} differs at {len(wrong)} of {compared} pixels, first at ({x}, {y}): "
                 f"{drawn[y][x]} instead of {expected[y][x]}")


def main():
    with tempfile.TemporaryDirectory() as scratch:
        folders = [os.path.join(scratch, name) for name in ("whole", "drawn1", "drawn2", "gpu")]
        for folder in folders:
            os.mkdir(folder)
        plays = [start(folders[0], undrawn_script(scratch), False), start(folders[1], INPUT, True),
                 start(folders[2], INPUT, True), start(folders[3], INPUT, True, "gpu")]
        logs = [finish(play) for play in plays]
        log = logs[0]
        if not failures:
            expect_path_calls(log)
            for folder, drawn_log in zip(folders[1:3], logs[1:3]):
                if drawn_log != log and not failures:
                    fail(f"the run in {os.path.basename(folder)} logs other service calls than the run without drawing")
        if not failures:
            expect_pictures(folders[1])
            expect_glow(folders[1])
            expect_fields(folders[1])
            # The periodic frames ("frame-N.png") are no shots.
            shots = sorted(name for name in os.listdir(folders[1]) if name.endswith(".png") and not name.startswith("frame-"))
            expected = sorted([f"room-{room}.png" for room in ROOMS] + ["final.png", "glow.png"])
            if shots != expected:
                fail(f"the drawn run wrote the pictures {shots}")
            for name in shots:
                with open(os.path.join(folders[1], name), "rb") as a, open(os.path.join(folders[2], name), "rb") as b:
                    if a.read() != b.read():
                        fail(f"{name} differs between two runs")
            if logs[3] != log and not failures:
                fail("the run on the GPU renderer logs other service calls than the run without drawing")
            if not failures:
                expect_same_interiors(folders[1], folders[3], shots)
    for text in failures:
        print("FAIL:", text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
