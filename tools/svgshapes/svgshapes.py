#!/usr/bin/env python3
"""Converts an SVG drawing into one shape of the movie writer's description (tools/moviewriter).

    svgshapes.py FILE.svg NAME [--origin X,Y]      # prints the shape's lines

The drawing is in stage pixels; the shape is in twips (20 per pixel) with the stage point `origin`
at its (0, 0). Paths, rectangles, circles, ellipses, lines, polylines, polygons, `<use>` and
`<text>` (drawn as the glyph outlines of the font that fontconfig picks for it) are converted, with
their group transforms, opacity, solid and gradient fills and strokes. Cubic curves and arcs become
quadratic curves within a quarter of a pixel. What a shape cannot hold (clips, masks, filters,
patterns, images, style sheets) is an error rather than a silent difference.

Painter's order is kept by giving every painted element its own fill and line style, in order, and
starting a new style set whenever a fill follows a stroke (a set's lines are drawn over its fills).
A shape has one fill rule. It is even-odd unless a path that is not a basic shape or a glyph (which
fill alike under both) asks for non-zero; then even-odd paths of several contours are re-oriented
by nesting depth so that they fill as the even-odd rule would (a single self-crossing even-odd
contour then fills as non-zero). Strokes are as wide as the transform's mean scale.
"""
import json
import math
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import svgelements as se

TW = 20  # twips per pixel
TOLERANCE = 0.25  # pixels between a curve and its quadratic approximation
MAX_STOPS = 15
SVG_NS = "{http://www.w3.org/2000/svg}"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"

INHERITED = {
    "fill": "black", "fill-opacity": "1", "fill-rule": "nonzero", "stroke": "none", "stroke-width": "1",
    "stroke-opacity": "1", "stroke-linecap": "butt", "stroke-linejoin": "miter", "stroke-miterlimit": "4",
    "color": "black", "font-family": "sans-serif", "font-size": "16", "font-weight": "normal",
    "font-style": "normal", "text-anchor": "start", "letter-spacing": "normal", "visibility": "visible",
}
# Elements that draw nothing and hold nothing drawn (editor metadata among them).
SKIPPED = {"defs", "title", "desc", "metadata", "linearGradient", "radialGradient", "symbol", "namedview"}
UNSUPPORTED = {"image", "pattern", "clipPath", "mask", "filter", "foreignObject", "style", "switch", "svg",
               "marker", "textPath"}


class ConvertError(Exception):
    pass


def local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def number(text, what, percent_of=None):
    text = text.strip()
    try:
        if text.endswith("%"):
            if percent_of is None:
                raise ValueError
            return float(text[:-1]) / 100 * percent_of
        return se.Length(text).value(ppi=96)
    except (ValueError, TypeError):
        raise ConvertError(f"{what} \"{text}\" is not a length")


def fraction(text, what):
    """A number or percentage (opacities, offsets), as a number."""
    text = str(text).strip()
    try:
        return float(text[:-1]) / 100 if text.endswith("%") else float(text)
    except ValueError:
        raise ConvertError(f"{what} \"{text}\" is not a number")


def own_style(node):
    """The element's presentation attributes, overridden by its style attribute."""
    style = {k: v for k, v in node.attrib.items() if "}" not in k}
    for declaration in node.get("style", "").split(";"):
        if ":" in declaration:
            key, value = declaration.split(":", 1)
            style[key.strip()] = value.strip()
    return style


# --- Geometry: contours of Bezier segments in floating-point pixels -----------------------------

class Contour:
    """A start point and segments ("L", p) / ("Q", c, p) / ("C", c1, c2, p)."""

    def __init__(self, start):
        self.start = start
        self.segments = []
        self.closed = False

    def end(self):
        return self.segments[-1][-1] if self.segments else self.start

    def transformed(self, m):
        out = Contour(apply(m, self.start))
        out.segments = [(s[0],) + tuple(apply(m, p) for p in s[1:]) for s in self.segments]
        out.closed = self.closed
        return out

    def reversed(self):
        out = Contour(self.end())
        points = [self.start] + [s[-1] for s in self.segments]
        for i in range(len(self.segments) - 1, -1, -1):
            s = self.segments[i]
            out.segments.append((s[0],) + tuple(reversed(s[1:-1])) + (points[i],))
        out.closed = self.closed
        return out

    def polygon(self):
        """The contour flattened coarsely (for orientation and containment only)."""
        points, at = [self.start], self.start
        for s in self.segments:
            for k in range(1, 5 if s[0] != "L" else 2):
                points.append(bezier_point((at,) + s[1:], k / (4 if s[0] != "L" else 1)))
            at = s[-1]
        return points


def apply(m, p):
    return (m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5])


def multiply(m, n):
    """m after n: apply(multiply(m, n), p) == apply(m, apply(n, p))."""
    return (m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1], m[0] * n[2] + m[2] * n[3],
            m[1] * n[2] + m[3] * n[3], m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5])


IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def parse_transform(text):
    if not text or not text.strip():
        return IDENTITY
    try:
        m = se.Matrix(text)
    except Exception:
        raise ConvertError(f"transform \"{text}\" cannot be read")
    return (m.a, m.b, m.c, m.d, m.e, m.f)


def bezier_point(points, t):
    while len(points) > 1:
        points = [((1 - t) * a[0] + t * b[0], (1 - t) * a[1] + t * b[1]) for a, b in zip(points, points[1:])]
    return points[0]


def bezier_extrema(points):
    """Parameters in (0, 1) where a quadratic's or cubic's x or y is extreme."""
    ts = []
    for axis in (0, 1):
        v = [p[axis] for p in points]
        if len(v) == 3:
            d = v[0] - 2 * v[1] + v[2]
            if d:
                ts.append((v[0] - v[1]) / d)
        else:
            a = -v[0] + 3 * v[1] - 3 * v[2] + v[3]
            b = 2 * (v[0] - 2 * v[1] + v[2])
            c = v[1] - v[0]
            if abs(a) < 1e-12:
                if b:
                    ts.append(-c / b)
            else:
                disc = b * b - 4 * a * c
                if disc >= 0:
                    r = math.sqrt(disc)
                    ts += [(-b + r) / (2 * a), (-b - r) / (2 * a)]
    return [t for t in ts if 0 < t < 1]


def bounding_box(contours):
    xs, ys = [], []
    for c in contours:
        at = c.start
        xs.append(at[0])
        ys.append(at[1])
        for s in c.segments:
            pts = (at,) + s[1:]
            for p in [s[-1]] + [bezier_point(pts, t) for t in (bezier_extrema(pts) if s[0] != "L" else [])]:
                xs.append(p[0])
                ys.append(p[1])
            at = s[-1]
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def contours_of_path(path):
    """svgelements segments as contours; arcs become cubics."""
    contours, current = [], None
    for seg in path.segments(transformed=False):
        if isinstance(seg, se.Move):
            current = Contour((seg.end.x, seg.end.y))
            contours.append(current)
            continue
        if current is None or (current.closed and not isinstance(seg, se.Close)):
            start = current.start if current is not None else (seg.start.x, seg.start.y)
            current = Contour(start)
            contours.append(current)
        if isinstance(seg, se.Close):
            current.closed = True
        elif isinstance(seg, se.Line):
            current.segments.append(("L", (seg.end.x, seg.end.y)))
        elif isinstance(seg, se.QuadraticBezier):
            current.segments.append(("Q", (seg.control.x, seg.control.y), (seg.end.x, seg.end.y)))
        elif isinstance(seg, se.CubicBezier):
            current.segments.append(("C", (seg.control1.x, seg.control1.y), (seg.control2.x, seg.control2.y),
                                     (seg.end.x, seg.end.y)))
        elif isinstance(seg, se.Arc):
            for cubic in seg.as_cubic_curves():
                current.segments.append(("C", (cubic.control1.x, cubic.control1.y),
                                         (cubic.control2.x, cubic.control2.y), (cubic.end.x, cubic.end.y)))
    return [c for c in contours if c.segments]


def cubic_to_quadratics(p0, c1, c2, p3):
    """Quadratics within TOLERANCE of the cubic: its n equal pieces, each by its mid-point quadratic,
    whose distance from the piece is at most sqrt(3)/36 |p3 - 3 c2 + 3 c1 - p0| of the piece."""
    dx = p3[0] - 3 * c2[0] + 3 * c1[0] - p0[0]
    dy = p3[1] - 3 * c2[1] + 3 * c1[1] - p0[1]
    error = math.sqrt(3) / 36 * math.hypot(dx, dy)
    n = max(1, math.ceil((error / TOLERANCE) ** (1 / 3) - 1e-9))
    out = []
    for i in range(n):
        t0, t1 = i / n, (i + 1) / n
        a, b, c, d = split_cubic((p0, c1, c2, p3), t0, t1)
        control = ((3 * (b[0] + c[0]) - a[0] - d[0]) / 4, (3 * (b[1] + c[1]) - a[1] - d[1]) / 4)
        out.append((control, d))
    return out


def split_cubic(points, t0, t1):
    """The piece of a cubic between parameters t0 and t1."""
    def derivative(t):
        p0, p1, p2, p3 = points
        u = 1 - t
        return tuple(3 * u * u * (p1[k] - p0[k]) + 6 * u * t * (p2[k] - p1[k]) + 3 * t * t * (p3[k] - p2[k]) for k in (0, 1))
    a, d = bezier_point(points, t0), bezier_point(points, t1)
    h = (t1 - t0) / 3
    da, dd = derivative(t0), derivative(t1)
    return a, (a[0] + h * da[0], a[1] + h * da[1]), (d[0] - h * dd[0], d[1] - h * dd[1]), d


def signed_area(polygon):
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(polygon, polygon[1:] + polygon[:1])) / 2


def inside(point, polygon):
    x, y, result = point[0], point[1], False
    for a, b in zip(polygon, polygon[1:] + polygon[:1]):
        if (a[1] > y) != (b[1] > y) and x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]):
            result = not result
    return result


def even_odd_as_non_zero(contours):
    """Contours oriented so that the non-zero rule fills what the even-odd rule would: outer
    contours one way, each nesting level the other way."""
    if len(contours) < 2:
        return contours
    polygons = [c.polygon() for c in contours]
    out = []
    for i, contour in enumerate(contours):
        depth = sum(1 for j, other in enumerate(polygons) if j != i and inside(polygons[i][0], other))
        if (signed_area(polygons[i]) >= 0) != (depth % 2 == 0):
            contour = contour.reversed()
        out.append(contour)
    return out


# --- Paint: colours, gradients, line styles -----------------------------------------------------

def colour(text, current, what):
    text = text.strip()
    if text == "currentColor":
        text = current
    if text in ("none", "transparent"):
        return None
    # The colour reader takes any unknown word for black.
    known = (re.fullmatch(r"#([0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})", text) or re.match(r"(rgb|hsl)a?\(", text)
             or text.lower() == "black")
    try:
        c = se.Color(text)
    except Exception:
        c = None
    if c is None or c.value is None or (not known and c.value == se.Color.rgb_to_int(0, 0, 0)):
        raise ConvertError(f"{what} \"{text}\" is not a colour")
    return c.red, c.green, c.blue, c.alpha / 255


def hexcolour(rgba, alpha):
    a = max(0, min(255, round(rgba[3] * alpha * 255)))
    return "#%02x%02x%02x%02x" % (rgba[0], rgba[1], rgba[2], a)


def fmt(value):
    text = f"{value:.6f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


class Drawing:
    """One SVG file walked into the lines of one shape."""

    def __init__(self, path, origin):
        self.path = path
        try:
            self.root = ET.parse(path).getroot()
        except (ET.ParseError, OSError) as e:
            raise ConvertError(str(e))
        if local(self.root.tag) != "svg":
            raise ConvertError("the root element is not <svg>")
        self.ids = {n.get("id"): n for n in self.root.iter() if n.get("id")}
        self.origin = origin
        self.sets = [None]  # per style set: its fill lines, line lines and edges
        self.fills, self.lines, self.edges = [], [], []
        self.set_has_lines = False
        self.needs_non_zero = False
        self.viewport = (800.0, 600.0)

    # The style set being written: fills and lines, then the edges that use them.
    def new_set_if_stroked(self):
        if self.set_has_lines:
            self.flush_set()
            self.sets.append(None)

    def flush_set(self):
        self.sets[-1] = (self.fills, self.lines, self.edges)
        self.fills, self.lines, self.edges = [], [], []
        self.set_has_lines = False

    def lines_out(self, name):
        """The shape: under the non-zero rule when a path needs it, even-odd paths re-oriented."""
        self.flush_set()
        out = [f"shape {name} version 4"]
        for k, (fills, lines, edges) in enumerate(self.sets):
            if k:
                out.append("  newstyles")
            out += ["  " + f for f in fills] + ["  " + s for s in lines]
            for edge in edges:
                if isinstance(edge, str):
                    out.append("  " + edge)
                    continue
                contours, fill, even_odd = edge
                if self.needs_non_zero and even_odd:
                    contours = even_odd_as_non_zero(contours)
                for c in contours:
                    out += ["  " + e for e in self.contour_lines(c, fill or c.closed)]
        if self.needs_non_zero:
            out.append("  winding")
        out.append("end")
        return out

    # --- Document walk ---

    def convert(self):
        m = self.root_matrix()
        style = dict(INHERITED)
        for child in self.root:
            self.node(child, m, style, 1.0)

    def root_matrix(self):
        box = self.root.get("viewBox")
        width, height = self.root.get("width"), self.root.get("height")
        if box:
            vx, vy, vw, vh = (float(v) for v in re.split(r"[\s,]+", box.strip()))
            w = number(width, "width") if width and not width.endswith("%") else vw
            h = number(height, "height") if height and not height.endswith("%") else vh
            self.viewport = (vw, vh)
            if vw <= 0 or vh <= 0:
                raise ConvertError("the viewBox is empty")
            sx, sy = w / vw, h / vh
            aspect = self.root.get("preserveAspectRatio", "xMidYMid meet").split()
            if aspect[0] != "none":
                s = min(sx, sy) if "slice" not in aspect else max(sx, sy)
                align = aspect[0]
                tx = {"xMin": 0, "xMid": 0.5, "xMax": 1}[align[:4]] * (w - vw * s)
                ty = {"YMin": 0, "YMid": 0.5, "YMax": 1}[align[4:]] * (h - vh * s)
                return (s, 0.0, 0.0, s, tx - vx * s, ty - vy * s)
            return (sx, 0.0, 0.0, sy, -vx * sx, -vy * sy)
        if width and height:
            self.viewport = (number(width, "width"), number(height, "height"))
        return IDENTITY

    def node(self, node, m, inherited, opacity):
        tag = local(node.tag)
        if not tag or tag in SKIPPED:
            return
        if "}" in node.tag and not node.tag.startswith(SVG_NS):
            return  # an editor's own element
        if tag in UNSUPPORTED:
            raise ConvertError(f"<{tag}> cannot be converted into a shape")
        own = own_style(node)
        for prop in ("clip-path", "mask", "filter", "stroke-dasharray", "marker-start", "marker-mid", "marker-end"):
            if own.get(prop, "none").strip() != "none":
                raise ConvertError(f"{prop} on <{tag}> cannot be converted into a shape")
        if own.get("display") == "none":
            return
        style = dict(inherited)
        style.update({k: v for k, v in own.items() if k in INHERITED and v != "inherit"})
        opacity *= min(1.0, max(0.0, fraction(own.get("opacity", "1"), "opacity")))
        m = multiply(m, parse_transform(node.get("transform")))
        if tag in ("g", "a"):
            for child in node:
                self.node(child, m, style, opacity)
        elif tag == "use":
            target = self.reference(node.get("href") or node.get(XLINK_HREF), "<use>")
            shift = (1.0, 0.0, 0.0, 1.0, number(node.get("x", "0"), "x"), number(node.get("y", "0"), "y"))
            self.node(target, multiply(m, shift), style, opacity)
        elif tag == "text":
            if style["visibility"] == "visible":
                self.text(node, m, style, opacity)
        elif tag in ("path", "rect", "circle", "ellipse", "line", "polyline", "polygon"):
            if style["visibility"] == "visible":
                self.paint(self.geometry(tag, node), m, style, opacity, tag, simple=tag in ("rect", "circle", "ellipse"))
        else:
            raise ConvertError(f"<{tag}> cannot be converted into a shape")

    def reference(self, href, what):
        if not href or not href.startswith("#") or href[1:] not in self.ids:
            raise ConvertError(f"{what} refers to \"{href}\", which is not in the file")
        return self.ids[href[1:]]

    def geometry(self, tag, node):
        a = {k: v for k, v in node.attrib.items() if "}" not in k}
        vw, vh = self.viewport
        diagonal = math.hypot(vw, vh) / math.sqrt(2)

        def length(key, relative=None):
            return number(a.get(key, "0"), key, relative)
        if tag == "path":
            shape = se.Path(a.get("d", ""))
        elif tag == "rect":
            w, h = length("width", vw), length("height", vh)
            rx, ry = a.get("rx"), a.get("ry")
            rx = number(rx, "rx", vw) if rx not in (None, "auto") else None
            ry = number(ry, "ry", vh) if ry not in (None, "auto") else None
            rx = ry if rx is None else rx
            ry = rx if ry is None else ry
            if w <= 0 or h <= 0:
                return []
            shape = se.Rect(length("x", vw), length("y", vh), w, h, min(rx or 0, w / 2), min(ry or 0, h / 2))
        elif tag == "circle":
            r = length("r", diagonal)
            if r <= 0:
                return []
            shape = se.Circle(length("cx", vw), length("cy", vh), r)
        elif tag == "ellipse":
            rx, ry = length("rx", vw), length("ry", vh)
            if rx <= 0 or ry <= 0:
                return []
            shape = se.Ellipse(length("cx", vw), length("cy", vh), rx, ry)
        elif tag == "line":
            shape = se.SimpleLine(length("x1", vw), length("y1", vh), length("x2", vw), length("y2", vh))
        else:
            values = [float(v) for v in re.split(r"[\s,]+", a.get("points", "").strip()) if v]
            points = list(zip(values[0::2], values[1::2]))
            shape = se.Polygon(points) if tag == "polygon" else se.Polyline(points)
        try:
            return contours_of_path(se.Path(shape))
        except Exception as e:
            raise ConvertError(f"<{tag}> cannot be read: {e}")

    # --- Painting ---

    def paint(self, contours, m, style, opacity, what, simple=False):
        """Fills and strokes contours given in user space under matrix m. Simple contours (basic
        shapes, glyphs) fill alike under either rule."""
        if not contours:
            return
        box = bounding_box(contours)
        fill = self.paint_style(style["fill"], style, fraction(style["fill-opacity"], "fill-opacity") * opacity, m, box, what + " fill")
        stroke = self.paint_style(style["stroke"], style, fraction(style["stroke-opacity"], "stroke-opacity") * opacity, m, box,
                                  what + " stroke")
        width = number(style["stroke-width"], "stroke-width", math.hypot(*self.viewport) / math.sqrt(2))
        scale = math.sqrt(abs(m[0] * m[3] - m[1] * m[2]))
        if width * scale * TW < 1:
            stroke = None
        placed = [c.transformed(m) for c in contours]
        shared = fill and stroke and all(c.closed for c in placed)
        if fill:
            even_odd = style["fill-rule"] == "evenodd"
            self.needs_non_zero = self.needs_non_zero or not (even_odd or simple)
            self.new_set_if_stroked()
            self.fills.append("fill " + fill)
            index = len(self.fills)
            line = self.add_line(stroke, width * scale, style) if shared else 0
            self.edges.append(f"use fill0 {index} line {line}")
            self.edges.append((placed, True, even_odd and not simple))
        if stroke and not shared:
            line = self.add_line(stroke, width * scale, style)
            self.edges.append(f"use fill0 0 line {line}")
            self.edges.append((placed, False, False))

    def add_line(self, paint, width, style):
        cap = {"butt": "none", "round": "round", "square": "square"}.get(style["stroke-linecap"], "none")
        join = style["stroke-linejoin"]
        if join in ("miter", "miter-clip", "arcs"):
            limit = max(1.0, min(255.0, fraction(style["stroke-miterlimit"], "stroke-miterlimit")))
            join = f"miter {fmt(limit)}"
        elif join not in ("round", "bevel"):
            join = "miter 4"
        twips = max(1, min(65535, round(width * TW)))
        if paint.startswith("solid "):
            line = f"stroke {twips} {paint[6:]} cap {cap} join {join}"
        else:
            line = f"stroke {twips} #000000ff cap {cap} join {join} fill {paint}"
        self.lines.append(line)
        self.set_has_lines = True
        return len(self.lines)

    def paint_style(self, text, style, alpha, m, box, what):
        """The writer's fill words for a paint, or None for no paint."""
        text = text.strip()
        if text.startswith("url("):
            close = text.index(")")
            href = text[4:close].strip().strip("'\"")
            fallback = text[close + 1:].strip()
            if href.startswith("#") and href[1:] in self.ids:
                return self.gradient(self.ids[href[1:]], alpha, m, box, what)
            if fallback:
                return self.paint_style(fallback, style, alpha, m, box, what)
            raise ConvertError(f"{what} refers to \"{href}\", which is not in the file")
        rgba = colour(text, style["color"], what)
        if rgba is None or alpha <= 0:
            return None
        return "solid " + hexcolour(rgba, alpha)

    def gradient_attributes(self, node):
        """A gradient's attributes and stops, with those it lacks taken from the gradients it refers to."""
        attributes, stops, seen = {}, None, set()
        while node is not None and id(node) not in seen:
            seen.add(id(node))
            if local(node.tag) not in ("linearGradient", "radialGradient"):
                raise ConvertError(f"a paint refers to <{local(node.tag)}>, which is not a gradient")
            for k, v in node.attrib.items():
                if "}" not in k:
                    attributes.setdefault(k, v)
            attributes.setdefault("#kind", local(node.tag))
            own = [s for s in node if local(s.tag) == "stop"]
            if stops is None and own:
                stops = own
            href = node.get("href") or node.get(XLINK_HREF)
            node = self.reference(href, "a gradient") if href else None
        return attributes, stops or []

    def gradient(self, node, alpha, m, box, what):
        a, stop_nodes = self.gradient_attributes(node)
        stops, last = [], 0.0
        for s in stop_nodes:
            st = own_style(s)
            offset = st.get("offset", "0").strip()
            offset = fraction(offset, "offset")
            last = max(last, min(1.0, max(0.0, offset)))
            rgba = colour(st.get("stop-color", "black"), "black", "stop-color") or (0, 0, 0, 0.0)
            stops.append((round(last * 255), hexcolour(rgba, fraction(st.get("stop-opacity", "1"), "stop-opacity") * alpha)))
        if not stops:
            return None
        if len(stops) == 1:
            return "solid " + stops[0][1]
        if len(stops) > MAX_STOPS:
            raise ConvertError(f"{what}: a gradient holds at most {MAX_STOPS} stops, not {len(stops)}")
        bbox_units = a.get("gradientUnits", "objectBoundingBox") != "userSpaceOnUse"
        if bbox_units:
            if box is None or box[2] - box[0] <= 0 or box[3] - box[1] <= 0:
                return "solid " + stops[-1][1]
            units = (box[2] - box[0], 0.0, 0.0, box[3] - box[1], box[0], box[1])
            rw = rh = 1.0
        else:
            units = IDENTITY
            rw, rh = self.viewport
        rd = 1.0 if bbox_units else math.hypot(rw, rh) / math.sqrt(2)
        full = multiply(self.stage(m), multiply(units, parse_transform(a.get("gradientTransform"))))

        def coordinate(key, default, relative):
            return number(a.get(key, default), key, relative)
        focal = None
        if a["#kind"] == "linearGradient":
            x1, y1 = coordinate("x1", "0%", rw), coordinate("y1", "0%", rh)
            x2, y2 = coordinate("x2", "100%", rw), coordinate("y2", "0%", rh)
            dx, dy = x2 - x1, y2 - y1
            if dx == 0 and dy == 0:
                return "solid " + stops[-1][1]
            k = 1 / 32768
            local_matrix = (dx * k, dy * k, -dy * k, dx * k, (x1 + x2) / 2, (y1 + y2) / 2)
            kind = "linear"
        else:
            cx, cy = coordinate("cx", "50%", rw), coordinate("cy", "50%", rh)
            r = coordinate("r", "50%", rd)
            fx, fy = coordinate("fx", a.get("cx", "50%"), rw), coordinate("fy", a.get("cy", "50%"), rh)
            if r <= 0:
                return "solid " + stops[-1][1]
            distance = math.hypot(fx - cx, fy - cy)
            angle = math.atan2(fy - cy, fx - cx) if distance else 0.0
            k = r / 16384
            local_matrix = (k * math.cos(angle), k * math.sin(angle), -k * math.sin(angle), k * math.cos(angle), cx, cy)
            kind = "radial"
            if distance / r > 1 / 256:
                focal = min(distance / r, 0.99)
                kind = "focal"
        g = multiply(full, local_matrix)
        spread = a.get("spreadMethod", "pad")
        if spread not in ("pad", "reflect", "repeat"):
            raise ConvertError(f"{what}: spreadMethod \"{spread}\" is not pad, reflect or repeat")
        words = [kind] + ([fmt(focal)] if focal is not None else [])
        words += ["matrix"] + [fmt(v * TW) for v in g[:4]] + [str(round(g[4] * TW)), str(round(g[5] * TW))]
        words += ["spread", spread, "stops"] + [f"{ratio}:{c}" for ratio, c in stops]
        return " ".join(words)

    def stage(self, m):
        """User space under m to the shape's pixels (the origin moved to (0, 0))."""
        return multiply((1.0, 0.0, 0.0, 1.0, -self.origin[0], -self.origin[1]), m)

    # --- Edges ---

    def contour_lines(self, contour, close):
        """Move, line and curve lines of a contour in twips, each point rounded once so that the
        rounding never adds up along it."""
        c = contour.transformed((1.0, 0.0, 0.0, 1.0, -self.origin[0], -self.origin[1]))
        out = []

        def tw(p):
            return round(p[0] * TW), round(p[1] * TW)

        def line_to(pen, p):
            if p != pen:
                out.append(f"line {p[0] - pen[0]} {p[1] - pen[1]}")
            return p

        def curve_to(pen, control, anchor):
            cross = (control[0] - pen[0]) * (anchor[1] - pen[1]) - (control[1] - pen[1]) * (anchor[0] - pen[0])
            if cross == 0:
                return line_to(pen, anchor)
            out.append(f"curve {control[0] - pen[0]} {control[1] - pen[1]} {anchor[0] - control[0]} {anchor[1] - control[1]}")
            return anchor
        pen = first = tw(c.start)
        out.append(f"move {pen[0]} {pen[1]}")
        at = c.start
        for s in c.segments:
            if s[0] == "L":
                pen = line_to(pen, tw(s[1]))
            elif s[0] == "Q":
                pen = curve_to(pen, tw(s[1]), tw(s[2]))
            else:
                for control, anchor in cubic_to_quadratics(at, s[1], s[2], s[3]):
                    pen = curve_to(pen, tw(control), tw(anchor))
            at = s[-1]
        if close:
            line_to(pen, first)
        return out

    # --- Text ---

    def text(self, node, m, style, opacity):
        chunks = []  # (x or None, y or None, [(style, string)])

        def walk(element, st, x, y, is_root):
            own = own_style(element)
            st = dict(st)
            if not is_root:
                if own.get("display") == "none":
                    return
                st.update({k: v for k, v in own.items() if k in INHERITED and v != "inherit"})
            ex, ey = element.get("x"), element.get("y")
            dx, dy = element.get("dx"), element.get("dy")
            if ex is not None or ey is not None or not chunks:
                chunks.append([first_length(ex, x), first_length(ey, y), []])
            if dx or dy:
                chunks[-1][2].append((st, None, (first_length(dx, 0.0), first_length(dy, 0.0))))
            if element.text:
                chunks[-1][2].append((st, element.text, None))
            for child in element:
                if local(child.tag) == "tspan":
                    walk(child, st, None, None, False)
                elif local(child.tag) not in ("title", "desc", "metadata"):
                    raise ConvertError(f"<{local(child.tag)}> in <text> cannot be converted into a shape")
                if child.tail:
                    chunks[-1][2].append((st, child.tail, None))

        walk(node, style, 0.0, 0.0, True)
        # Collapsed white space, as the default xml:space does: runs of blanks become one, and a
        # chunk's leading and trailing blanks go.
        pen = [0.0, 0.0]
        for cx, cy, runs in chunks:
            pen[0] = pen[0] if cx is None else cx
            pen[1] = pen[1] if cy is None else cy
            pieces, previous_blank = [], True
            for st, string, shift in runs:
                if string is None:
                    pieces.append((st, None, shift))
                    continue
                out = []
                for ch in re.sub(r"[\t\r\n]", " ", string):
                    if ch == " " and previous_blank:
                        continue
                    out.append(ch)
                    previous_blank = ch == " "
                pieces.append((st, "".join(out), None))
            for i in range(len(pieces) - 1, -1, -1):
                if pieces[i][1] is None:
                    continue
                stripped = pieces[i][1].rstrip(" ")
                pieces[i] = (pieces[i][0], stripped, None)
                if stripped:
                    break
            laid = [self.shape_run(st, string) if string else None for st, string, _ in pieces]
            width = sum(run[1] for run in laid if run)
            anchor = pieces[0][0]["text-anchor"] if pieces else "start"
            pen[0] -= {"middle": width / 2, "end": width}.get(anchor, 0.0)
            for (st, string, shift), run in zip(pieces, laid):
                if shift:
                    pen[0] += shift[0]
                    pen[1] += shift[1]
                if run:
                    glyph_contours, advance = run
                    placed = [c.transformed((1.0, 0.0, 0.0, 1.0, pen[0], pen[1])) for c in glyph_contours]
                    self.paint(placed, m, st, opacity, "text", simple=True)
                    pen[0] += advance

    def font(self, st):
        families = [f.strip().strip("'\"") for f in st["font-family"].split(",") if f.strip()]
        weight = st["font-weight"].strip()
        weight = {"normal": 400, "bold": 700, "bolder": 700, "lighter": 300}.get(weight) or int(float(weight))
        fc_weight = min(((100, 0), (200, 40), (300, 50), (400, 80), (500, 100), (600, 180), (700, 200), (800, 205),
                         (900, 210)), key=lambda w: abs(w[0] - weight))[1]
        slant = {"italic": 100, "oblique": 110}.get(st["font-style"].strip(), 0)
        for family in families:
            path = font_file(family, fc_weight, slant)
            if path:
                return load_font(path)
        raise ConvertError(f"no installed font is of the family \"{st['font-family']}\"")

    def shape_run(self, st, string):
        """The glyph contours of a run at the pen's origin (baseline at y 0) and its advance."""
        font = self.font(st)
        size = number(st["font-size"], "font-size")
        spacing = st["letter-spacing"].strip()
        spacing = 0.0 if spacing == "normal" else number(spacing, "letter-spacing")
        scale = size / font.upem
        contours, x = [], 0.0
        for g in font.layout(string):
            glyph_matrix = (scale, 0.0, 0.0, -scale, x + g["dx"] * scale, -g["dy"] * scale)
            contours += [c.transformed(glyph_matrix) for c in font.outline(g["g"])]
            x += g["ax"] * scale + spacing
        return contours, x


def first_length(text, default):
    if text is None or not text.strip():
        return default
    return number(re.split(r"[\s,]+", text.strip())[0], "text position")


# Fonts, their matches and their layouts are kept for the whole run: a movie's drawings share them.
_matches = {}


def font_file(family, weight, slant):
    """The file fontconfig picks for the family, or None when it would pick another family."""
    key = (family, weight, slant)
    if key not in _matches:
        pattern = f"{family}:weight={weight}:slant={slant}"
        try:
            found = subprocess.run(["fc-match", "-f", "%{file}\n%{family}", pattern], capture_output=True, text=True,
                                   check=True).stdout.split("\n", 1)
        except (OSError, subprocess.CalledProcessError) as e:
            raise ConvertError(f"fontconfig cannot match \"{pattern}\": {e}")
        generic = family in ("serif", "sans-serif", "monospace", "cursive", "fantasy")
        matched = len(found) == 2 and (generic or family.lower() in found[1].lower().split(","))
        _matches[key] = found[0] if matched else None
    return _matches[key]


class Font:
    def __init__(self, path):
        from fontTools.ttLib import TTFont
        self.path = path
        self.face = TTFont(path, lazy=True)
        self.upem = self.face["head"].unitsPerEm
        self.glyphs = self.face.getGlyphSet()
        self.cache = {}
        self.layouts = {}

    def layout(self, string):
        """Glyph names, offsets and advances of a string in font units, shaped with its kerning and
        ligatures."""
        if string not in self.layouts:
            try:
                self.layouts[string] = json.loads(subprocess.run(
                    ["hb-shape", "--output-format=json", "--font-size=upem", self.path, "--", string],
                    capture_output=True, text=True, check=True).stdout)
            except (OSError, subprocess.CalledProcessError, ValueError) as e:
                raise ConvertError(f"hb-shape cannot lay out \"{string}\": {e}")
        return self.layouts[string]

    def outline(self, name):
        if name not in self.cache:
            if name not in self.glyphs:
                raise ConvertError(f"{os.path.basename(self.path)} has no glyph \"{name}\"")
            pen = ContourPen(self.glyphs)
            self.glyphs[name].draw(pen)
            self.cache[name] = [c for c in pen.contours if c.segments]
        return self.cache[name]


_fonts = {}


def load_font(path):
    if path not in _fonts:
        _fonts[path] = Font(path)
    return _fonts[path]


def _pen_base():
    from fontTools.pens.basePen import BasePen
    return BasePen


class ContourPen(_pen_base()):
    def __init__(self, glyphs):
        super().__init__(glyphs)
        self.contours = []

    def _moveTo(self, p):
        self.contours.append(Contour(tuple(p)))

    def _lineTo(self, p):
        self.contours[-1].segments.append(("L", tuple(p)))

    def _qCurveToOne(self, c, p):
        self.contours[-1].segments.append(("Q", tuple(c), tuple(p)))

    def _curveToOne(self, c1, c2, p):
        self.contours[-1].segments.append(("C", tuple(c1), tuple(c2), tuple(p)))

    def _closePath(self):
        self.contours[-1].closed = True

    def _endPath(self):
        self.contours[-1].closed = True


def convert(svg_path, shape_name, origin=(0, 0)):
    """The movie writer's lines of one shape definition drawing the SVG file, in twips, with the
    stage pixel `origin` at the shape's (0, 0)."""
    try:
        drawing = Drawing(svg_path, origin)
        drawing.convert()
    except ConvertError as e:
        raise ConvertError(f"{svg_path}: {e}") from None
    return drawing.lines_out(shape_name)


def main(argv):
    args = argv[1:]
    origin = (0.0, 0.0)
    if "--origin" in args:
        at = args.index("--origin")
        try:
            x, y = args[at + 1].split(",")
            origin = (float(x), float(y))
        except (IndexError, ValueError):
            print("svgshapes: --origin needs X,Y", file=sys.stderr)
            return 2
        del args[at:at + 2]
    if len(args) != 2:
        print("usage: svgshapes.py FILE.svg NAME [--origin X,Y]", file=sys.stderr)
        return 2
    try:
        print("\n".join(convert(args[0], args[1], origin)))
    except ConvertError as e:
        print(f"svgshapes: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
