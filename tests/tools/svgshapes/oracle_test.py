#!/usr/bin/env python3
"""SVG drawings converted into shapes and drawn by the player equal librsvg's rendering of the same
files, and the converter's errors name what it cannot convert.

    oracle_test.py MOVIEWRITER RAVELMOOR FIXTURE_DIR

Each fixture (one feature, or all of them together) is converted, written into a one-frame movie
of its size on white, and drawn by `ravelmoor run --png`; rsvg-convert renders it on white. Two
pictures agree when at most SHARE of their pixels differ by more than CHANNEL in some channel:
edge antialiasing and gradient dithering differ by renderer, a misplaced, misshaped or miscoloured
feature does not fit in that share.
"""
import os
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "svgshapes"))
import svgshapes  # noqa: E402

MOVIEWRITER, RAVELMOOR, FIXTURES = sys.argv[1:4]
CHANNEL = 48
SHARE = 0.02
# Fixture -> the share its pictures may differ by, where it is not SHARE: glyphs are placed at
# their exact advances, which librsvg rounds to whole pixels.
SHARES = {"text.svg": 0.03}

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def draw_ours(svg, folder):
    width, height = Image.open(rsvg(svg, folder)).size
    description = os.path.join(folder, "fixture.movie")
    lines = ["version 25", f"stage {width} {height}", "rate 24", "background #ffffff"]
    lines += svgshapes.convert(svg, "art") + ["place art 1 at 0 0", "showframe"]
    with open(description, "w") as f:
        f.write("\n".join(lines) + "\n")
    movie = os.path.join(folder, "fixture.mov")
    subprocess.run([MOVIEWRITER, description, movie], check=True, capture_output=True)
    script = os.path.join(folder, "input.txt")
    with open(script, "w") as f:
        f.write("100 shot ours.png\n200 quit\n")
    shots = os.path.join(folder, "shots")
    done = subprocess.run([RAVELMOOR, "run", "--headless", "--movie", movie, "--input", script, "--png", shots,
                           "--every", "1000000", "--frames", "100"], capture_output=True, text=True,
                          env=dict(os.environ, RAVELMOOR_MODE="headless"))
    if done.returncode != 0:
        raise RuntimeError(f"ravelmoor ended with {done.returncode}: {done.stderr[-1000:]}")
    return os.path.join(shots, "ours.png")


def rsvg(svg, folder):
    out = os.path.join(folder, "rsvg.png")
    if not os.path.exists(out):
        subprocess.run(["rsvg-convert", "--background-color", "white", "--output", out, svg], check=True)
    return out


def pixels(path):
    return numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.int16)


def compare(name, folder):
    svg = os.path.join(FIXTURES, name)
    ours, theirs = pixels(draw_ours(svg, folder)), pixels(rsvg(svg, folder))
    if ours.shape != theirs.shape:
        fail(f"{name}: {ours.shape} drawn against {theirs.shape}")
        return
    mask = numpy.abs(ours - theirs).max(axis=2) > CHANNEL
    differing = float(mask.mean())
    # A pixel differing with its eight neighbours is inside a differing area, not on an edge.
    solid = mask[1:-1, 1:-1].copy()
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            solid &= mask[dy:dy + mask.shape[0] - 2, dx:dx + mask.shape[1] - 2]
    areas = int(solid.sum())
    allowed = SHARES.get(name, SHARE)
    print(f"{name}: {differing:.2%} of the pixels differ by more than {CHANNEL} (at most {allowed:.1%}), "
          f"{areas} inside a differing area")
    if differing > allowed or areas:
        fail(f"{name}: {differing:.2%} of the pixels differ, {areas} inside a differing area")


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def check_conversion(folder):
    """Where the converter puts the shape's origin, how it keeps painter's order, and what it refuses."""
    square = write(folder, "square.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">'
                   '<rect x="10" y="20" width="30" height="40" fill="#ff0000"/></svg>')
    lines = svgshapes.convert(square, "sq", origin=(10, 20))
    if lines[0] != "shape sq version 4" or "  move 0 0" not in lines or lines[-1] != "end":
        fail(f"the origin is not the shape's (0, 0): {lines}")
    cli = subprocess.run([sys.executable, svgshapes.__file__, square, "sq", "--origin", "10,20"], capture_output=True,
                         text=True)
    if cli.returncode != 0 or cli.stdout.splitlines() != lines:
        fail(f"the command line prints other lines than convert: {cli.returncode} {cli.stderr}")
    # A fill after a stroke starts a new style set, or the stroke would be drawn over it.
    layered = write(folder, "layered.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">'
                    '<rect width="50" height="50" fill="none" stroke="#000"/><rect width="20" height="20" fill="red"/></svg>')
    if "  newstyles" not in svgshapes.convert(layered, "l"):
        fail("a fill drawn after a stroke shares the stroke's style set")
    refused = {
        "filter": '<rect width="5" height="5" filter="url(#f)"/>',
        "image": '<image href="a.png" width="5" height="5"/>',
        "colour": '<rect width="5" height="5" fill="bluish"/>',
        "opacity": '<rect width="5" height="5" opacity="half"/>',
        "dashes": '<path d="M0 0 H5" stroke="red" stroke-dasharray="1 1"/>',
        "reference": '<rect width="5" height="5" fill="url(#nowhere)"/>',
        "font": '<text font-family="No Such Family">a</text>',
        "stops": '<linearGradient id="g">' + '<stop offset="0"/>' * 16 + '</linearGradient><rect width="5" height="5" fill="url(#g)"/>',
    }
    for what, body in refused.items():
        path = write(folder, what + ".svg", f'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">{body}</svg>')
        try:
            svgshapes.convert(path, "x")
            fail(f"{what}: converted without an error")
        except svgshapes.ConvertError as e:
            if path not in str(e):
                fail(f"{what}: the error does not name the file: {e}")


def main():
    names = sorted(n for n in os.listdir(FIXTURES) if n.endswith(".svg"))
    passed = failed = 0
    for name in names + [None]:
        before = len(failures)
        with tempfile.TemporaryDirectory() as folder:
            try:
                compare(name, folder) if name else check_conversion(folder)
            except (RuntimeError, subprocess.CalledProcessError, svgshapes.ConvertError) as e:
                fail(f"{name}: {e}")
        passed, failed = (passed + 1, failed) if len(failures) == before else (passed, failed + 1)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
