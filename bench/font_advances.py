#!/usr/bin/env python3
"""The advances of the printable ASCII characters in a TrueType font, in em,
grouped as the plot's text boxes group them (report/reference_plot.h): the
wide ones (capitals, m, w and @ % ~ ^ < > = + # &) and the rest. It prints the
widest of each group and the font's ascender and descender, the figures the
boxes' bounds must stay above.

    python3 bench/font_advances.py /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \\
        /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

It reads the font's head, hhea, hmtx and cmap (format 4) tables itself.
"""
import struct
import sys

WIDE = set("ABCDEFGHIJKLMNOPQRSTUVWXYZmw@%~^<>=+#&")


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    found = {}
    for i in range(count):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        found[tag.decode("latin-1")] = offset
    return found


def glyph_map(data, cmap):
    """Character code to glyph index, from the first format-4 subtable."""
    count = struct.unpack(">H", data[cmap + 2:cmap + 4])[0]
    for i in range(count):
        offset = struct.unpack(">I", data[cmap + 8 + 8 * i:cmap + 12 + 8 * i])[0]
        table = cmap + offset
        if struct.unpack(">H", data[table:table + 2])[0] != 4:
            continue
        segments = struct.unpack(">H", data[table + 6:table + 8])[0] // 2
        ends_at = table + 14
        starts_at = ends_at + 2 * segments + 2
        deltas_at = starts_at + 2 * segments
        ranges_at = deltas_at + 2 * segments
        ends = struct.unpack(">%dH" % segments, data[ends_at:ends_at + 2 * segments])
        starts = struct.unpack(">%dH" % segments, data[starts_at:starts_at + 2 * segments])
        deltas = struct.unpack(">%dh" % segments, data[deltas_at:deltas_at + 2 * segments])
        ranges = struct.unpack(">%dH" % segments, data[ranges_at:ranges_at + 2 * segments])
        glyphs = {}
        for s in range(segments):
            for code in range(starts[s], min(ends[s], 126) + 1):
                if ranges[s] == 0:
                    glyph = (code + deltas[s]) & 0xFFFF
                else:
                    at = ranges_at + 2 * s + ranges[s] + 2 * (code - starts[s])
                    glyph = struct.unpack(">H", data[at:at + 2])[0]
                    glyph = (glyph + deltas[s]) & 0xFFFF if glyph else 0
                glyphs[code] = glyph
        return glyphs
    raise SystemExit("no format-4 character map")


for path in sys.argv[1:]:
    data = open(path, "rb").read()
    where = tables(data)
    units = struct.unpack(">H", data[where["head"] + 18:where["head"] + 20])[0]
    hhea = where["hhea"]
    ascender, descender = struct.unpack(">hh", data[hhea + 4:hhea + 8])
    metrics = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
    glyphs = glyph_map(data, where["cmap"])

    def advance(character):
        glyph = min(glyphs.get(ord(character), 0), metrics - 1)
        at = where["hmtx"] + 4 * glyph
        return struct.unpack(">H", data[at:at + 2])[0] / units

    printable = [chr(code) for code in range(32, 127)]
    wide = max(printable, key=lambda c: advance(c) if c in WIDE else 0)
    narrow = max(printable, key=lambda c: advance(c) if c not in WIDE else 0)
    print(f"{path}: ascender {ascender / units:.3f} em, descender {-descender / units:.3f} em; "
          f"widest narrow {narrow!r} {advance(narrow):.3f} em, widest wide {wide!r} {advance(wide):.3f} em")
