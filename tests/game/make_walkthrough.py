#!/usr/bin/env python3
"""Writes walkthrough.input: the game played from the splash to the final page as timed input.

    make_walkthrough.py > walkthrough.input

Points are stage points: the file's "points stage" line has the runner map them through the stage's
layout to the view. Comment
lines "# check MS NAME ..." name what must hold once the clock has reached MS: a bare name is a
document flag that must be true, NAME=VALUE a member (or dotted path) that must read VALUE. The
runner skips them; the walkthrough test replays the file in the harness and checks them.
"""

O = (480, 220)  # a close-up clip's origin
DOWN = (480, 410)
LEFT = (200, 405)
RIGHT = (760, 405)
SLOT = {1: (260, 130), 2: (420, 130), 3: (580, 130), 4: (260, 290), 5: (420, 290), 6: (580, 290)}
ROOMS = ["main", "f1", "f2", "f3", "f4", "f5", "f6"]
FPS_MS = 1000 / 24

# Waits after an action, generous enough that each lock and tween has ended.
MOVE_MS = 600  # an arrow or hot spot: 200 ms timer and the black flash
PICK_MS = 1500  # a pick-up: the flight and the strip's tween
HIT_MS = 1000  # a drop that hits: the settle and the strip's tween
TAP_GAP_MS = 150  # between taps on a wheel or button
SWAP_MS = 650  # after a tile swap: both 0.4 s tweens


def frames(n):
    return int(n * FPS_MS) + 1


class Walk:
    def __init__(self):
        self.t = 0
        self.lines = []
        self.strip = []  # item numbers, newest first, as the strip shows them
        self.room = None
        self.shot_rooms = set()

    def wait(self, ms):
        self.t += int(ms)

    def note(self, text):
        self.lines.append(f"# {text}")

    def check(self, *names):
        self.lines.append(f"# check {self.t} " + " ".join(names))

    def tap(self, point, after=TAP_GAP_MS):
        self.lines.append(f"{self.t} tap {point[0]} {point[1]}")
        self.wait(max(after, 100))

    def taps(self, point, count):
        for _ in range(count):
            self.tap(point)

    def item_point(self, n):
        p = self.strip.index(n)
        return (40 + 44 * (p % 3), 110 + 44 * (p // 3))

    def drag_to(self, start, end):
        self.lines.append(f"{self.t} down 1 {start[0]} {start[1]}")
        self.lines.append(f"{self.t + 50} move 1 {(start[0] + end[0]) // 2} {(start[1] + end[1]) // 2}")
        self.lines.append(f"{self.t + 100} move 1 {end[0]} {end[1]}")
        self.lines.append(f"{self.t + 150} up 1 {end[0]} {end[1]}")
        self.wait(200)

    def use(self, n, point, after=HIT_MS, consumed=True):
        """Drags item n from the strip onto the point."""
        self.drag_to(self.item_point(n), point)
        if consumed:
            self.strip.remove(n)
        self.wait(after)

    def picked(self, n):
        self.strip.insert(0, n)

    def pick(self, point, n):
        """Takes item n: once it has landed it leads the strip."""
        self.tap(point, PICK_MS)
        self.picked(n)
        self.check(f"array.0.name=md{n}", f"array.length={len(self.strip)}")

    def go(self, spot, label):
        self.tap(spot, MOVE_MS)
        self.check(f"currentLabel={label}")

    def down(self):
        self.tap(DOWN, MOVE_MS)
        self.check(f"currentLabel={self.room}")

    def walk_to(self, room):
        step = 1 if ROOMS.index(room) > ROOMS.index(self.room) else -1
        while self.room != room:
            self.tap(RIGHT if step > 0 else LEFT, MOVE_MS)
            self.room = ROOMS[ROOMS.index(self.room) + step]
            self.check(f"currentLabel={self.room}")
            self.room_shot()

    def room_shot(self):
        if self.room not in self.shot_rooms:
            self.shot_rooms.add(self.room)
            self.lines.append(f"{self.t} shot room-{self.room}.png")
            self.wait(50)

    def paper(self, spot, label, n):
        """A paper close-up: open the hiding place, take the paper, go back."""
        self.go(spot, label)
        self.tap(O, frames(9) + 300)
        self.pick(O, n)
        self.down()

    def wheels(self, xs, y, counts):
        for x, count in zip(xs, counts):
            self.taps((x, y), count)

    def swaps(self, pairs, place, shot=None):
        """Tile swaps; shot, when given, names a picture of the first tile's highlight before its partner's tap."""
        for a, b in pairs:
            self.tap(place(a))
            if shot:
                self.lines.append(f"{self.t - TAP_GAP_MS + 100} shot {shot}")
                shot = None
            self.tap(place(b), SWAP_MS)


def pad_xs(count, spacing=56):
    return [round(O[0] + spacing * (k - (count + 1) / 2)) for k in range(1, count + 1)]


TWO_COLOUR_SWAPS = [
    (16, 29), (12, 16), (25, 29), (16, 29), (15, 16), (30, 29), (16, 29), (8, 12), (12, 16), (21, 25), (25, 29), (16, 29),
    (11, 15), (15, 16), (26, 30), (30, 29), (16, 29), (14, 15), (15, 16), (31, 30), (30, 29), (16, 29), (4, 8), (8, 12),
    (12, 16), (17, 21), (21, 25), (25, 29), (16, 29), (7, 11), (11, 15), (15, 16), (22, 26), (26, 30), (30, 29), (16, 29),
    (10, 14), (14, 15), (15, 16), (27, 31), (31, 30), (30, 29), (16, 29), (13, 14), (14, 15), (15, 16), (32, 31), (31, 30),
    (30, 29), (16, 29), (3, 7), (7, 11), (11, 15), (15, 16), (18, 22), (22, 26), (26, 30), (30, 29), (16, 29), (6, 10),
    (10, 14), (14, 15), (15, 16), (23, 27), (27, 31), (31, 30), (30, 29), (16, 29), (9, 13), (13, 14), (14, 15), (15, 16),
    (28, 32), (32, 31), (31, 30), (30, 29), (16, 29), (2, 6), (6, 10), (10, 14), (14, 15), (15, 16), (19, 23), (23, 27),
    (27, 31), (31, 30), (30, 29), (16, 29), (5, 9), (9, 13), (13, 14), (14, 15), (15, 16), (24, 28), (28, 32), (32, 31),
    (31, 30), (30, 29), (16, 29), (1, 5), (5, 9), (9, 13), (13, 14), (14, 15), (15, 16), (20, 24), (24, 28), (28, 32),
    (32, 31), (31, 30), (30, 29), (16, 29)]


def picture_tile(k):
    return (360 + 80 * ((k - 1) % 4), 100 + 80 * ((k - 1) // 4))


def two_colour_tile(k):
    left = 250 if k <= 16 else 572
    k = k if k <= 16 else k - 16
    return (left + 46 * ((k - 1) % 4), 150 + 46 * ((k - 1) // 4))


def main():
    w = Walk()
    w.note("The game from the splash to the final page; written by make_walkthrough.py.")
    w.lines.append("0 points stage")
    w.wait(5200)
    w.check("currentFrame=2")
    w.tap((480, 300), MOVE_MS)
    w.room = "main"
    w.check("currentLabel=main", "once", "timerbool=false")
    w.room_shot()

    w.note("main: the clock and the fireplace")
    w.go(SLOT[3], "f27")
    w.down()
    w.go(SLOT[4], "f30")
    w.down()
    w.check("clock2", "fire")

    w.note("f1: the tin, paper 7 and the pillow")
    w.walk_to("f1")
    w.go(SLOT[5], "f29")
    w.down()
    w.paper(SLOT[1], "f14", 7)
    w.go(SLOT[4], "f19")
    w.tap((620, 260), MOVE_MS)
    w.down()
    w.check("alu", "paper6_taken", "pillow1_hit")

    w.note("f2: paper 5, the third clock, the plaque")
    w.walk_to("f2")
    w.paper(SLOT[1], "f12", 5)
    w.go(SLOT[5], "f28")
    w.down()
    w.go(SLOT[4], "f42")
    w.down()
    w.check("paper5_taken", "clock3", "rom")

    w.note("f3: papers 6 and 8")
    w.walk_to("f3")
    w.paper(SLOT[1], "f13", 6)
    w.paper(SLOT[4], "f15", 8)
    w.check("paper7_taken", "paper8_taken")

    w.note("f4: paper 3 and the picture swap")
    w.walk_to("f4")
    w.paper(SLOT[1], "f10", 3)
    w.go(SLOT[2], "f23")
    w.swaps([(1, 7), (2, 9), (3, 6), (4, 13), (5, 8), (6, 13), (7, 14), (8, 14), (9, 15), (10, 12), (11, 13), (12, 16)],
            picture_tile, "glow.png")
    w.wait(frames(11) + 300)
    w.check("swap1")
    w.down()

    w.note("f5: paper 4 behind the clock, the fan, paper 2, the flower")
    w.walk_to("f5")
    w.paper(SLOT[1], "f11", 4)
    w.go(SLOT[2], "f24")
    w.down()
    w.paper(SLOT[3], "f9", 2)
    w.go(SLOT[6], "f25")
    w.down()
    w.check("clock4", "fan", "flower", "paper4_taken", "paper2_taken")

    w.note("f6: the first clock, papers 1 and 9, the phone, the battery pad")
    w.walk_to("f6")
    w.go(SLOT[1], "f26")
    w.down()
    w.paper(SLOT[2], "f8", 1)
    w.paper(SLOT[4], "f16", 9)
    w.go(SLOT[3], "f41")
    w.down()
    w.go(SLOT[5], "f31")
    w.wheels(pad_xs(5), 220, [1, 3, 5, 1, 1])
    w.wait(200 + frames(12) + 300)
    w.check("clock1", "phone", "num13511")
    w.pick((480, 340), 17)
    w.check("battery1_taken")
    w.down()

    w.note("main: the paper board")
    w.walk_to("main")
    w.go(SLOT[1], "f17")
    board = [(370 + 110 * ((k - 1) % 3), 110 + 110 * ((k - 1) // 3)) for k in range(1, 10)]
    for k in range(1, 10):
        w.use(k, board[k - 1])
    w.wait(300 + frames(9))
    w.check(*[f"paper{k}_hit" for k in range(1, 10)], "paper_hit", "door.currentLabel=a3")
    w.down()

    w.note("f5: the hidden object's pad")
    w.walk_to("f5")
    w.go(SLOT[5], "f18")
    w.wheels(pad_xs(4), 220, [5, 8, 1, 3])
    w.wait(200 + frames(11) + 300)
    w.check("num5813")
    w.pick((480, 340), 10)
    w.down()

    w.note("f1: the slot, the film, the two-colour swap")
    w.walk_to("f1")
    w.go(SLOT[4], "f19")
    w.use(10, (360, 220), 300 + frames(28) + 300)
    w.check("secrer_hit", "door.currentFrame=2")
    w.pick((620, 260), 11)
    w.check("flim_taken")
    w.down()
    w.go(SLOT[2], "f32")
    w.swaps(TWO_COLOUR_SWAPS, two_colour_tile)
    w.wait(frames(11) + 300)
    w.check("swap")
    w.pick((480, 380), 18)
    w.down()

    w.note("the camera: the film developed")
    w.tap(w.item_point(11), 600)
    w.check("panel.currentFrame=3")
    w.tap((523, 233), frames(19) + 300)
    w.tap((683, 113), 600)
    w.check("camaraclick", "pannals.content.md11.currentFrame=2", "panel.currentFrame=1")

    w.note("main: the doll box")
    w.walk_to("main")
    w.go(SLOT[2], "f21")
    w.wheels(pad_xs(4), 220, [3, 1, 4, 2])
    w.wait(200 + frames(11) + 300)
    w.check("doll")
    w.strip.remove(11)
    for k in range(4):
        w.pick((330 + 100 * k, 340), 12 + k)
    w.down()

    w.note("f5: the doll shelf")
    w.walk_to("f5")
    w.go(SLOT[4], "f22")
    for k in range(4):
        w.use(12 + k, (330 + 100 * k, 200))
    w.wait(300 + frames(14))
    w.check("doll_hit")
    w.pick((480, 350), 16)
    w.down()

    w.note("the remote: batteries in, switched on, taken")
    w.tap(w.item_point(16), 600)
    w.check("panel.currentFrame=2")
    w.tap((523, 253), 400)
    w.use(17, (523, 273))
    w.use(18, (523, 273))
    w.check("battery1_hit", "battery2_hit", "battery_hit")
    w.tap((523, 173), 400)
    w.check("remoteclick1")
    w.strip.remove(16)
    w.pick((523, 233), 24)
    w.tap((683, 113), 600)

    w.note("f3: the TV")
    w.walk_to("f3")
    w.go(SLOT[3], "f34")
    w.use(24, (480, 200), 300 + frames(81) + 300)
    w.check("remote_hit")
    w.down()

    w.note("f1: the four covers and the wire's pad")
    w.walk_to("f1")
    w.go(SLOT[3], "f35")
    for k in range(4):
        w.tap((390 + 60 * k, 220), frames(10) + 200)
    w.check("round1", "round2", "round3", "round4", "round_hit")
    w.wheels(pad_xs(4), 220, [5, 1, 3, 2])
    w.wait(200 + frames(11) + 300)
    w.check("five")
    w.pick((480, 340), 19)
    w.down()

    w.note("f2: the switch box")
    w.walk_to("f2")
    w.go(SLOT[2], "f36")
    w.use(19, (380, 280), 300 + frames(4) + 300)
    w.check("wire_hit")
    w.tap((580, 220), frames(145) + 300)
    w.check("switchon")
    w.down()

    w.note("f3: the button pad")
    w.walk_to("f3")
    w.go(SLOT[5], "f37")
    for k, count in enumerate([1, 3, 4, 5, 6, 2, 7, 8], start=1):
        w.taps((round(480 + 56 * (k - 4.5)), 270), count)
    w.wait(200 + frames(13) + 300)
    w.check("hand")
    w.pick((480, 360), 20)
    w.down()

    w.note("f6: the lens cover")
    w.walk_to("f6")
    w.go(SLOT[6], "f38")
    w.use(20, O, 300 + frames(75) + 300)
    w.check("spaner_hit")
    w.pick(O, 21)
    w.check("lens_taken")
    w.down()

    w.note("f2: the lens over the print, then the soap's pad")
    w.walk_to("f2")
    w.go(SLOT[3], "f39")
    w.use(21, O, frames(40) + 600, consumed=False)
    w.check("lens_hit")
    w.down()
    w.go(SLOT[6], "f40")
    w.wheels(pad_xs(7), 220, [3, 6, 5, 1, 1, 4, 3])
    w.wait(200 + frames(14) + 300)
    w.check("roma")
    w.strip.remove(21)
    w.pick((480, 340), 22)
    w.down()

    w.note("f3: the cupboard: the nine wheels, the soap, the key")
    w.walk_to("f3")
    w.go(SLOT[2], "f43")
    w.wheels(pad_xs(9, 50), 160, [1, 2, 3, 5, 0, 0, 4, 0, 7])
    w.wait(200 + frames(11) + 300)
    w.check("ten")
    w.use(22, O, 300 + frames(3) + 300)
    w.check("soap_hit", "door.currentLabel=a5")
    w.drag_to((676, 360), (480, 200))
    w.wait(600)
    w.check("sopetake")
    w.pick((480, 105), 23)
    w.check("key_taken")
    w.down()

    w.note("f4: the key in the door, then the final page")
    w.walk_to("f4")
    w.use(23, (690, 220), frames(34) + 1000 + 600)
    w.check("key_hit", "currentLabel=finalpages")
    w.lines.append(f"{w.t} shot final.png")
    w.wait(100)
    w.lines.append(f"{w.t} quit")
    print("\n".join(w.lines))


if __name__ == "__main__":
    main()
