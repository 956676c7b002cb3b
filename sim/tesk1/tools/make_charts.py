#!/usr/bin/env python3
"""Writes the chart layout files that the chart library stand-in ships
(sim/tesk1/data/chart<N>.txt). Run it again after changing a layout; the output
is deterministic.

Every patch gets a reference spectrum (percent reflectance, 380-730 nm in
10 nm steps) synthesised from the RGB value of its colour code, so that the
simulated instruments have a printed sheet to measure. The script checks that
any two lines of a page are told apart by the stand-in's rating rule.
"""
import math
import pathlib
import random

# Colour table of the measuring program (code -> R, G, B).
COLOURS = {
    0: (0x10, 0x10, 0x10), 1: (0x16, 0xA6, 0xD6), 2: (0xDF, 0x0D, 0x91), 3: (0xF8, 0xF8, 0x20),
    4: (0x75, 0xD6, 0xEE), 5: (0xF3, 0x70, 0xBE), 6: (0xCB, 0xCB, 0x00), 7: (0x60, 0x60, 0x60),
    8: (0xCC, 0x00, 0x00), 9: (0x70, 0x5D, 0xA8), 10: (0xE8, 0xE8, 0xE8), 11: (0x73, 0x73, 0x73),
    12: (0x30, 0x30, 0x30), 13: (0x56, 0x56, 0x56), 14: (0xF3, 0x98, 0x00), 15: (0x00, 0x80, 0x00),
    16: (0xFF, 0xFF, 0xFF), 17: (0x90, 0xD7, 0xEC), 18: (0x00, 0x00, 0x00), 19: (0xC8, 0xC8, 0xC8),
    128: (0x8C, 0x8C, 0x8C), 131: (0x8C, 0xF4, 0x5E), 135: (0xA1, 0xA1, 0xA1),
    142: (0xFF, 0xAF, 0x2B), 143: (0x80, 0xFF, 0x80),
}
PALETTE = [0, 1, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 128, 131, 135, 142, 143]
SAMPLES = 36
TOLERANCE = 4.0  # mean absolute difference per patch, percent points (the stand-in's rule)


def reference_spectrum(code, page, line, position):
    r, g, b = (v / 255.0 for v in COLOURS.get(code, (0xFF, 0xFF, 0xFF)))
    # A small, smooth deviation of its own for every patch, as ink on paper has.
    tint = 0.6 * math.sin(0.7 * position + 1.3 * line + 2.1 * page)
    out = []
    for k in range(SAMPLES):
        wl = 380 + 10 * k
        blue = math.exp(-((wl - 445) / 45.0) ** 2)
        green = math.exp(-((wl - 535) / 45.0) ** 2)
        red = 1.0 / (1.0 + math.exp(-(wl - 595) / 18.0))
        mix = (r * red + g * green + b * blue) / (red + green + blue)
        out.append(round(3.0 + 89.0 * mix + tint, 3))
    return out


# How a chart is printed (PostScript points from the page's top left corner):
# A4 pages, the patches of a line side by side from the left edge, the lines
# under each other below the chart's texts. The print-data library stand-in
# draws the patches there, the simulated instruments look for them there.
PAGE_WIDTH, PAGE_HEIGHT = 595, 842
LEFT, TOP, BOTTOM = 60, 200, 90
GAP = 6


def printed_layout(lines, pages_ppl):
    widest = max(pages_ppl)
    pitch = min(60, (PAGE_WIDTH - 2 * LEFT) // widest, (PAGE_HEIGHT - TOP - BOTTOM) // lines)
    return (PAGE_WIDTH, PAGE_HEIGHT, LEFT, TOP, pitch, pitch, pitch - GAP)


def distance(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def build(chart, lines, pages_ppl, seed, fixed_codes=None):
    rng = random.Random(seed)
    for _attempt in range(1000):
        patches = []
        first = 0
        ok = True
        for page, ppl in enumerate(pages_ppl, start=1):
            rows = []
            for line in range(lines):
                row = []
                for column in range(ppl):
                    if fixed_codes:
                        code = fixed_codes[line][column]
                    else:
                        code = rng.choice(PALETTE)
                    row.append((page, line, first + column, code,
                                reference_spectrum(code, page, line, first + column)))
                rows.append(row)
            # Any two lines must differ clearly on at least one patch.
            for a in range(lines):
                for b in range(a + 1, lines):
                    if max(distance(p[4], q[4]) for p, q in zip(rows[a], rows[b])) < 3 * TOLERANCE:
                        ok = False
            for row in rows:
                patches.extend(row)
            first += ppl
        if ok:
            return patches
        if fixed_codes:
            raise SystemExit("chart %d: fixed codes do not tell the lines apart" % chart)
    raise SystemExit("chart %d: no layout found" % chart)


def write(folder, chart, title, lines, pages_ppl, patches):
    path = folder / ("chart%d.txt" % chart)
    with open(path, "w", newline="\n") as f:
        f.write("TESK1-CHART 1\n")
        f.write("# %s\n" % title)
        f.write("# Written by sim/tesk1/tools/make_charts.py; see sim/README.md.\n")
        f.write("chart %d\n" % chart)
        f.write("lines %d\n" % lines)
        for ppl in pages_ppl:
            f.write("page %d\n" % ppl)
        f.write("printed %d %d %d %d %d %d %d\n" % printed_layout(lines, pages_ppl))
        for code in sorted({patch[3] for patch in patches}):
            f.write("colour %d %d %d %d\n" % ((code,) + COLOURS.get(code, (0xFF, 0xFF, 0xFF))))
        for page, line, position, code, spectrum in patches:
            f.write("patch %d %d %d %d %s\n" % (page, line, position, code,
                                                " ".join("%.3f" % v for v in spectrum)))


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "data"
    folder.mkdir(exist_ok=True)
    small = [[16, 1, 2], [3, 18, 8]]
    write(folder, 1, "one page, 2 lines of 3 patches", 2, [3],
          build(1, 2, [3], 1, small))
    write(folder, 2, "three pages, 10 lines of 8 patches", 10, [8, 8, 8],
          build(2, 10, [8, 8, 8], 2))
    write(folder, 3, "two pages, 5 lines of 10 patches", 5, [10, 10],
          build(3, 5, [10, 10], 3))
    write(folder, 4, "one page, 6 lines of 8 patches (a sheet of the i1iSis reader)", 6, [8],
          build(4, 6, [8], 4))
    write(folder, 8, "the layout of chart 1 under chart number 8", 2, [3],
          build(8, 2, [3], 1, small))
    write(folder, 9, "one page, 1 line of 3 patches (a CID of 92 bytes)", 1, [3],
          build(9, 1, [3], 9, [[14, 15, 9]]))


if __name__ == "__main__":
    main()
