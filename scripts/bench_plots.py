#!/usr/bin/env python3
"""Draws vemo_bench's tables as SVG plots: milliseconds per view by level for each image
(cold and warm, the library beside its peers) and views per second by threads.

    bench_plots.py TABLES.md OUT_DIR

TABLES.md is vemo_bench's Markdown output, or a README holding it (headings may sit one level
lower). Writes bench-ms-per-view-NAME.svg per image and bench-views-per-second.svg into OUT_DIR
and prints each file's name. Standard library only."""

import math
import os
import re
import sys
from xml.sax.saxutils import escape

COLOURS = ["#1f6fb4", "#7fb2e0", "#e07b1f", "#f2b36b", "#5a9e48", "#9467bd"]


def tables(lines):
    """(heading path, rows) for each Markdown table; rows are lists of cell text, header first."""
    heading = {}
    found = []
    rows = []
    for line in lines + [""]:
        m = re.match(r"^(#{2,6}) (.*)", line)
        if m:
            depth = len(m.group(1))
            heading = {d: t for d, t in heading.items() if d < depth}
            heading[depth] = m.group(2)
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if not all(re.fullmatch(r"-+", c) for c in cells):
                rows.append(cells)
        elif rows:
            found.append(([heading[d] for d in sorted(heading)], rows))
            rows = []
    return found


def median(cell):
    """The median of a 'median / p95 (n)' cell, or of a plain number."""
    m = re.match(r"\s*([0-9.]+)", cell)
    return float(m.group(1)) if m else None


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<rect width="100%" height="100%" fill="white"/>\n'
            + "\n".join(body) + "\n</svg>\n")


def text(x, y, s, anchor="middle", extra="", size=12):
    return (f'<text x="{x:.1f}" y="{y:.1f}" text-anchor="{anchor}" font-family="sans-serif" font-size="{size}" '
            f'{extra}>{escape(s)}</text>')


def grouped_bars(title, groups, series, values, y_label, log):
    """values[g][s]: one bar per series in each group; None leaves a gap."""
    width, height = 820, 360
    left, right, top, bottom = 70, 230, 40, 50
    plot_w, plot_h = width - left - right, height - top - bottom
    shown = [v for row in values for v in row if v]
    lo, hi = min(shown), max(shown)
    if log:
        lo_e, hi_e = math.floor(math.log10(lo)), math.ceil(math.log10(hi))
        hi_e = max(hi_e, lo_e + 1)
        ticks = [10 ** e for e in range(lo_e, hi_e + 1)]
        scale = lambda v: (math.log10(v) - lo_e) / (hi_e - lo_e)
    else:
        step = 10 ** math.floor(math.log10(hi))
        step = step / 2 if hi / step < 4 else step
        ticks = [i * step for i in range(int(hi / step) + 2)]
        scale = lambda v: v / ticks[-1]
    body = [text(width / 2, 22, title, extra='font-weight="bold"', size=14)]
    for t in ticks:
        y = top + plot_h * (1 - scale(t))
        body.append(f'<line x1="{left}" y1="{y:.1f}" x2="{left + plot_w}" y2="{y:.1f}" stroke="#ddd"/>')
        body.append(text(left - 6, y + 4, f"{t:g}", "end"))
    body.append(text(16, top + plot_h / 2, y_label, extra=f'transform="rotate(-90 16 {top + plot_h / 2})"'))
    group_w = plot_w / len(groups)
    bar_w = group_w * 0.8 / len(series)
    for g, name in enumerate(groups):
        x0 = left + g * group_w + group_w * 0.1
        for s in range(len(series)):
            v = values[g][s]
            if not v:
                continue
            h = plot_h * max(scale(v), 0.0)
            body.append(f'<rect x="{x0 + s * bar_w:.1f}" y="{top + plot_h - h:.1f}" width="{bar_w - 1:.1f}" '
                        f'height="{h:.1f}" fill="{COLOURS[s % len(COLOURS)]}"><title>{escape(series[s])}: '
                        f'{v:g}</title></rect>')
        body.append(text(left + g * group_w + group_w / 2, top + plot_h + 18, name))
    body.append(f'<line x1="{left}" y1="{top + plot_h}" x2="{left + plot_w}" y2="{top + plot_h}" stroke="#333"/>')
    for s, name in enumerate(series):
        y = top + 10 + s * 20
        body.append(f'<rect x="{left + plot_w + 16}" y="{y - 10}" width="12" height="12" '
                    f'fill="{COLOURS[s % len(COLOURS)]}"/>')
        body.append(text(left + plot_w + 34, y, name, "start"))
    return svg(width, height, body)


def ms_per_view(path, rows):
    """Grouped by 'level pass', a bar per reader (the columns that end in ' ms')."""
    header = rows[0]
    readers = [i for i, h in enumerate(header) if h.endswith(" ms")]
    groups = [f"{r[0]} {r[1]}" for r in rows[1:]]
    values = [[median(r[i]) for i in readers] for r in rows[1:]]
    series = [header[i][:-3] for i in readers]
    return grouped_bars(f"ms per 1024 x 768 view, median (log scale): {path}", groups, series, values,
                        "milliseconds per view", log=True)


def views_per_second(rows):
    header = rows[0]
    columns = [i for i, h in enumerate(header) if "views/s" in h]
    groups = [f"{r[0]} thread" + ("" if r[0] == "1" else "s") for r in rows[1:]]
    values = [[median(r[i]) for i in columns] for r in rows[1:]]
    series = [header[i].replace(" views/s", "") for i in columns]
    return grouped_bars("views per second at level 0, one handle", groups, series, values, "views per second",
                        log=False)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        found = tables(f.read().splitlines())
    os.makedirs(sys.argv[2], exist_ok=True)
    made = []
    for headings, rows in found:
        section = next((h for h in headings if re.match(r"\d+\. ", h)), "")
        if section.startswith("2. ") and rows[0][:2] == ["level", "pass"]:
            m = re.search(r"\(([^)]+)\)\s*$", headings[-1])
            image = m.group(1) if m else headings[-1]
            name = "bench-ms-per-view-" + re.sub(r"[^A-Za-z0-9]+", "-", image).strip("-") + ".svg"
            made.append((name, ms_per_view(image, rows)))
        elif section.startswith("3. ") and rows[0][0] == "threads":
            made.append(("bench-views-per-second.svg", views_per_second(rows)))
    if not made:
        sys.exit(f"{sys.argv[1]}: no benchmark tables found")
    for name, content in made:
        with open(os.path.join(sys.argv[2], name), "w", encoding="utf-8") as f:
            f.write(content)
        print(name)


if __name__ == "__main__":
    main()
