#!/usr/bin/python3
"""Writes the font engine's Unicode 5.1 property tables as C++ constant data.

The properties come from the npm package @unicode/unicode-5.1.0 (installed into a scratch folder:
`npm install --prefix DIR @unicode/unicode-5.1.0`), read through dump_ucd.mjs. The package carries
neither decompositions nor East Asian widths: canonical decompositions never change once assigned,
so they come from Python's unicodedata restricted to characters assigned in 5.1; widths come from
the same source for want of another (a few emoji assigned before 5.1 were widened later).

Usage: make_unicode_tables.py SCRATCH_DIR fonts/core/UnicodeTables.cpp
Run once; the output is committed.
"""
import json
import os
import subprocess
import sys
import unicodedata

LIMIT = 0x110000

GENERAL_CATEGORY = {
    "Control": 9, "Format": 10, "Unassigned": 11, "Private_Use": 12, "Surrogate": 13,
    "Lowercase_Letter": 17, "Modifier_Letter": 18, "Other_Letter": 19, "Titlecase_Letter": 20,
    "Uppercase_Letter": 21, "Spacing_Mark": 25, "Enclosing_Mark": 26, "Nonspacing_Mark": 27,
    "Decimal_Number": 33, "Letter_Number": 34, "Other_Number": 35, "Connector_Punctuation": 41,
    "Dash_Punctuation": 42, "Close_Punctuation": 43, "Final_Punctuation": 44, "Initial_Punctuation": 45,
    "Other_Punctuation": 46, "Open_Punctuation": 47, "Currency_Symbol": 49, "Modifier_Symbol": 50,
    "Math_Symbol": 51, "Other_Symbol": 52, "Line_Separator": 57, "Paragraph_Separator": 58,
    "Space_Separator": 59,
}
LU, LL = 21, 17

SCRIPT_CODES = [
    None, "Arab", "Armn", "Bali", "Beng", "Bopo", "Brai", "Bugi", "Buhd", "Cans", "Cher", None, "Cprt", "Cyrl",
    "Deva", "Dsrt", "Ethi", "Geor", "Glag", "Goth", "Grek", "Gujr", "Guru", "Hang", "Hani", "Hano", "Hebr", "Hira",
    None, "Ital", "Kana", "Khar", "Khmr", "Knda", "Laoo", "Latn", "Limb", "Linb", "Mlym", "Mong", "Mymr", "Nkoo",
    "Ogam", "Orya", "Osma", "Phag", "Phnx", "Runr", "Shaw", "Sinh", "Sylo", "Syrc", "Tagb", "Tale", "Talu", "Taml",
    "Telu", "Tfng", "Tglg", "Thaa", "Thai", "Tibt", "Ugar", "Xpeo", "Xsux", "Yiii", "Copt", "Cari", "Cham", "Kali",
    "Lepc", "Lyci", "Lydi", "Olck", "Rjng", "Saur", "Sund", "Vaii",
]
SCRIPT_NAMES = {
    "Arabic": "Arab", "Armenian": "Armn", "Balinese": "Bali", "Bengali": "Beng", "Bopomofo": "Bopo",
    "Braille": "Brai", "Buginese": "Bugi", "Buhid": "Buhd", "Canadian_Aboriginal": "Cans", "Carian": "Cari",
    "Cham": "Cham", "Cherokee": "Cher", "Coptic": "Copt", "Cuneiform": "Xsux", "Cypriot": "Cprt",
    "Cyrillic": "Cyrl", "Deseret": "Dsrt", "Devanagari": "Deva", "Ethiopic": "Ethi", "Georgian": "Geor",
    "Glagolitic": "Glag", "Gothic": "Goth", "Greek": "Grek", "Gujarati": "Gujr", "Gurmukhi": "Guru", "Han": "Hani",
    "Hangul": "Hang", "Hanunoo": "Hano", "Hebrew": "Hebr", "Hiragana": "Hira", "Kannada": "Knda",
    "Katakana": "Kana", "Kayah_Li": "Kali", "Kharoshthi": "Khar", "Khmer": "Khmr", "Lao": "Laoo", "Latin": "Latn",
    "Lepcha": "Lepc", "Limbu": "Limb", "Linear_B": "Linb", "Lycian": "Lyci", "Lydian": "Lydi",
    "Malayalam": "Mlym", "Mongolian": "Mong", "Myanmar": "Mymr", "New_Tai_Lue": "Talu", "Nko": "Nkoo",
    "Ogham": "Ogam", "Ol_Chiki": "Olck", "Old_Italic": "Ital", "Old_Persian": "Xpeo", "Oriya": "Orya",
    "Osmanya": "Osma", "Phags_Pa": "Phag", "Phoenician": "Phnx", "Rejang": "Rjng", "Runic": "Runr",
    "Saurashtra": "Saur", "Shavian": "Shaw", "Sinhala": "Sinh", "Sundanese": "Sund", "Syloti_Nagri": "Sylo",
    "Syriac": "Syrc", "Tagalog": "Tglg", "Tagbanwa": "Tagb", "Tai_Le": "Tale", "Tamil": "Taml", "Telugu": "Telu",
    "Thaana": "Thaa", "Thai": "Thai", "Tibetan": "Tibt", "Tifinagh": "Tfng", "Ugaritic": "Ugar", "Vai": "Vaii",
    "Yi": "Yiii",
}
SCRIPT_COMMON = 126

GRAPHEME = {"Other": 0, "CR": 1, "LF": 2, "Control": 3, "Extend": 4, "L": 5, "V": 6, "T": 7, "LV": 8, "LVT": 8,
            "Prepend": 10, "SpacingMark": 11}
LINE_BREAK = {
    "Open_Punctuation": 0, "Close_Punctuation": 1, "Quotation": 2, "Glue": 3, "Nonstarter": 4, "Exclamation": 5,
    "Break_Symbols": 6, "Infix_Numeric": 7, "Prefix_Numeric": 8, "Postfix_Numeric": 9, "Numeric": 10,
    "Alphabetic": 11, "Ideographic": 12, "Inseparable": 13, "Hyphen": 14, "Break_After": 15, "Break_Before": 16,
    "Break_Both": 17, "ZWSpace": 18, "Combining_Mark": 19, "Word_Joiner": 20, "H2": 21, "H3": 21, "JL": 23,
    "JV": 24, "JT": 25, "Contingent_Break": 26, "Mandatory_Break": 27, "Carriage_Return": 28, "Line_Feed": 29,
    "Next_Line": 30, "Space": 31, "Ambiguous": 32, "Complex_Context": 33, "Surrogate": 34, "Unknown": 35,
}
WORD_BREAK = {"ExtendNumLet": 0, "Format": 1, "Katakana": 2, "ALetter": 3, "MidLetter": 4, "MidNum": 5,
              "Numeric": 6, "Other": 7, "CR": 8, "LF": 9, "Extend": 10, "MidNumLet": 11, "Newline": 12}
BIDI = {
    "Arabic_Letter": 0, "Arabic_Number": 1, "Paragraph_Separator": 2, "Boundary_Neutral": 3,
    "Common_Separator": 4, "European_Number": 5, "European_Separator": 6, "European_Terminator": 7,
    "Left_To_Right": 8, "Left_To_Right_Embedding": 9, "Left_To_Right_Override": 10, "Nonspacing_Mark": 11,
    "Other_Neutral": 12, "Pop_Directional_Format": 13, "Right_To_Left": 14, "Right_To_Left_Embedding": 15,
    "Right_To_Left_Override": 16, "Segment_Separator": 17, "White_Space": 18,
}
EAST_ASIAN = {"A": 0, "F": 1, "H": 2, "Na": 3, "N": 4, "W": 5}
JOINING = {"Non_Joining": 0, "Join_Causing": 1, "Dual_Joining": 3, "Right_Joining": 5}


def fill(values, ranges, value):
    for first, last in ranges:
        for cp in range(first, last + 1):
            values[cp] = value


def from_property(prop, mapping, default):
    values = [default] * LIMIT
    for name, value in mapping.items():
        if name in prop:
            fill(values, prop[name], value)
    return values


def to_ranges(values):
    """[(start, value)] of maximal runs."""
    runs = []
    for cp, value in enumerate(values):
        if not runs or runs[-1][1] != value:
            runs.append((cp, value))
    return runs


class Table:
    def __init__(self, name, runs, shift=21):
        assert all(v < (1 << (32 - shift)) for _, v in runs), name
        self.name = name
        self.words = [(v << shift) | start for start, v in runs] + [LIMIT]
        self.end1 = sum(1 for start, _ in runs if start < 128)
        self.end2 = sum(1 for start, _ in runs if start < 256)
        self.end3 = len(runs)


def general_categories(ucd):
    cats = from_property(ucd["General_Category"], GENERAL_CATEGORY, 11)
    # Stretches of at least three alternating upper/lower letters become one range: value 1 when
    # the even code points are upper case, 2 when they are lower case.
    encoded = list(cats)
    cp = 0
    while cp < LIMIT - 1:
        if {cats[cp], cats[cp + 1]} == {LU, LL}:
            end = cp + 1
            while end + 1 < LIMIT and {cats[end], cats[end + 1]} == {LU, LL}:
                end += 1
            if end - cp + 1 >= 3:
                for c in range(cp, end + 1):
                    even_upper = (c % 2 == 0) == (cats[c] == LU)
                    encoded[c] = 1 if even_upper else 2
            cp = end + 1
        else:
            cp += 1
    return cats, encoded


def scripts(ucd):
    codes = {code: i for i, code in enumerate(SCRIPT_CODES) if code}
    mapping = {name: codes[code] for name, code in SCRIPT_NAMES.items()}
    mapping["Common"] = SCRIPT_COMMON
    mapping["Inherited"] = SCRIPT_COMMON
    return from_property(ucd["Script"], mapping, 0)


def joining(ucd, cats):
    values = from_property(ucd["Joining_Type"], JOINING, 0)
    explicit = set()
    for ranges in ucd["Joining_Type"].values():
        for first, last in ranges:
            explicit.update(range(first, last + 1))
    # Unlisted marks and format characters are transparent.
    for cp in range(LIMIT):
        if cp not in explicit and cats[cp] in (10, 26, 27):
            values[cp] = 2
    return values


def ignorables(ucd):
    values = [0] * LIMIT
    fill(values, ucd["Default_Ignorable_Code_Point"], 1)
    fill(values, ucd["Variation_Selector"], 3)
    return values


def east_asian(assigned):
    return [EAST_ASIAN[unicodedata.east_asian_width(chr(cp))] if cp in assigned or cp < 0xD800 or cp > 0xDFFF
            else 4 for cp in range(LIMIT)]


def assigned_set(ucd):
    points = set()
    for first, last in ucd["Assigned"]:
        points.update(range(first, last + 1))
    return points


def mirroring(ucd):
    pairs = {cp: ord(m) for cp, m in ucd["Bidi_Mirroring_Glyph"]}
    adjacent = sorted(cp for cp, m in pairs.items() if m == cp + 1 and pairs.get(m) == cp)
    explicit = sorted((cp, m) for cp, m in pairs.items()
                      if not (m == cp + 1 and pairs.get(m) == cp) and not (m == cp - 1 and pairs.get(m) == cp))
    return adjacent, explicit


def full_decomposition(cp, assigned):
    d = unicodedata.decomposition(chr(cp))
    if not d or d.startswith("<"):
        return [cp]
    out = []
    for part in d.split():
        out.extend(full_decomposition(int(part, 16), assigned))
    return out


def composition_trie(ucd, assigned):
    excluded = set()
    for first, last in json.loads(json.dumps(ucd["Full_Composition_Exclusion"])):
        excluded.update(range(first, last + 1))
    sequences = {}
    for cp in range(0x10000):
        if cp not in assigned or cp in excluded or 0xAC00 <= cp <= 0xD7A3:
            continue
        d = unicodedata.decomposition(chr(cp))
        if not d or d.startswith("<"):
            continue
        key = full_decomposition(cp, assigned)
        if len(key) > 1 and all(c in assigned and c < 0x10000 for c in key):
            sequences[tuple(key)] = cp
    root = {}
    for key, composed in sequences.items():
        node = root
        for c in key:
            node = node.setdefault(c, {})
        node[None] = composed
    words = []

    def emit(node):
        at = len(words)
        children = sorted(c for c in node if c is not None)
        words.append((len(children) << 16) | node.get(None, 0xFFFF))
        words.extend([0] * len(children))
        for i, c in enumerate(children):
            child = node[c]
            if len(child) == 1 and None in child:
                assert child[None] < 0x8000
                words[at + 1 + i] = (c << 16) | child[None]
            else:
                index = emit(child)
                assert index < 0x8000
                words[at + 1 + i] = (c << 16) | 0x8000 | index
        return at

    emit(root)
    return words, len([c for c in root if c is not None])


def case_tables(ucd):
    simple = ucd["Simple_Case_Mapping"]
    upper = {cp: m for cp, m in simple["Uppercase"]}
    lower = {cp: m for cp, m in simple["Lowercase"]}
    title = {cp: m for cp, m in simple["Titlecase"]}
    special = ucd["Special_Casing"]
    full_upper = {cp: m for cp, m in special["Uppercase"]}
    full_lower = {cp: m for cp, m in special["Lowercase"]}
    full_title = {cp: m for cp, m in special["Titlecase"]}

    units, entries = [], []

    def string_units(codes):
        out = []
        for c in codes:
            if c >= 0x10000:
                c -= 0x10000
                out += [0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF)]
            else:
                out.append(c)
        return out

    def entry(up, ti, lo, condition):
        start = len(units)
        u, t, l = string_units(up), string_units(ti), string_units(lo)
        assert len(u) <= 3 and len(t) <= 3 and len(l) <= 3
        units.extend(u + t + l)
        entries.append(start | (len(l) << 22) | (len(t) << 24) | (len(u) << 26) | (condition << 28))

    kinds = [(0, 0)] * LIMIT
    deltas = []

    def delta_index(d):
        if d not in deltas:
            deltas.append(d)
        return deltas.index(d)

    turkic = {0x49: ([0x49], [0x49], [0x131]), 0x69: ([0x130], [0x130], [0x69]),
              0x130: ([0x130], [0x130], [0x69])}
    for cp in range(LIMIT):
        up = full_upper.get(cp, [upper.get(cp, cp)])
        lo = full_lower.get(cp, [lower.get(cp, cp)])
        ti = full_title.get(cp, [title.get(cp, upper.get(cp, cp))])
        greek_alternative = cp == 0x345 or (cp in full_upper and 0x399 in full_upper[cp] and len(full_upper[cp]) > 1
                                            and 0x1F00 <= cp <= 0x1FFF)
        if cp in turkic or cp == 0xDF or greek_alternative:
            index = len(entries)
            if cp in turkic:
                entry(up, ti, lo, 1)
                entry(*turkic[cp], 0)
            elif cp == 0xDF:
                entry(up, ti, lo, 2)
                entry([0x1E9E], ti, lo, 0)
            else:
                entry(up, ti, lo, 4)
                alternative = [cp] if cp == 0x345 else [title.get(cp, upper.get(cp, cp))]
                entry(alternative, ti, lo, 0)
            kinds[cp] = (6, index)
        elif up == [cp] and lo == [cp]:
            kinds[cp] = (0, 0)
        elif up == [cp] and len(lo) == 1 and ti == [cp]:
            kinds[cp] = (5, delta_index(lo[0] - cp))
        elif lo == [cp] and len(up) == 1 and ti == up:
            kinds[cp] = (4, delta_index(cp - up[0]))
        else:
            kinds[cp] = (6, len(entries))
            entry(up, ti, lo, 0)
    # Alternating pairs: delta 1 upper at even (kind 1) or odd (kind 2) code points.
    one = deltas.index(1) if 1 in deltas else -1
    encoded = []
    for cp, (kind, index) in enumerate(kinds):
        if kind in (4, 5) and index == one:
            upper_here = kind == 5
            kind = 1 if (cp % 2 == 0) == upper_here else 2
            index = 0
        encoded.append((kind << 8) | index)
    assert len(deltas) <= 256 and len(entries) <= 256, (len(deltas), len(entries))
    return encoded, deltas, entries, units


def block_classes(ucd):
    """The character class of every code point: the fallback font lists' block groups."""
    groups = [
        (0, [(0x0000, 0x036F), (0x1D00, 0x1EFF), (0x2C60, 0x2C7F), (0xA720, 0xA7FF), (0xFB00, 0xFB0F),
             (0xFE20, 0xFE2F)]),
        (1, [(0x0370, 0x03FF), (0x1F00, 0x1FFF), (0x2C80, 0x2CFF)]),
        (2, [(0x0400, 0x052F), (0x2DE0, 0x2DFF), (0xA640, 0xA6FF)]),
        (5, [(0x0590, 0x05FF), (0xFB1D, 0xFB4F)]),
        (6, [(0x0600, 0x06FF), (0x0750, 0x077F), (0xFB50, 0xFE0F), (0xFE70, 0xFEFF)]),
        (20, [(0x0E00, 0x0E7F)]), (21, [(0x0E80, 0x0EFF)]),
        (44, [(0x2000, 0x206F), (0x2E00, 0x2E7F)]),
        (45, [(0x2070, 0x20CF), (0x2100, 0x218F), (0x10190, 0x101CF)]),
        (46, [(0x20D0, 0x20FF), (0x2190, 0x21FF), (0x2300, 0x243F), (0x2500, 0x27BF), (0x27F0, 0x27FF),
              (0x2900, 0x297F), (0x2B00, 0x2BFF)]),
        (47, [(0x2200, 0x22FF), (0x27C0, 0x27EF), (0x2980, 0x2AFF), (0x1D400, 0x1EFFF)]),
        (48, [(0x2440, 0x245F)]), (52, [(0x2E80, 0x2EFF)]), (53, [(0x2F00, 0x2FEF)]),
        (55, [(0x3000, 0x303F), (0xFE30, 0xFE6F), (0xFF00, 0xFF9F), (0xFFE0, 0xFFEF)]),
        (56, [(0x3040, 0x30FF), (0x31F0, 0x31FF)]), (57, [(0x3100, 0x312F), (0x31A0, 0x31BF)]),
        (58, [(0x3190, 0x319F)]), (60, [(0x2460, 0x24FF), (0x3220, 0x325F), (0x3280, 0x33FF)]),
        (61, [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF)]),
        (96, [(0x20000, 0x10FFFF)]),
    ]
    named = {c for c, _ in groups}
    values = [None] * LIMIT
    for value, ranges in groups:
        fill(values, [(a, b) for a, b in ranges], value)
    # Every other block gets a class of its own below 96 (those classes have no fallback lists).
    free = iter(c for c in range(96) if c not in named)
    block_starts = sorted((r[0][0], name) for name, r in ucd["Block"].items() if r)
    class_of_block = {}
    for start, name in block_starts:
        for first, last in ucd["Block"][name]:
            for cp in range(first, last + 1):
                if values[cp] is None:
                    if name not in class_of_block:
                        class_of_block[name] = next(free, 95)
                    values[cp] = class_of_block[name]
    return [95 if v is None else v for v in values]


def emit_array(lines, ctype, name, values, per_line=8):
    lines.append(f"const {ctype} {name}[{len(values)}] = {{")
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join(f"0x{v & 0xFFFFFFFF:X}," if v >= 0 else f"{v}," for v in values[i:i + per_line]))
    lines.append("};")


def main():
    scratch, output = sys.argv[1], sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    dump = subprocess.run(["node", os.path.join(here, "dump_ucd.mjs"), scratch], check=True, capture_output=True)
    ucd = json.loads(dump.stdout)
    ucd["Full_Composition_Exclusion"] = json.loads(subprocess.run(
        ["node", "--input-type=module", "-e",
         "const p = await import(process.argv[1]); const r = []; for (const c of p.default) {"
         " const l = r[r.length - 1]; if (l && l[1] + 1 === c) l[1] = c; else r.push([c, c]); }"
         " process.stdout.write(JSON.stringify(r));",
         "file://" + os.path.join(scratch, "node_modules/@unicode/unicode-5.1.0/Binary_Property/"
                                  "Full_Composition_Exclusion/code-points.mjs")],
        check=True, capture_output=True).stdout)
    assigned = assigned_set(ucd)

    cats, encoded_cats = general_categories(ucd)
    script = scripts(ucd)
    grapheme = from_property(ucd["Grapheme_Cluster_Break"], GRAPHEME, 0)
    line = from_property(ucd["Line_Break"], LINE_BREAK, 35)
    word = from_property(ucd["Word_Break"], WORD_BREAK, 7)
    bidi = from_property(ucd["Bidi_Class"], BIDI, 8)
    white = [0] * LIMIT
    fill(white, ucd["White_Space"], 1)
    case, deltas, specials, units = case_tables(ucd)

    tables = [
        Table("kGeneralCategory", to_ranges([v << 5 for v in encoded_cats])),
        Table("kGraphemeScript", to_ranges([(g << 7) | s for g, s in zip(grapheme, script)])),
        Table("kLineWordBreak", to_ranges([(l << 4) | w for l, w in zip(line, word)])),
        Table("kBidiClass", to_ranges(bidi)),
        Table("kEastAsianWidth", to_ranges(east_asian(assigned))),
        Table("kJoiningType", to_ranges(joining(ucd, cats))),
        Table("kWhiteSpace", to_ranges(white)),
        Table("kIgnorables", to_ranges(ignorables(ucd))),
        Table("kCase", to_ranges([((v >> 8) << 8) | (v & 0xFF) for v in case])),
        Table("kCharacterClass", to_ranges(block_classes(ucd))),
    ]
    adjacent, explicit = mirroring(ucd)
    trie, root_children = composition_trie(ucd, assigned)

    lines = ["// Written by tools/unicode/make_unicode_tables.py from Unicode 5.1 data; do not edit.",
             '#include "fonts/core/UnicodeTables.h"', "", "namespace fonts::unicode_tables {", ""]
    for t in tables:
        emit_array(lines, "uint32_t", t.name + "Words", t.words)
        lines.append(f"const RangeTable {t.name} = {{{t.name}Words, {t.end1}, {t.end2}, {t.end3}}};")
        lines.append("")
    emit_array(lines, "uint32_t", "kMirrorPairs", adjacent)
    lines.append(f"const uint32_t kMirrorPairCount = {len(adjacent)};")
    emit_array(lines, "uint32_t", "kMirrorExplicit", [cp | (m << 16) for cp, m in explicit])
    lines.append(f"const uint32_t kMirrorExplicitCount = {len(explicit)};")
    emit_array(lines, "uint32_t", "kCompositionTrie", trie)
    lines.append(f"// The root has {root_children} children.")
    emit_array(lines, "int32_t", "kCaseDeltas", deltas)
    emit_array(lines, "uint32_t", "kCaseSpecials", specials)
    emit_array(lines, "uint16_t", "kCaseUnits", units, 12)
    lines += ["", "} // namespace fonts::unicode_tables", ""]
    with open(output, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
