#!/usr/bin/env python3
"""Draws Purrnote's cat artwork and synthesises its purring sound.

Every picture is SVG written here and rasterised with rsvg-convert (Debian librsvg2-bin); the
sound is computed sample by sample. Both are byte-reproducible, so the committed files can be
checked against a fresh run:
    python3 scripts/make-artwork.py resources/artwork
writes tray-0.png … tray-5.png (84×84), cat-atlas.png (420×672), record-atlas.png (600×720),
purrnote.ico (16, 20, 24, 32, 48 and 256 px) and purring.wav (24 kHz mono 16-bit, 10.2 s).
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

FUR = "#F4A347"
FUR_DARK = "#D9792B"
LINE = "#3A281E"
CREAM = "#FFF1DC"
PINK = "#F59AAE"
MOUTH = "#7A2232"
TONGUE = "#F07A93"
EYE = "#2A1D16"
RECORD_RED = "#E0344F"
AMBER = "#F5B73B"
BLUE = "#2F7FE0"


def fmt(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


def ear(side, up, detail):
    """One ear in the 100-unit design box; side -1 is the left ear, +1 the right."""
    cx = 50 + side * 19
    base_in = (50 + side * 6, 31)
    base_out = (50 + side * 38, 46)
    tip = (50 + side * 31, 7)
    inner = [(50 + side * 12, 33), (50 + side * 30, 15), (50 + side * 32, 41)]
    angle = 0 if up else side * 62
    outer_path = (
        f"M{fmt(base_in[0])},{fmt(base_in[1])} "
        f"Q{fmt(50 + side * 22)},{fmt(12)} {fmt(tip[0])},{fmt(tip[1])} "
        f"Q{fmt(50 + side * 39)},{fmt(24)} {fmt(base_out[0])},{fmt(base_out[1])} Z"
    )
    inner_path = "M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in inner) + " Z"
    stroke = 4.2 if detail else 6
    parts = [
        f'<g transform="rotate({angle} {fmt(cx)} 38)">',
        f'<path d="{outer_path}" fill="{FUR}" stroke="{LINE}" stroke-width="{stroke}" stroke-linejoin="round"/>',
        f'<path d="{inner_path}" fill="{PINK}" stroke="{PINK}" stroke-width="2" stroke-linejoin="round"/>',
        "</g>",
    ]
    return "".join(parts)


def eyes(open_, detail):
    out = []
    for x in (34, 66):
        if open_:
            out.append(f'<ellipse cx="{x}" cy="55" rx="{6.5 if detail else 8}" ry="{8 if detail else 9}" fill="{EYE}"/>')
            if detail:
                out.append(f'<circle cx="{x + 2.2}" cy="51.8" r="2.4" fill="#FFFFFF"/>')
        else:
            w = 7 if detail else 8.5
            out.append(
                f'<path d="M{fmt(x - w)},54 Q{x},{62 if detail else 64} {fmt(x + w)},54" fill="none" '
                f'stroke="{EYE}" stroke-width="{3.6 if detail else 5.5}" stroke-linecap="round"/>'
            )
    return "".join(out)


# Mouth poses: 0 closed, then (width, height) of the open mouth; 3 is the round "o".
MOUTHS = {1: (9, 5.5), 2: (12, 9), 3: (8.5, 10.5), 4: (15, 12.5)}


def mouth(column, detail):
    if column == 0:
        w = 2.6 if detail else 4.5
        return (
            f'<path d="M41,71 Q45.5,76.5 50,71 Q54.5,76.5 59,71" fill="none" stroke="{LINE}" '
            f'stroke-width="{w}" stroke-linecap="round" stroke-linejoin="round"/>'
        )
    w, h = MOUTHS[column]
    if not detail:
        w, h = w * 1.25, h * 1.25
    top = 70
    cy = top + h / 2
    tongue = (
        f'<ellipse cx="50" cy="{fmt(top + h * 0.78)}" rx="{fmt(w * 0.32)}" ry="{fmt(h * 0.26)}" fill="{TONGUE}"/>'
        if h >= 8
        else ""
    )
    return (
        f'<ellipse cx="50" cy="{fmt(cy)}" rx="{fmt(w / 2)}" ry="{fmt(h / 2)}" fill="{MOUTH}" '
        f'stroke="{LINE}" stroke-width="{2.4 if detail else 4}"/>' + tongue
    )


def whiskers():
    lines = []
    for side in (-1, 1):
        for dy, slope in ((-3, -4), (1.5, 0), (6, 4)):
            x0, x1 = 50 + side * 22, 50 + side * 46
            lines.append(
                f'<path d="M{x0},{fmt(66 + dy)} L{x1},{fmt(66 + dy + slope)}" stroke="{LINE}" '
                f'stroke-width="1.5" stroke-linecap="round" opacity="0.75"/>'
            )
    return "".join(lines)


def cat(left_up=True, right_up=True, eyes_open=True, mouth_column=0, detail=True):
    """The cat's head in a 100×100 design box. Without detail (small icons) strokes are bolder
    and whiskers and stripes are left out so that ears, eyes and mouth stay readable."""
    stroke = 4.2 if detail else 6
    parts = [ear(-1, left_up, detail), ear(1, right_up, detail)]
    parts.append(
        f'<ellipse cx="50" cy="59" rx="40" ry="33" fill="{FUR}" stroke="{LINE}" stroke-width="{stroke}"/>'
    )
    if detail:
        for dx, h in ((-7, 9), (0, 12), (7, 9)):
            parts.append(
                f'<path d="M{50 + dx},{28} L{50 + dx},{28 + h}" stroke="{FUR_DARK}" stroke-width="3.4" '
                f'stroke-linecap="round"/>'
            )
    parts.append(f'<ellipse cx="43" cy="71" rx="10" ry="8" fill="{CREAM}"/>')
    parts.append(f'<ellipse cx="57" cy="71" rx="10" ry="8" fill="{CREAM}"/>')
    parts.append(eyes(eyes_open, detail))
    parts.append(mouth(mouth_column, detail))
    parts.append(
        f'<path d="M45.5,63.5 L54.5,63.5 L50,68.5 Z" fill="{PINK}" stroke="{LINE}" '
        f'stroke-width="{1.6 if detail else 2.5}" stroke-linejoin="round"/>'
    )
    if detail:
        parts.append(whiskers())
    return "".join(parts)


def badge(kind):
    """A small sign in the bottom corner of a tray pose."""
    if kind == "record":
        return f'<circle cx="83" cy="83" r="14" fill="{RECORD_RED}" stroke="#FFFFFF" stroke-width="4"/>'
    if kind == "warning":
        return (
            f'<path d="M17,70 L31,95 L3,95 Z" fill="{AMBER}" stroke="{LINE}" stroke-width="3" stroke-linejoin="round"/>'
            f'<path d="M17,78 L17,86" stroke="{LINE}" stroke-width="4" stroke-linecap="round"/>'
            f'<circle cx="17" cy="91" r="2.2" fill="{LINE}"/>'
        )
    if kind == "text":
        bars = "".join(
            f'<path d="M{x},{83 - h} L{x},{83 + h}" stroke="#FFFFFF" stroke-width="3.6" stroke-linecap="round"/>'
            for x, h in ((76, 4), (83, 8), (90, 4))
        )
        return f'<circle cx="83" cy="83" r="15" fill="{BLUE}" stroke="#FFFFFF" stroke-width="3.5"/>' + bars
    raise ValueError(kind)


def svg(width, height, body):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}">{body}</svg>'
    )


def placed(body, x, y, scale):
    return f'<g transform="translate({fmt(x)} {fmt(y)}) scale({fmt(scale)})">{body}</g>'


# Tray states: 0 idle with the PC sound on, 1 recording, 2 idle offline, 3 recording with a
# failed source, 4 recognising, 5 recognising while recording.
TRAY_POSES = [
    dict(cat=dict(eyes_open=False), badges=[]),
    dict(cat=dict(eyes_open=True), badges=["record"]),
    dict(cat=dict(eyes_open=False, right_up=False), badges=[]),
    dict(cat=dict(eyes_open=True, right_up=False), badges=["warning", "record"]),
    dict(cat=dict(eyes_open=False, mouth_column=2), badges=["text"]),
    dict(cat=dict(eyes_open=True, mouth_column=2), badges=["record"]),
]


def tray_svg(state):
    pose = TRAY_POSES[state]
    body = cat(detail=False, **pose["cat"]) + "".join(badge(b) for b in pose["badges"])
    return svg(84, 84, placed(body, 0, 0, 0.84))


def frame_cat(column, row, detail):
    return cat(left_up=bool(row & 1), right_up=bool(row & 2), eyes_open=bool(row & 4),
               mouth_column=column, detail=detail)


def atlas_svg(cell_w, cell_h, size, detail):
    cells = []
    for row in range(8):
        for column in range(5):
            x = column * cell_w + (cell_w - size) / 2
            y = row * cell_h + (cell_h - size) / 2
            cells.append(placed(frame_cat(column, row, detail), x, y, size / 100))
    return svg(cell_w * 5, cell_h * 8, "".join(cells))


def icon_svg(size):
    body = cat(eyes_open=True, detail=size >= 48)
    return svg(size, size, f'<g transform="scale({fmt(size / 100)})">{body}</g>')


def rasterise(svg_text, png_path, size=None):
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(svg_text)
        source = f.name
    try:
        command = ["rsvg-convert", "--format=png", "--output", png_path, source]
        if size:
            command[1:1] = ["--width", str(size), "--height", str(size)]
        subprocess.run(command, check=True)
    finally:
        os.unlink(source)


def write_icon(path, pngs):
    """An ICO whose images are PNGs (read by Windows since Vista)."""
    out = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    for size, data in pngs:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(data for _, data in pngs))


RATE = 24000
LOOP_SECONDS = 10.2  # six breaths of 1.7 s; every periodic part repeats a whole number of times


def purring_samples():
    """A purr: bursts of low rumbling noise at 25 Hz, louder while breathing in, in six breaths.
    The noise is filtered over the loop twice and the second pass kept, so that the filter's state
    at the end matches the start and the loop has no seam."""
    n = round(RATE * LOOP_SECONDS)
    rng = random.Random(120)
    white = [rng.uniform(-1.0, 1.0) for _ in range(n)]
    low = 0.0
    band = 0.0
    noise = [0.0] * n
    for _ in range(2):
        for i in range(n):
            low += 0.06 * (white[i] - low)  # low-pass about 230 Hz
            band += 0.015 * (low - band)  # minus the rumble below about 60 Hz
            noise[i] = low - band
    peak = max(abs(v) for v in noise)
    breath = LOOP_SECONDS / 6
    samples = []
    for i in range(n):
        t = i / RATE
        phase = (t % breath) / breath
        # Breathing in for 55 % of a breath, out for 40 %, a short rest between.
        if phase < 0.55:
            envelope = math.sin(math.pi * phase / 0.55) ** 0.6
        elif 0.58 < phase < 0.98:
            envelope = 0.7 * math.sin(math.pi * (phase - 0.58) / 0.40) ** 0.6
        else:
            envelope = 0.0
        pulse = 0.5 - 0.5 * math.cos(2 * math.pi * 25 * t)
        rumble = math.sin(2 * math.pi * 25 * t) * 0.35 + math.sin(2 * math.pi * 50 * t) * 0.15
        value = envelope * (pulse ** 2 * noise[i] / peak * 0.9 + rumble * pulse)
        samples.append(max(-32767, min(32767, round(value * 0.55 * 32767))))
    return samples


def write_purring(path):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack(f"<{len(s := purring_samples())}h", *s))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for state in range(len(TRAY_POSES)):
        rasterise(tray_svg(state), os.path.join(folder, f"tray-{state}.png"))
    rasterise(atlas_svg(84, 84, 84, True), os.path.join(folder, "cat-atlas.png"))
    rasterise(atlas_svg(120, 90, 90, True), os.path.join(folder, "record-atlas.png"))
    pngs = []
    with tempfile.TemporaryDirectory() as work:
        for size in (16, 20, 24, 32, 48, 256):
            target = os.path.join(work, f"{size}.png")
            rasterise(icon_svg(size), target)
            with open(target, "rb") as f:
                pngs.append((size, f.read()))
    write_icon(os.path.join(folder, "purrnote.ico"), pngs)
    write_purring(os.path.join(folder, "purring.wav"))


if __name__ == "__main__":
    main(sys.argv[1])
