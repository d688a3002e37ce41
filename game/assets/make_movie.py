#!/usr/bin/env python3
"""Writes the game's movie description and its generated assets (bitmaps, tones) into a folder.

    make_movie.py OUT_DIR STUB_FILE

The description is read by tools/moviewriter; the stub is the game block's 24-byte compiled-block
stub, copied beside the description. The art is simple vector shapes and seven-segment digits; the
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


# Seven segments a..g of a digit cell 0..10 x 0..18 units.
SEGMENTS = {"a": (1, 0, 8, 2), "b": (8, 1, 2, 8), "c": (8, 9, 2, 8), "d": (1, 16, 8, 2), "e": (0, 9, 2, 8),
            "f": (0, 1, 2, 8), "g": (1, 8, 8, 2)}
DIGITS = {"0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg", "5": "acdfg", "6": "acdefg", "7": "abc",
          "8": "abcdefg", "9": "abcdfg"}


def digits(name, text, scale, color):
    """A row of seven-segment digits, centred on the origin; a blank leaves a gap."""
    if name in shapes:
        return name
    shapes.add(name)
    cell = 13 * scale
    left = -cell * len(text) / 2
    emit(f"shape {name}")
    emit(f"  fill solid {color}")
    emit("  use fill0 1")
    for i, ch in enumerate(text):
        for seg in DIGITS.get(ch, ""):
            x, y, w, h = SEGMENTS[seg]
            px, py = left + i * cell + x * scale, -9 * scale + y * scale
            emit(f"  move {int(px * TW)} {int(py * TW)}")
            emit(f"  line {int(w * scale * TW)} 0")
            emit(f"  line 0 {int(h * scale * TW)}")
            emit(f"  line {-int(w * scale * TW)} 0")
            emit(f"  line 0 {-int(h * scale * TW)}")
    emit("end")
    return name


# --- Sprites --------------------------------------------------------------------------------------

defined = set()


def sprite(name, frames, layers=(), labels=None):
    """A sprite of `frames` frames. A layer is (character, instance name or None, x, y, first, last);
    it is placed on its first frame and removed after its last. Labels map frame numbers to names."""
    labels = labels or {}
    emit(f"sprite {name} frames {frames}")
    for f in range(1, frames + 1):
        for depth, (char, inst, x, y, first, last) in enumerate(layers, start=1):
            if f == last + 1:
                emit(f"  remove {depth}")
            if f == first:
                named = f' name "{inst}"' if inst else ""
                emit(f"  place {char} {depth} at {int(x * TW)} {int(y * TW)}{named}")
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


# Classes linked by the SymbolClass tag: character name -> qualified class name.
links = {}


def linked(cls, frames, layers=(), labels=None, art=None, package="Ravelmoor_dok"):
    art = art or rect("art_" + cls, 200, 150, "#40506080")
    name = "sym_" + cls.lstrip("_")
    sprite(name, frames, [(art, None, 0, 0, 1, frames)] + list(layers), labels)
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


def wheel(cls):
    """Frames 1-10 show the digits 0-9; frame 11 shows 0."""
    return linked(cls, 11, [(digits(f"wheel_{cls}_{d}", str(d % 10), 3, "#f0f0f0"), None, 0, 0, d + 1, d + 1)
                            for d in range(11)], art=rect("wheel_bg", 48, 72, "#202020ff"))


def make_symbols():
    spot = rect("spot", 110, 100, "#ffffff01")
    item = lambda n: rect(f"item_{n}", 40, 40, "#%02x%02x%02xff" % (60 + 8 * n, 200 - 6 * n, 120))
    small = rect("small", 40, 40, "#c0c040ff")

    # Helper clips: wheels, displays, buttons and the frame-stop clips no page places.
    w246 = wheel("ravel_246")
    w269 = wheel("ravel_269")
    b51 = linked("ravel_51", 6, art=rect("button51", 48, 48, "#806020ff"))
    s38 = linked("ravel_38", 2, art=small)
    linked("ravel_61", 1, art=rect("flames", 120, 60, "#ff6020c0"))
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
    for n in range(1, 25):
        if n == 11:
            md[n] = linked("ravel_36", 2, art=item(11))
        elif n == 16:
            b1 = plain("bat_b1", rect("bat1", 10, 20, "#e0e000ff"))
            b2 = plain("bat_b2", rect("bat2", 10, 20, "#e0e000ff"))
            md[n] = linked("ravel_82", 3, [(b1, "b1", -8, 0, 2, 2), (b2, "b2", 8, 0, 2, 2)], art=item(16))
        else:
            md[n] = plain(f"md_{n}", item(n))

    # Interface clips.
    black = [rect(f"black_{a}", 800, 439, "#000000%02x" % a, 0, 0) for a in (255, 171, 84)]
    linked("ravel_206", 5, [(black[i], None, 0, 0, i + 2, i + 2) for i in range(3)], art=rect("clear", 1, 1, "#00000000"))
    linked("ravel_139", 2, [(rect("icon_pause", 30, 30, "#ffffffff"), None, 0, 0, 1, 1),
                            (rect("icon_play", 30, 30, "#40ff40ff"), None, 0, 0, 2, 2)], art=rect("clear", 1, 1, "#00000000"))
    linked("mossgable_100", 2, art=rect("sound_icon", 40, 40, "#ffffffff"))
    linked("mossgable_28", 1, art=rect("more_btn_art", 120, 40, "#2060c0ff"))
    linked("mossgable_113", 1, art=rect("more_btn_art", 120, 40, "#2060c0ff"))
    resume = rect("resume_art", 200, 60, "#30a030ff")
    emit("button resumeButton version 2")
    emit("  state up,over,down,hit " + resume + " 1")
    emit("end")
    linked("_2015halloween_114", 1, [("resumeButton", "pause_btn", 0, 0, 1, 1)], art=rect("clear", 1, 1, "#00000000"))
    adv = linked("Symbol69copy3_11", 122, art=rect("adbreak", 400, 200, "#202040ff"))
    ad2 = linked("Symbol1copy53_12", 64, art=rect("adbreak", 400, 200, "#202040ff"))
    linked("Symbol70copy2_10", 5, [(adv, None, 0, 0, 2, 2), (ad2, None, 0, 0, 4, 4)], labels={1: "ends", 2: "adv"},
           art=rect("clear", 1, 1, "#00000000"))
    linked("ravel_217", 35, [(rect("exit_light", 800, 439, "#fff8e0ff", -690, -220), None, 0, 0, 2, 35)],
           art=rect("exit_door", 140, 260, "#604020ff"))

    # Inventory strip, item panel, floating picture.
    nn = plain("anchor", rect("clear", 1, 1, "#00000000"))
    content_layers = [(md[n], f"md{n}", -500, 74.2, 1, 1) for n in range(1, 25)]
    content_layers += [(nn, f"nn{p}", 40 + 44 * (p % 3), 74.2 + 44 * (p // 3), 1, 1) for p in range(24)]
    content = sprite("strip_content", 1, content_layers)
    linked("ravel_65", 1, [(content, "content", 0, 0, 1, 1),
                           (plain("strip_mask", rect("mask_art", 152, 403, "#ffffffff", 0, 0)), "contentMask", 0, 0, 1, 1),
                           (plain("strip_track", rect("track_art", 6, 403, "#808080ff", 0, 0)), "track", 152, 0, 1, 1),
                           (plain("strip_slider", rect("slider_art", 6, 60, "#c0c0c0ff", 0, 0)), "slider", 152, 0, 1, 1)],
           art=rect("strip_bg", 152, 403, "#302820ff", 0, 0))
    linked("ravel_112", 24, [(md[n], f"md{n}", 0, 0, n, n) for n in range(1, 25) if n != 22]
           + [(item(22), None, 0, 0, 22, 22)], art=rect("clear", 1, 1, "#00000000"))
    remote = linked("ravel_106", 4, [(plain("remote1_art", rect("cover", 80, 40, "#505050ff")), "remote1", 0, 20, 1, 1),
                                     (plain("remote_hit", rect("compartment", 80, 60, "#404040ff")), "hit", 0, 40, 2, 2),
                                     (plain("bat_b1", rect("bat1", 10, 20, "#e0e000ff")), "b1", -20, 40, 2, 2),
                                     (plain("bat_b2", rect("bat2", 10, 20, "#e0e000ff")), "b2", 20, 40, 2, 2),
                                     (plain("power", rect("power_art", 30, 30, "#c02020ff")), "rr", 0, -60, 3, 3),
                                     (plain("remote2_art", rect("remote_art", 60, 120, "#20a020ff")), "remote2", 0, 0, 4, 4)],
                    art=rect("remote_body", 100, 200, "#303030ff"))
    camera = linked("ravel_109", 20, [(plain("cam_art", rect("camera", 120, 80, "#606060ff")), "cam", 0, 0, 1, 1),
                                      (digits("clue_3142", "3142", 3, "#000000ff"), None, 0, 0, 20, 20)],
                    labels={20: "a3"}, art=rect("photo", 200, 150, "#f0f0f0ff"))
    linked("ravel_102", 3, [(plain("close_x", rect("x_art", 30, 30, "#c00000ff")), "btn", 160, -120, 1, 3),
                            (remote, "door", 0, 0, 2, 2), (camera, None, 0, 0, 3, 3)],
           art=rect("panel_card", 360, 280, "#ffffffff"))

    # Paper close-ups and containers.
    sheet = lambda n: plain(f"sheet_{n}", rect(f"sheet_art_{n}", 60, 80, "#f4f0e0ff"))
    opener = plain("opener", rect("hiding", 200, 150, "#7a5230ff"))
    for cls, n in zip(range(278, 287), (1, 2, 3, 4, 5, 7, 6, 8, 9)):
        linked(f"ravel_{cls}", 10, [(opener, f"paper_{n}", 0, 0, 1, 1), (sheet(n), f"paper{n}", 0, 0, 10, 10)],
               labels={10: "a3"})
    board = [(plain(f"board_d{k}", rect(f"placed_{k}", 70, 90, "#f4f0e0ff")), f"d{k}", -110 + 110 * ((k - 1) % 3),
              -110 + 110 * ((k - 1) // 3), 1, 9) for k in range(1, 10)]
    board += [(plain(f"board_s{k}", digits(f"slot_{k}", str(k), 2, "#a0a0a0ff")), f"s{k}", -110 + 110 * ((k - 1) % 3),
               -110 + 110 * ((k - 1) // 3), 1, 9) for k in range(1, 10)]
    board.append((digits("clue_5813", "5813", 4, "#202020ff"), None, 0, 0, 10, 10))
    linked("ravel_287", 10, board, labels={10: "a3"}, art=rect("board", 360, 360, "#806040ff"))

    # Pads of the hidden object, the dolls and the first battery.
    def wheels(count, first, last, y=0, spacing=56, symbol=w246):
        return [(symbol, f"d{k}", spacing * (k - (count + 1) / 2), y, first, last) for k in range(1, count + 1)]

    linked("ravel_298", 13, wheels(4, 1, 12) + [(plain("secrer_art", rect("cube", 40, 40, "#a06030ff")), "secrer", 0, 120, 13, 13)],
           labels={2: "a2", 13: "a3"})
    dolls = [(plain(f"doll_{k}", rect(f"doll_art_{k}", 40, 80, "#%02x60a0ff" % (60 * k))), f"doll{k}", -150 + 100 * (k - 1), 120,
              13, 13) for k in range(1, 5)]
    linked("ravel_302", 13, wheels(4, 1, 12) + dolls, labels={2: "a2", 13: "a3"})
    linked("ravel_304", 13, wheels(5, 1, 12) + [(plain("battery1_art", item(17)), "battery1", 0, 120, 13, 13)],
           labels={2: "a2", 13: "a3"})

    # The four-cover lock and the covers.
    covers = [linked(cls, 10, labels={10: "a3"}, art=rect("cover_art", 56, 56, "#8080a0ff"))
              for cls in ("ravel_121", "ravel_124", "ravel_125", "ravel_126")]
    cover_layers = [(covers[k], f"r{k + 1}", -90 + 60 * k, 0, 1, 1) for k in range(4)]
    wire = plain("wire_art", item(19))
    linked("ravel_307", 14, cover_layers + wheels(4, 2, 13) + [(wire, "wire", 0, 120, 14, 14)], labels={3: "a2", 14: "a3"})
    linked("ravel_119", 14, cover_layers + [(wire, "wire", 0, 60, 14, 14)], labels={14: "a3"})

    # The wheel, button and nine-wheel pads.
    linked("ravel_308", 15, [(w269, f"s{k}", 56 * (k - 4.5), -50, 1, 1) for k in range(1, 9)]
           + [(b51, f"d{k}", 56 * (k - 4.5), 50, 1, 1) for k in range(1, 9)]
           + [(plain("spaner_art", item(20)), "spaner", 0, 140, 15, 15)], labels={2: "a2", 15: "a3"})
    linked("ravel_310", 16, wheels(7, 1, 1) + [(plain("soap_art", item(22)), "soap", 0, 120, 16, 16)],
           labels={2: "a2", 16: "a3"})
    key = linked("ravel_202", 2, [(plain("key_hit", rect("socket", 80, 80, "#404040ff")), "hit", 0, 0, 1, 2),
                                  (plain("key_art", item(23)), "key", 0, -95, 2, 2)], art=rect("clear", 1, 1, "#00000000"))
    pieces = [(plain(f"piece_{k}", rect(f"piece_art_{k}", 40, 40, "#%02xa0a0ff" % (30 * k))), f"m{k}", 56 * (k - 4.5), 140, 15, 15)
              for k in range(1, 9)]
    linked("ravel_313", 15, wheels(9, 1, 12, y=-60, spacing=50) + pieces + [(key, "sope", 0, -20, 15, 15)],
           labels={2: "a2", 13: "a3", 15: "a5"})

    # Puzzles.
    # A tile's face under its piece takes the taps wherever the piece's strokes are not.
    tile16 = sprite("tile16", 16, [(rect("tile_face", 76, 76, "#5080a0ff"), None, 0, 0, 1, 16)]
                    + [(digits(f"piece16_{f}", str(f % 10), 2, "#ffffffff"), None, 0, 0, f, f) for f in range(1, 17)])
    fixed = [plain(f"fixed_{k}", digits(f"piece16_{k}", str(k % 10), 2, "#ffffffff")) for k in range(1, 17)]
    linked("ravel_222", 12, [(tile16, f"m{k}", -120 + 80 * ((k - 1) % 4), -120 + 80 * ((k - 1) // 4), 1, 1) for k in range(1, 17)]
           + [(fixed[k - 1], f"s{k}", -120 + 80 * ((k - 1) % 4), -120 + 80 * ((k - 1) // 4), 1, 1) for k in range(1, 17)]
           + [(digits("clue_13511", "13511", 4, "#ffffffff"), None, 0, 0, 2, 12)], labels={12: "a3"},
           art=rect("picture", 320, 320, "#305070ff"))
    tile2 = framed("tile2", 2, lambda f: rect(f"tile_colour_{f}", 44, 44, "#e0e0e0ff" if f == 1 else "#202020ff"))
    tiles = [(tile2, f"m{k}", (250 if k <= 16 else 572) + 46 * ((k - 1) % 4) - O[0],
              150 + 46 * (((k - 1) % 16) // 4) - O[1], 1, 1) for k in range(1, 33)]
    linked("ravel_305", 12, tiles + [(plain("battery2_art", item(18)), "battery2", 0, 160, 12, 12)], labels={12: "a3"})

    # Close-ups with parts of their own.
    linked("ravel_303", 15, [(plain(f"place_{k}", rect(f"place_art_{k}", 80, 120, "#%02x6060ff" % (60 * k))), f"h{k}",
                              -150 + 100 * (k - 1), -20, 1, 1) for k in range(1, 5)]
           + [(plain(f"doll_{k}", rect(f"doll_art_{k}", 40, 80, "#%02x60a0ff" % (60 * k))), f"d{k}", -150 + 100 * (k - 1), -20, 1, 1)
              for k in range(1, 5)]
           + [(plain("remote_item", item(16)), "remote", 0, 130, 15, 15)], labels={15: "a3"})
    slot_hit = linked("ravel_300", 29, art=rect("slot_art", 100, 60, "#202020ff"))
    linked("ravel_299", 2, [(slot_hit, "hit", 0, 0, 1, 1)])
    linked("ravel_301", 2, [(plain("flim_art", item(11)), "flim", 0, 0, 2, 2),
                            (plain("pillow_art", rect("pillow", 120, 60, "#c0a0c0ff")), "pillow", 0, 0, 1, 1),
                            (plain("pillow_art", rect("pillow", 120, 60, "#c0a0c0ff")), "pillow", 0, -80, 2, 2)])
    linked("ravel_276", 76, [(plain("lens_art", item(21)), "lens", 0, 0, 76, 76)], labels={76: "a3"},
           art=rect("lens_cover", 220, 220, "#707070ff"))
    linked("ravel_306", 82, [(plain("tv_hit", rect("screen", 200, 140, "#101010ff")), "hit", 0, -20, 1, 82),
                             (digits("clue_5132", "5132", 4, "#40ff40ff"), None, 0, -20, 82, 82)], labels={82: "a3"})
    linked("ravel_144", 150, [(plain("socket_hit", rect("socket_art", 70, 70, "#303030ff")), "hit", -100, 60, 1, 150),
                              (plain("lever", rect("lever_art", 40, 80, "#c0c0c0ff")), "ss", 100, 0, 5, 150),
                              (digits("clue_13456278", "13456278", 2, "#ffff40ff"), None, 0, -80, 150, 150)],
           labels={5: "a4", 6: "a2", 150: "a3"})
    linked("ravel_309", 41, [(digits("clue_3651143", "3651143", 3, "#000000ff"), None, 0, 0, 10, 39)],
           art=rect("tiny_print", 240, 160, "#f0f0f0ff"))

    # Room views under the hot spots.
    for cls, n in (("ravel_263", 1), ("ravel_259", 2), ("ravel_220", 3), ("ravel_242", 4), ("ravel_142", 5), ("ravel_116", 6),
                   ("ravel_166", 7), ("ravel_168", 8), ("ravel_265", 9)):
        linked(cls, 10, [(sheet(n), f"paper{n}", 0, 0, 10, 10)], labels={10: "a3"}, art=rect("box_art", 100, 90, "#6a4a30ff"))
    linked("ravel_136", 2, [(plain("flim_art", item(11)), "flim", 0, 0, 2, 2)], labels={2: "a3"})
    linked("ravel_133", 29, art=rect("slot_view", 60, 30, "#202020ff"))
    linked("ravel_132", 2, [("sym_ravel_133", "hit", 0, 0, 1, 1)])
    linked("ravel_137", 12, [(plain("battery2_art", item(18)), "battery2", 0, 0, 12, 12)], labels={12: "a3"})
    linked("ravel_154", 16, [(plain("soap_art", item(22)), "soap", 0, 0, 16, 16)], labels={16: "a3"})
    linked("ravel_204", 15, [(plain("spaner_art", item(20)), "spaner", 0, 0, 15, 15)], labels={15: "a3"})
    linked("ravel_182", 15, [(s38, "sope", 0, 0, 15, 15)], labels={13: "a3", 15: "a5"})
    linked("ravel_170", 82, labels={82: "a3"})
    linked("ravel_244", 13, [(plain("secrer_art", rect("cube", 40, 40, "#a06030ff")), "secrer", 0, 0, 13, 13)], labels={13: "a3"})
    linked("ravel_252", 15, [(plain(f"doll_{k}", rect(f"doll_art_{k}", 40, 80, "#%02x60a0ff" % (60 * k))), f"d{k}", -45 + 30 * (k - 1),
                              0, 1, 1) for k in range(1, 5)]
           + [(plain("remote_item", item(16)), "remote", 0, 0, 15, 15)], labels={15: "a3"})
    linked("ravel_267", 13, [(plain("battery1_art", item(17)), "battery1", 0, 0, 13, 13)], labels={13: "a3"})
    paper2 = framed("board_paper", 2, lambda f: rect(f"board_paper_{f}", 20, 26, "#f4f0e0ff" if f == 1 else "#00000000"))
    linked("ravel_35", 9, [(paper2, f"d{k}", -30 + 30 * ((k - 1) % 3), -30 + 30 * ((k - 1) // 3), 1, 1) for k in range(1, 10)],
           labels={9: "a3"})
    linked("ravel_46", 13, [(plain(f"doll_{k}", rect(f"doll_art_{k}", 40, 80, "#%02x60a0ff" % (60 * k))), f"doll{k}",
                             -45 + 30 * (k - 1), 0, 13, 13) for k in range(1, 5)], labels={13: "a3"})


# --- The main timeline ----------------------------------------------------------------------------

LABELS = {1: "loader", 2: "instrcutionpage", 3: "playpage", 4: "main", 49: "finalpages", 48: "f44"}
LABELS.update({4 + k: f"f{k}" for k in range(1, 44)})
SLOTS = {1: (260, 130), 2: (420, 130), 3: (580, 130), 4: (260, 290), 5: (420, 290), 6: (580, 290)}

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
            26: [("ravel_303", "door")], 27: [("ravel_222", None)], 34: [("ravel_61", None, 260, 300)], 35: [("ravel_304", None)],
            36: [("ravel_305", None)], 38: [("ravel_306", "door")], 39: [("ravel_307", None)], 40: [("ravel_144", "door")],
            41: [("ravel_308", None)], 42: [("ravel_276", "door")], 43: [("ravel_309", "door")], 44: [("ravel_310", None)],
            47: [("ravel_313", "door")]}
CLOSEUP_ART = {28: "fan", 29: "flower", 30: "clock 1", 31: "clock 2", 32: "clock 3", 33: "tin", 34: "fireplace",
               45: "00407", 46: "1235", 15: "clock 4"}


def make_main_timeline():
    white = plain("white_tween", rect("white_art", 800, 439, "#ffffff99", 0, 0))
    arrow = plain("arrow", rect("arrow_art", 60, 40, "#ffffffc0"))
    pause_bg = sprite("pause_bg", 1, [(rect("pause_art", 800, 439, "#000000c0", 0, 0), None, 0, 0, 1, 1),
                                      ("sym_2015halloween_114", None, 480, 260, 1, 1)])
    button = lambda name, color: plain(name, rect(name + "_art", 160, 60, color))
    emit("edittext timerText bounds 0 2400 0 600 font gameDigits height 400 color #ffffffff layout 2 0 0 0 0 readonly noselect "
         'outlines text "00:00"')
    emit("edittext totalText bounds 0 4000 0 1000 font gameDigits height 800 color #ffff00ff layout 2 0 0 0 0 readonly noselect "
         'outlines text "0"')
    again = rect("again_art", 200, 60, "#20a040ff")
    emit("button againButton version 2")
    emit("  state up,over,down,hit " + again + " 1")
    emit("end")
    persistent = [(10001, white, "WhiteTween", 0, 0), (10002, "sym_ravel_102", "panel", 1500, 230),
                  (10003, "sym_ravel_65", "pannals", 0, 35.8), (10004, arrow, "Up_btn", 480, 28), (10005, arrow, "Down_btn", 480, 410),
                  (10006, arrow, "Left_btn", 200, 405), (10007, arrow, "Right_btn", 760, 405),
                  (10008, "timerText", "timer_txt", 600, 4), (10009, "sym_ravel_112", "called", 1500, 110),
                  (10010, "sym_Symbol70copy2_10", "nMc", 480, 220), (10011, pause_bg, "pauseBg", 0, 0),
                  (10012, "sym_ravel_139", "pause_btn", 772, 22), (10013, "sym_ravel_206", "BlackTween", 0, 0)]
    play, rate, nxt = button("play", "#20a020ff"), button("rate", "#c08020ff"), button("next", "#2080c0ff")
    page = lambda f: rect(f"page_{f}", 800, 439, "#%02x3050ff" % (20 + f), 0, 0)
    content = {1: [(page(1), None, 0, 0)],
               2: [(page(2), None, 0, 0), (play, "play_btn", 480, 300), (rate, "rateBtn", 640, 400),
                   ("sym_mossgable_28", "more_btn", 160, 400), ("sym_mossgable_100", "mute_mc", 740, 40),
                   (plain("logo", rect("logo_art", 300, 80, "#f0c040ff")), "logo_mc", 480, 120)],
               3: [(page(3), None, 0, 0), (nxt, "next_btns", 680, 390), (rate, "rateBtn", 640, 400)]
               + [(plain(f"howto_{k}", rect(f"howto_art_{k}", 160, 100, "#405060ff")), f"imag{k}", 140 + 170 * k, 180)
                  for k in range(1, 5)],
               49: [(page(49), None, 0, 0), ("againButton", "again_btn", 480, 320), ("totalText", "total_txt", 380, 180),
                    (rate, "rateBtn", 640, 400), ("sym_mossgable_113", "more_btn", 160, 400)]}
    for f, spots in ROOMS.items():
        items = [(page(f), None, 0, 0)]
        for name, slot, views in spots:
            x, y = SLOTS[slot]
            items += [("sym_" + v, None, x, y) for v in views]
            items.append((plain("hotspot", rect("spot", 110, 100, "#ffffff01")), name, x, y))
        if f == 4:
            items.append((rate, "rateBtn", 640, 400))
        if f == 8:
            items.append(("sym_ravel_217", "door", 690, 220))
        content[f] = items
    for f in range(11, 49):
        items = [(page(f), None, 0, 0)]
        if f in CLOSEUP_ART:
            text = CLOSEUP_ART[f]
            if text.isdigit():
                items.append((digits(f"clue_{text}", text, 4, "#ffffffff"), None, 480, 220))
            else:
                items.append((rect(f"view_{f}", 300, 220, "#806050ff"), None, 480, 220))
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
            named = f' name "{inst}"' if inst else ""
            emit(f"place {char} {depth} at {int(x * TW)} {int(y * TW)}{named}")
            previous.append(depth)
        if f == 4:
            for depth, char, inst, x, y in persistent:
                emit(f'place {char} {depth} at {int(x * TW)} {int(y * TW)} name "{inst}"')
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
