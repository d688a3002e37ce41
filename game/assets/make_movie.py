#!/usr/bin/env python3
"""Writes the game's movie description and its generated assets (bitmaps, tones) into a folder.

    make_movie.py OUT_DIR STUB_FILE

The description is read by tools/moviewriter; the stub is the game block's 24-byte compiled-block
stub, copied beside the description. The art is the SVG drawings of art/, converted into shapes; the
frames, labels, instance names and symbol classes are the ones the game's scripts use.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(HERE, "art")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "svgshapes"))
import svgshapes  # noqa: E402

OUT, STUB = sys.argv[1], sys.argv[2]
TW = 20  # twips per pixel
O = (480, 220)  # close-up clip origin on the stage

lines = []


def emit(text=""):
    lines.append(text)


# --- Generated assets -----------------------------------------------------------------------------


def write_tone(path, seconds, frequency):
    rate = 22050
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        count = int(rate * seconds)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * frequency * i / rate)))
                               for i in range(count)))


# --- Shapes ---------------------------------------------------------------------------------------

shapes = set()


def rect(name, w, h, color, x0=None, y0=None):
    """A filled rectangle w x h pixels, centred on the origin unless a corner is given."""
    if name in shapes:
        return name
    shapes.add(name)
    x0 = -w / 2 if x0 is None else x0
    y0 = -h / 2 if y0 is None else y0
    emit(f"shape {name}")
    emit(f"  fill solid {color}")
    emit("  use fill0 1")
    emit(f"  move {int(x0 * TW)} {int(y0 * TW)}")
    emit(f"  line {int(w * TW)} 0")
    emit(f"  line 0 {int(h * TW)}")
    emit(f"  line {-int(w * TW)} 0")
    emit(f"  line 0 {-int(h * TW)}")
    emit("end")
    return name


def svg(name, file, origin=(0, 0)):
    """The drawing game/assets/art/FILE as a shape, with the stage pixel `origin` at its (0, 0)."""
    if name in shapes:
        return name
    shapes.add(name)
    try:
        lines.extend(svgshapes.convert(os.path.join(ART, file), name, origin))
    except svgshapes.ConvertError as e:
        sys.exit(f"make_movie.py: {e}")
    return name


# --- Sprites --------------------------------------------------------------------------------------

defined = set()


def place_words(char, depth, x, y, inst=None, scale=1.0):
    named = f' name "{inst}"' if inst else ""
    if scale == 1:
        return f"place {char} {depth} at {int(x * TW)} {int(y * TW)}{named}"
    return f"place {char} {depth} matrix {scale:g} 0 0 {scale:g} {int(x * TW)} {int(y * TW)}{named}"


def sprite(name, frames, layers=(), labels=None):
    """A sprite of `frames` frames. A layer is (character, instance name or None, x, y, first, last[, scale]);
    it is placed on its first frame and removed after its last. Labels map frame numbers to names."""
    labels = labels or {}
    emit(f"sprite {name} frames {frames}")
    for f in range(1, frames + 1):
        for depth, (char, inst, x, y, first, last, *scale) in enumerate(layers, start=1):
            if f == last + 1:
                emit(f"  remove {depth}")
            if f == first:
                emit("  " + place_words(char, depth, x, y, inst, scale[0] if scale else 1))
        if f in labels:
            emit(f"  label {labels[f]}")
        emit("  showframe")
    emit("end")
    defined.add(name)
    return name


def plain(name, art, frames=1):
    """A class-less clip showing one shape on every frame."""
    if name not in defined:
        sprite(name, frames, [(art, None, 0, 0, 1, frames)])
    return name


def framed(name, frames, art_per_frame):
    """A clip showing a different shape on each frame (digit wheels, tiles)."""
    layers = [(art_per_frame(f), None, 0, 0, f, f) for f in range(1, frames + 1)]
    return sprite(name, frames, layers)


def art(file, origin=None):
    """The drawing art/FILE.svg as a shape. Drawings of the whole stage are drawn where they sit
    and need the stage point that becomes the shape's origin; smaller ones are centred on theirs."""
    if origin is None:
        with open(os.path.join(ART, file + ".svg")) as f:
            head = f.read(400)
        w = float(head.split('width="', 1)[1].split('"', 1)[0])
        h = float(head.split('height="', 1)[1].split('"', 1)[0])
        origin = (w / 2, h / 2)
    return svg(f"art_{file}_{int(origin[0])}_{int(origin[1])}".replace("-", "_"), file + ".svg", origin)


def pic(file, origin=None):
    """A class-less one-frame clip of a drawing."""
    shape = art(file, origin)
    return plain("clip_" + shape, shape)


# Classes linked by the SymbolClass tag: character name -> qualified class name.
links = {}


def linked(cls, frames, layers=(), labels=None, art=None, package="Ravelmoor_dok"):
    """`art` is one shape shown on every frame, or [(shape, first, last)], drawn under the layers."""
    if art is None:
        art = rect("clear", 1, 1, "#00000000")
    spans = [(art, 1, frames)] if isinstance(art, str) else art
    name = "sym_" + cls.lstrip("_")
    sprite(name, frames, [(shape, None, 0, 0, first, last) for shape, first, last in spans] + list(layers), labels)
    links[name] = (package + "." + cls) if package else cls
    return name


def emit_header():
    emit("version 25")
    emit("compression zlib")
    emit("stage 800 439")
    emit("rate 24")
    emit("frames 49")
    emit("attributes network script3")
    emit("background #000000")


# --- Assets and shared art ------------------------------------------------------------------------


def render_png(file, out, width, height):
    """An SVG drawing rendered to a PNG bitmap of the given size."""
    try:
        subprocess.run(["rsvg-convert", "--width", str(width), "--height", str(height), "--output", out,
                        os.path.join(ART, file)], check=True, capture_output=True, text=True)
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"make_movie.py: rsvg-convert cannot render {file}: {getattr(e, 'stderr', '') or e}")


def make_assets():
    render_png("Root_Splash.svg", os.path.join(OUT, "splash.png"), 800, 439)
    render_png("Root_LOGO_PIC.svg", os.path.join(OUT, "logo.png"), 128, 128)
    for name, seconds, freq in (("button", 0.1, 880), ("wrong", 0.3, 110), ("chime", 0.2, 1320), ("loop", 2.0, 220)):
        write_tone(os.path.join(OUT, name + ".wav"), seconds, freq)
    shutil.copyfile(STUB, os.path.join(OUT, "game.stub"))
    emit("bitmap splashBits png splash.png")
    emit("bitmap logoBits png logo.png")
    for name, wav in (("Button", "button"), ("Wrong", "wrong"), ("b2", "chime"), ("bgSound", "loop")):
        emit(f"sound snd_{name} wav {wav}.wav")
    emit('font gameDigits version 3 name "GameDigits"')
    emit('  outlines /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "0123456789:"')
    emit("end")


# --- The symbol clips -----------------------------------------------------------------------------

SLOTS = {1: (260, 130), 2: (420, 130), 3: (580, 130), 4: (260, 290), 5: (420, 290), 6: (580, 290)}
# The paper child named n hands over item ITEM_OF_NAME[n]; its sheet shows that item's number.
ITEM_OF_NAME = {1: 1, 2: 2, 3: 3, 4: 4, 5: 5, 6: 7, 7: 6, 8: 8, 9: 9}
# The hiding place of the paper named n: (room view class, slot).
HIDING_VIEWS = {1: ("ravel_263", 2), 2: ("ravel_259", 3), 3: ("ravel_220", 1), 4: ("ravel_242", 1), 5: ("ravel_142", 1),
                6: ("ravel_116", 1), 7: ("ravel_166", 1), 8: ("ravel_168", 4), 9: ("ravel_265", 4)}
HIDING_DY = {4: 10, 5: -4, 9: -10}  # where a view's open place (and its paper) sits below its slot centre


def wheel(cls, face):
    """Frames 1-10 show the digits 0-9; frame 11 shows 0."""
    return linked(cls, 11, [(art(f"{face}-{d % 10}"), None, 0, 0, d + 1, d + 1) for d in range(11)])


def item_pic(n, suffix=""):
    return art(f"item-{n:02d}{suffix}")


def make_symbols():
    # Helper clips: wheels, displays, buttons and the frame-stop clips no page places.
    w246 = wheel("ravel_246", "wheel")
    w269 = wheel("ravel_269", "display")
    b51 = linked("ravel_51", 6, art=[(art("button-up"), 1, 1), (art("button-down"), 2, 5), (art("button-up"), 6, 6)])
    s38 = linked("ravel_38", 2, art=[(art("view-soaplock", SLOTS[2]), 1, 1), (art("view-soaplock-filled", SLOTS[2]), 2, 2)])
    linked("ravel_61", 1, art=art("flames", (70, 62)))
    linked("ravel_58", 12)
    for cls, frames in (("ravel_122", 12), ("ravel_145", 1), ("ravel_155", 11), ("ravel_156", 8), ("ravel_165", 41),
                        ("ravel_205", 10), ("ravel_37", 2), ("ravel_40", 2), ("ravel_41", 2), ("ravel_42", 2),
                        ("ravel_43", 2), ("ravel_44", 2), ("ravel_39", 1), ("ravel_59", 1), ("ravel_77", 1),
                        ("ravel_78", 1), ("ravel_96", 1), ("ravel_319", 1)):
        linked(cls, frames)
    for k in range(224, 241):
        linked(f"ravel_{k}", 1)

    # Item clips: md11 the film, md16 the remote, the others plain pictures.
    md = {}
    battery_in = plain("bat_b", art("item-16-battery"))
    for n in range(1, 25):
        if n == 11:
            md[n] = linked("ravel_36", 2, art=[(item_pic(11), 1, 1), (item_pic(11, "-developed"), 2, 2)])
        elif n == 16:
            md[n] = linked("ravel_82", 3, [(battery_in, "b1", -4, 7, 2, 2), (battery_in, "b2", 4, 7, 2, 2)],
                           art=[(item_pic(16), 1, 1), (item_pic(16, "-open"), 2, 2), (item_pic(16, "-lit"), 3, 3)])
        else:
            md[n] = plain(f"md_{n}", item_pic(n))

    # Interface clips.
    black = [rect(f"black_{a}", 800, 439, "#000000%02x" % a, 0, 0) for a in (255, 171, 84)]
    linked("ravel_206", 5, [(black[i], None, 0, 0, i + 2, i + 2) for i in range(3)])
    linked("ravel_139", 2, art=[(art("icon-pause"), 1, 1), (art("icon-play"), 2, 2)])
    linked("mossgable_100", 2, art=[(art("icon-sound-on"), 1, 1), (art("icon-sound-off"), 2, 2)])
    linked("mossgable_28", 1, art=art("button-more"))
    linked("mossgable_113", 1, art=art("button-more"))
    resume = art("button-resume")
    emit("button resumeButton version 2")
    emit("  state up,over,down,hit " + resume + " 1")
    emit("end")
    linked("_2015halloween_114", 1, [("resumeButton", "pause_btn", 0, 0, 1, 1)])
    panel = art("break-panel")
    adv = linked("Symbol69copy3_11", 122, [(art(f"break-count-{5 - i}"), None, 0, 20, 1 + 24 * i, min(122, 24 * (i + 1)) if i < 4 else 122)
                                           for i in range(5)], art=panel)
    ad2 = linked("Symbol1copy53_12", 64, [(art(f"break-count-{3 - i}"), None, 0, 20, 1 + 22 * i, min(64, 22 * (i + 1)))
                                          for i in range(3)], art=panel)
    linked("Symbol70copy2_10", 5, [(adv, None, 0, 0, 2, 2), (ad2, None, 0, 0, 4, 4)], labels={1: "ends", 2: "adv"})
    door = (690, 220)
    linked("ravel_217", 35, art=[(art("exit-door", door), 1, 1), (art("exit-door-ajar", door), 2, 10), (art("exit-light", door), 11, 35)])

    # Inventory strip, item panel, floating picture.
    nn = plain("anchor", rect("clear", 1, 1, "#00000000"))
    content_layers = [(md[n], f"md{n}", -500, 74.2, 1, 1) for n in range(1, 25)]
    content_layers += [(nn, f"nn{p}", 40 + 44 * (p % 3), 74.2 + 44 * (p // 3), 1, 1) for p in range(24)]
    content = sprite("strip_content", 1, content_layers)
    linked("ravel_65", 1, [(content, "content", 0, 0, 1, 1),
                           (plain("strip_mask", rect("mask_art", 152, 403, "#ffffffff", 0, 0)), "contentMask", 0, 0, 1, 1),
                           (plain("strip_track", rect("track_art", 6, 403, "#2a1a10ff", 0, 0)), "track", 152, 0, 1, 1),
                           (plain("strip_slider", rect("slider_art", 6, 60, "#c9a24aff", 0, 0)), "slider", 152, 0, 1, 1)],
           art=art("strip-panel", (0, 0)))
    linked("ravel_112", 24, [(md[n], f"md{n}", 0, 0, n, n) for n in range(1, 25) if n != 22]
           + [(item_pic(22), None, 0, 0, 22, 22)])
    battery = plain("remote_battery", art("remote-battery"))
    remote = linked("ravel_106", 4, [(pic("remote-cover"), "remote1", 0, 20, 1, 1),
                                     (pic("remote-compartment"), "hit", 0, 40, 2, 2),
                                     (battery, "b1", -20, 46, 2, 2), (battery, "b2", 20, 46, 2, 2),
                                     (pic("remote-power"), "rr", 0, -60, 3, 3),
                                     (pic("remote-working"), "remote2", 0, 0, 4, 4)],
                    art=[(art("remote-back"), 1, 2), (art("remote-front"), 3, 3)])
    camera = linked("ravel_109", 20, [(pic("camera"), "cam", 0, 0, 1, 1)], labels={20: "a3"},
                    art=[(art("photo-dark"), 2, 10), (art("photo-fading"), 11, 19), (art("photo-3142"), 20, 20)])
    linked("ravel_102", 3, [(pic("icon-close"), "btn", 160, -120, 1, 3), (remote, "door", 0, 0, 2, 2), (camera, None, 0, 0, 3, 3)],
           art=art("item-card"))

    # Paper close-ups and containers.
    for cls, n in zip(range(278, 287), (1, 2, 3, 4, 5, 7, 6, 8, 9)):
        sheet = pic(f"sheet-{ITEM_OF_NAME[n]}")
        linked(f"ravel_{cls}", 10, [(pic(f"hiding-{n}-closed", O), f"paper_{n}", 0, 0, 1, 1), (sheet, f"paper{n}", 0, 0, 10, 10)],
               labels={10: "a3"}, art=[(art(f"hiding-{n}-ajar", O), 2, 5), (art(f"hiding-{n}-open", O), 6, 10)])
    cell = lambda k: (-110 + 110 * ((k - 1) % 3), -110 + 110 * ((k - 1) // 3))
    board = [(pic(f"board-paper-{k}"), f"d{k}", *cell(k), 1, 9) for k in range(1, 10)]
    board += [(pic(f"board-slot-{k}"), f"s{k}", *cell(k), 1, 9) for k in range(1, 10)]
    linked("ravel_287", 10, board, labels={10: "a3"}, art=[(art("board", O), 1, 9), (art("board-solved", O), 10, 10)])

    # Pads of the hidden object, the dolls and the first battery: the lock, its lamp once solved, the open box.
    def wheels(count, first, last, y=0, spacing=56, symbol=w246):
        return [(symbol, f"d{k}", spacing * (k - (count + 1) / 2), y, first, last) for k in range(1, count + 1)]

    lamp = art("pad-lamp", (480, 290))

    def pad(face, solved, opened, frames, lamp_at=(0, 70)):
        return [(art(f"pad-{face}", O), 1, opened - 1), (art(f"pad-{face}-open", O), opened, frames)]

    def lit(first, last, at=(0, 70)):
        return [(lamp, None, at[0], at[1], first, last)]

    linked("ravel_298", 13, wheels(4, 1, 12) + lit(2, 12) + [(pic("item-10"), "secrer", 0, 120, 13, 13, 1.5)],
           labels={2: "a2", 13: "a3"}, art=pad("toychest", 2, 13, 13))
    dolls = [(pic(f"doll-{k}"), f"doll{k}", -150 + 100 * (k - 1), 120, 13, 13) for k in range(1, 5)]
    linked("ravel_302", 13, wheels(4, 1, 12) + lit(2, 12) + dolls, labels={2: "a2", 13: "a3"}, art=pad("dollbox", 2, 13, 13))
    linked("ravel_304", 13, wheels(5, 1, 12) + lit(2, 12) + [(pic("item-17"), "battery1", 0, 120, 13, 13, 1.5)],
           labels={2: "a2", 13: "a3"}, art=pad("safe", 2, 13, 13))

    # The four-cover lock and the covers.
    cover_frames = lambda k: [(art(f"cover-{k}"), 1, 1), (art("cover-swing-1"), 2, 4), (art("cover-swing-2"), 5, 8), (art("cover-open"), 9, 10)]
    covers = [linked(cls, 10, labels={10: "a3"}, art=cover_frames(k + 1))
              for k, cls in enumerate(("ravel_121", "ravel_124", "ravel_125", "ravel_126"))]
    wire = pic("item-19")
    linked("ravel_307", 14, [(covers[k], f"r{k + 1}", -90 + 60 * k, 0, 1, 1) for k in range(4)] + wheels(4, 2, 13) + lit(3, 13)
           + [(wire, "wire", 0, 120, 14, 14, 1.5)], labels={3: "a2", 14: "a3"}, art=pad("coverlock", 3, 14, 14))
    linked("ravel_119", 14, [(covers[k], f"r{k + 1}", -36 + 24 * k, 0, 1, 1, 0.35) for k in range(4)] + [(wire, "wire", 0, 0, 14, 14, 0.8)],
           labels={14: "a3"}, art=[(art("view-coverplate", SLOTS[3]), 1, 13), (art("view-coverplate-open", SLOTS[3]), 14, 14)])

    # The wheel, button and nine-wheel pads.
    linked("ravel_308", 15, [(w269, f"s{k}", 56 * (k - 4.5), -50, 1, 1) for k in range(1, 9)]
           + [(b51, f"d{k}", 56 * (k - 4.5), 50, 1, 1) for k in range(1, 9)] + lit(2, 14, (0, -104))
           + [(pic("item-20"), "spaner", 0, 140, 15, 15, 1.5)], labels={2: "a2", 15: "a3"}, art=pad("buttonbox", 2, 15, 15))
    linked("ravel_310", 16, wheels(7, 1, 1) + lit(2, 15) + [(pic("item-22"), "soap", 0, 120, 16, 16, 1.5)],
           labels={2: "a2", 16: "a3"}, art=pad("wheelbox7", 2, 16, 16))
    sope = (480, 200)
    key = linked("ravel_202", 2, [(plain("drop_80", rect("drop_80_art", 80, 80, "#ffffff00")), "hit", 0, 0, 1, 2),
                                  (pic("item-23"), "key", 0, -95, 2, 2, 1.5)],
                 art=[(art("soaplock-big", (80, 150)), 1, 1), (art("soaplock-big-open", (80, 150)), 2, 2)])
    loose = [(pic(f"loose-{k}"), f"m{k}", 56 * (k - 4.5), 140, 15, 15) for k in range(1, 9)]
    linked("ravel_313", 15, wheels(9, 1, 12, y=-60, spacing=50) + lit(2, 12) + loose + [(key, "sope", sope[0] - O[0], sope[1] - O[1], 15, 15)],
           labels={2: "a2", 13: "a3", 15: "a5"},
           art=[(art("pad-cupboard", O), 1, 12), (art("pad-cupboard-open", O), 13, 14), (art("pad-cupboard-drop", O), 15, 15)])

    # Puzzles: the picture swap's tiles are cut from one picture; the colour swap's tiles are light or dark.
    tile16 = framed("tile16", 16, lambda f: art(f"swap-tile-{f}"))
    home = lambda k: (-120 + 80 * ((k - 1) % 4), -120 + 80 * ((k - 1) // 4))
    linked("ravel_222", 12, [(tile16, f"m{k}", *home(k), 1, 1) for k in range(1, 17)]
           + [(pic(f"swap-tile-{k}"), f"s{k}", *home(k), 1, 1) for k in range(1, 17)], labels={12: "a3"},
           art=[(art("swap-frame", O), 1, 1), (art("swap-solved", O), 2, 12)])
    tile2 = framed("tile2", 2, lambda f: art("tile-light" if f == 1 else "tile-dark"))
    tiles = [(tile2, f"m{k}", (250 if k <= 16 else 572) + 46 * ((k - 1) % 4) - O[0],
              150 + 46 * (((k - 1) % 16) // 4) - O[1], 1, 1) for k in range(1, 33)]
    linked("ravel_305", 12, tiles + [(pic("item-18"), "battery2", 0, 160, 12, 12, 1.5)], labels={12: "a3"},
           art=[(art("colours-board", O), 1, 11), (art("colours-open", O), 12, 12)])

    # Close-ups with parts of their own.
    linked("ravel_303", 15, [(pic(f"shelf-place-{k}"), f"h{k}", -150 + 100 * (k - 1), -20, 1, 1) for k in range(1, 5)]
           + [(pic(f"doll-{k}"), f"d{k}", -150 + 100 * (k - 1), -20, 1, 1) for k in range(1, 5)]
           + [(pic("item-16"), "remote", 0, 130, 15, 15, 1.5)], labels={15: "a3"},
           art=[(art("shelf", O), 1, 14), (art("shelf-solved", O), 15, 15)])
    slot_hit = linked("ravel_300", 29, art=[(art("slot-hole"), 1, 1), (art("slot-sinking"), 2, 28), (art("slot-opened"), 29, 29)])
    slot = (360, 220)
    linked("ravel_299", 2, [(slot_hit, "hit", 0, 0, 1, 1), (art("slot-opened"), None, 0, 0, 2, 2)], art=art("slot-panel", slot))
    pillow = pic("pillow-big")
    linked("ravel_301", 2, [(pic("item-11"), "flim", 0, 0, 2, 2, 1.5), (pillow, "pillow", 0, 0, 1, 1), (pillow, "pillow", 0, -80, 2, 2)])
    linked("ravel_276", 76, [(pic("item-21"), "lens", 0, 0, 76, 76, 2.5)], labels={76: "a3"},
           art=[(art("lenscover", O), 1, 20), (art("lenscover-loose", O), 21, 45), (art("lenscover-off", O), 46, 76)])
    linked("ravel_306", 82, [(plain("tv_hit", rect("screen", 200, 140, "#ffffff00")), "hit", 0, -20, 1, 82)], labels={82: "a3"},
           art=[(art("tv-big", O), 1, 1), (art("tv-static", O), 2, 81), (art("tv-on", O), 82, 82)])
    linked("ravel_144", 150, [(plain("socket_hit", rect("socket_art", 70, 70, "#ffffff00")), "hit", -100, 60, 1, 150),
                              (pic("switch-lever"), "ss", 100, 0, 5, 150)], labels={5: "a4", 6: "a2", 150: "a3"},
           art=[(art("switchbox-big", O), 1, 1), (art("switchbox-plugged", O), 2, 100), (art("switchbox-lighting", O), 101, 149),
                (art("switchbox-lit", O), 150, 150)])
    linked("ravel_309", 41, art=[(art("reading-page", O), 1, 1), (art("reading-lens", O), 2, 9), (art("reading-magnified", O), 10, 39),
                                 (art("reading-page", O), 40, 41)])

    # Room views under the hot spots, each drawn where its slot sits.
    def view(name, slot):
        return art("view-" + name, SLOTS[slot])

    for n, (cls, slot) in HIDING_VIEWS.items():
        linked(cls, 10, [(pic(f"sheet-mini-{ITEM_OF_NAME[n]}"), f"paper{n}", 0, HIDING_DY.get(n, 0), 10, 10)], labels={10: "a3"},
               art=[(view(f"hiding-{n}", slot), 1, 9), (view(f"hiding-{n}-open", slot), 10, 10)])
    linked("ravel_136", 2, [(pic("item-11"), "flim", -24, -6, 2, 2, 0.8)], labels={2: "a3"},
           art=[(view("pillow", 4), 1, 1), (view("pillow-moved", 4), 2, 2)])
    linked("ravel_133", 29, art=view("slot", 4))
    linked("ravel_132", 2, [("sym_ravel_133", "hit", 0, 0, 1, 1)], art=[(view("slot-open", 4), 2, 2)])
    linked("ravel_137", 12, [(pic("item-18"), "battery2", 0, 0, 12, 12, 0.8)], labels={12: "a3"},
           art=[(view("swapbox", 2), 1, 11), (view("swapbox-open", 2), 12, 12)])
    linked("ravel_154", 16, [(pic("item-22"), "soap", 0, -4, 16, 16, 0.8)], labels={16: "a3"},
           art=[(view("wheelbox7", 6), 1, 15), (view("wheelbox7-open", 6), 16, 16)])
    linked("ravel_204", 15, [(pic("item-20"), "spaner", 0, -4, 15, 15, 0.8)], labels={15: "a3"},
           art=[(view("buttonbox", 5), 1, 14), (view("buttonbox-open", 5), 15, 15)])
    linked("ravel_182", 15, [(s38, "sope", 0, 0, 15, 15)], labels={13: "a3", 15: "a5"},
           art=[(view("cupboard", 2), 1, 12), (view("cupboard-open", 2), 13, 15)])
    linked("ravel_170", 82, labels={82: "a3"}, art=[(view("tv", 3), 1, 81), (view("tv-on", 3), 82, 82)])
    linked("ravel_244", 13, [(pic("item-10"), "secrer", 0, 0, 13, 13, 0.8)], labels={13: "a3"},
           art=[(view("toychest", 5), 1, 12), (view("toychest-open", 5), 13, 13)])
    linked("ravel_252", 15, [(pic(f"doll-mini-{k}"), f"d{k}", -45 + 30 * (k - 1), 12, 1, 1) for k in range(1, 5)]
           + [(pic("item-16"), "remote", 0, 0, 15, 15, 0.8)], labels={15: "a3"},
           art=[(view("dollshelf", 4), 1, 14), (view("dollshelf-full", 4), 15, 15)])
    linked("ravel_267", 13, [(pic("item-17"), "battery1", 0, -4, 13, 13, 0.8)], labels={13: "a3"},
           art=[(view("safe", 5), 1, 12), (view("safe-open", 5), 13, 13)])
    paper2 = lambda k: sprite(f"board_paper_{k}", 2, [(art(f"board-mini-{k}"), None, 0, 0, 1, 1)])
    linked("ravel_35", 9, [(paper2(k), f"d{k}", -30 + 30 * ((k - 1) % 3), -30 + 30 * ((k - 1) // 3), 1, 1) for k in range(1, 10)],
           labels={9: "a3"}, art=[(view("board", 1), 1, 8), (view("board-solved", 1), 9, 9)])
    linked("ravel_46", 13, [(pic(f"doll-mini-{k}"), f"doll{k}", -45 + 30 * (k - 1), 0, 13, 13) for k in range(1, 5)], labels={13: "a3"},
           art=[(view("dollbox", 2), 1, 12), (view("dollbox-open", 2), 13, 13)])


# --- The main timeline ----------------------------------------------------------------------------

LABELS = {1: "loader", 2: "instrcutionpage", 3: "playpage", 4: "main", 49: "finalpages", 48: "f44"}
LABELS.update({4 + k: f"f{k}" for k in range(1, 44)})
ROOM_OF_FRAME = {4: "main", 5: "f1", 6: "f2", 7: "f3", 8: "f4", 9: "f5", 10: "f6"}

# Room frame: [(hot spot, slot, room views under it)]
ROOMS = {
    4: [("mv1", 1, ["ravel_35"]), ("mv2", 2, ["ravel_46"]), ("mv3", 3, []), ("mv4", 4, [])],
    5: [("mv5", 1, ["ravel_116"]), ("mv6", 2, ["ravel_137"]), ("mv7", 3, ["ravel_119"]), ("mv8", 4, ["ravel_136", "ravel_132"]),
        ("mv9", 5, [])],
    6: [("mv10", 1, ["ravel_142"]), ("mv11", 2, []), ("mv12", 3, []), ("mv13", 4, []), ("mv14", 5, []), ("mv15", 6, ["ravel_154"])],
    7: [("mv16", 1, ["ravel_166"]), ("mv17", 2, ["ravel_182"]), ("mv18", 3, ["ravel_170"]), ("mv19", 4, ["ravel_168"]),
        ("mv20", 5, ["ravel_204"])],
    8: [("mv21", 1, ["ravel_220"]), ("mv22", 2, [])],
    9: [("mv24", 1, ["ravel_242"]), ("fan1", 2, []), ("mv25", 3, ["ravel_259"]), ("mv26", 4, ["ravel_252"]), ("mv27", 5, ["ravel_244"]),
        ("flower2", 6, [])],
    10: [("mv28", 1, []), ("mv29", 2, ["ravel_263"]), ("mv30", 3, []), ("mv31", 4, ["ravel_265"]), ("mv32", 5, ["ravel_267"]),
         ("mv33", 6, [])],
}

# Close-up frame: [(class, instance name or None, x, y)]
CLOSEUPS = {12: [("ravel_278", None)], 13: [("ravel_279", None)], 14: [("ravel_280", None)], 15: [("ravel_281", None)],
            16: [("ravel_282", None)], 17: [("ravel_283", None)], 18: [("ravel_284", None)], 19: [("ravel_285", None)],
            20: [("ravel_286", None)], 21: [("ravel_287", "door")], 22: [("ravel_298", None)],
            23: [("ravel_299", "door", 360, 220), ("ravel_301", None, 620, 260)], 25: [("ravel_302", None)],
            26: [("ravel_303", "door")], 27: [("ravel_222", None)], 34: [("ravel_61", None, 480, 330)], 35: [("ravel_304", None)],
            36: [("ravel_305", None)], 38: [("ravel_306", "door")], 39: [("ravel_307", None)], 40: [("ravel_144", "door")],
            41: [("ravel_308", None)], 42: [("ravel_276", "door")], 43: [("ravel_309", "door")], 44: [("ravel_310", None)],
            47: [("ravel_313", "door")]}
# The room each close-up looks into (its backdrop), and the art of the close-ups that only show something.
CLOSEUP_ROOM = {12: "f6", 13: "f5", 14: "f4", 15: "f5", 16: "f2", 17: "f3", 18: "f1", 19: "f3", 20: "f6", 21: "main", 22: "f5",
                23: "f1", 25: "main", 26: "f5", 27: "f4", 28: "f5", 29: "f5", 30: "f6", 31: "main", 32: "f2", 33: "f1", 34: "main",
                35: "f6", 36: "f1", 38: "f3", 39: "f1", 40: "f2", 41: "f3", 42: "f6", 43: "f2", 44: "f2", 45: "f6", 46: "f2", 47: "f3"}
CLOSEUP_ART = {15: "closeup-clock4", 28: "closeup-fan", 29: "closeup-flower", 30: "closeup-clock1", 31: "closeup-clock2",
               32: "closeup-clock3", 33: "closeup-tin", 34: "closeup-fireplace", 45: "closeup-phone", 46: "closeup-plaque"}


def make_main_timeline():
    white = plain("white_tween", rect("white_art", 800, 439, "#ffffff99", 0, 0))
    arrows = {d: plain(f"arrow_{d}", art(f"arrow-{d}")) for d in ("up", "down", "left", "right")}
    pause_bg = sprite("pause_bg", 1, [(art("page-pause", (0, 0)), None, 0, 0, 1, 1), ("sym_2015halloween_114", None, 480, 260, 1, 1)])
    emit("edittext timerText bounds 0 2400 0 600 font gameDigits height 400 color #ffffffff layout 2 0 0 0 0 readonly noselect "
         'outlines text "00:00"')
    emit("edittext totalText bounds 0 4000 0 1000 font gameDigits height 800 color #ffff00ff layout 2 0 0 0 0 readonly noselect "
         'outlines text "0"')
    again = art("button-again")
    emit("button againButton version 2")
    emit("  state up,over,down,hit " + again + " 1")
    emit("end")
    persistent = [(10001, white, "WhiteTween", 0, 0), (10002, "sym_ravel_102", "panel", 1500, 230),
                  (10003, "sym_ravel_65", "pannals", 0, 35.8), (10004, arrows["up"], "Up_btn", 480, 28),
                  (10005, arrows["down"], "Down_btn", 480, 410), (10006, arrows["left"], "Left_btn", 200, 405),
                  (10007, arrows["right"], "Right_btn", 760, 405), (10008, "timerText", "timer_txt", 600, 4),
                  (10009, "sym_ravel_112", "called", 1500, 110), (10010, "sym_Symbol70copy2_10", "nMc", 480, 220),
                  (10011, pause_bg, "pauseBg", 0, 0), (10012, "sym_ravel_139", "pause_btn", 772, 22),
                  (10013, "sym_ravel_206", "BlackTween", 0, 0)]
    play, rate, nxt = pic("button-play"), pic("button-rate"), pic("button-next")
    page = lambda file: art(file, (0, 0))
    # The instruction page's RATE sits clear of NEXT, at the bottom left.
    content = {1: [(page("page-loader"), None, 0, 0)],
               2: [(page("page-title"), None, 0, 0), (play, "play_btn", 480, 300), (rate, "rateBtn", 640, 400),
                   ("sym_mossgable_28", "more_btn", 160, 400), ("sym_mossgable_100", "mute_mc", 740, 40),
                   (pic("title-logo", (480, 120)), "logo_mc", 480, 120)],
               3: [(page("page-howto"), None, 0, 0), (nxt, "next_btns", 680, 390), (rate, "rateBtn", 140, 400)]
               + [(pic(f"howto-{k}"), f"imag{k}", 130 + 180 * (k - 1), 200) for k in range(1, 5)],
               49: [(page("page-final"), None, 0, 0), ("againButton", "again_btn", 480, 320), ("totalText", "total_txt", 380, 180),
                    (rate, "rateBtn", 640, 400), ("sym_mossgable_113", "more_btn", 160, 400)]}
    spot = plain("hotspot", rect("spot", 110, 100, "#ffffff00"))
    for f, spots in ROOMS.items():
        items = [(page("room-" + ROOM_OF_FRAME[f]), None, 0, 0)]
        for name, slot, views in spots:
            x, y = SLOTS[slot]
            items += [("sym_" + v, None, x, y) for v in views]
            items.append((spot, name, x, y))
        if f == 4:
            items.append((rate, "rateBtn", 640, 400))
        if f == 8:
            items.append(("sym_ravel_217", "door", 690, 220))
        content[f] = items
    for f in range(11, 49):
        items = [(page("closeup-" + CLOSEUP_ROOM[f] if f in CLOSEUP_ROOM else "closeup-empty"), None, 0, 0)]
        if f in CLOSEUP_ART:
            items.append((page(CLOSEUP_ART[f]), None, 0, 0))
        for entry in CLOSEUPS.get(f, []):
            cls, inst = entry[0], entry[1]
            x, y = (entry[2], entry[3]) if len(entry) > 2 else O
            items.append(("sym_" + cls, inst, x, y))
        content[f] = items

    # Frame 1: every definition above, then the block and the class links.
    emit('abc lazy name "game" file game.stub')
    emit('symbol 0 "Ads"')
    for char, cls in links.items():
        emit(f'symbol {char} "{cls}"')
    emit('symbol splashBits "com.hvx.app.Root_Splash"')
    emit('symbol logoBits "com.hvx.app.Root_LOGO_PIC"')
    for name in ("Button", "Wrong", "b2", "bgSound"):
        emit(f'symbol snd_{name} "{name}"')
    emit('symbol gameDigits "font2"')
    emit('scene 0 "Scene 1"')
    for f in range(1, 50):
        emit(f"scenelabel {f - 1} {LABELS[f]}")
    previous = []
    for f in range(1, 50):
        for depth in previous:
            emit(f"remove {depth}")
        previous = []
        for i, (char, inst, x, y) in enumerate(content.get(f, []), start=1):
            depth = 100 * f + i
            emit(place_words(char, depth, x, y, inst))
            previous.append(depth)
        if f == 4:
            for depth, char, inst, x, y in persistent:
                emit(place_words(char, depth, x, y, inst))
        if f == 49:
            for depth, *_ in persistent:
                emit(f"remove {depth}")
        emit(f"label {LABELS[f]}")
        emit("showframe")


emit_header()
make_assets()
make_symbols()
make_main_timeline()
with open(os.path.join(OUT, "game.movie"), "w") as f:
    f.write("\n".join(lines) + "\n")
