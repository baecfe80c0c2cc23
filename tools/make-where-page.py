#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the demo page site/moon/where.html.

moonpeek reads a page in chunks of 8097 bytes and shows the first five bytes of each, so
what the window shows is what stands at the multiples of 8097. Some of those places are
chosen: invisible padding (an HTML comment of spaces) is sized so that a chosen text starts
exactly there. The others fall where the text before them puts them. BOUNDARIES says what
each shows; the page is refused if any of them moved.

No line of the page is longer than LINE_LIMIT bytes: lintian reads an .html file with a line
over 512 bytes as something built from a source that is missing (source-is-missing), and
the package ships the page.

    python3 tools/make-where-page.py            writes the page
    python3 tools/make-where-page.py --check    exits 1 unless the committed page is the output
"""

import argparse
import pathlib
import sys

CHUNK = 8097
PIECE = 5  # the bytes of each chunk that the window shows
LINE_LIMIT = 100
PAGE = pathlib.Path(__file__).resolve().parent.parent / "site" / "moon" / "where.html"

# One line per chunk boundary: its number, the bytes that start the chunk, what it shows.
# A padding slot below names the boundary it serves; the others fall where they fall.
BOUNDARIES = [
    (0, b"<!DOC", "the page's first bytes: plain ASCII"),
    (1, b"ung i", "ASCII from the middle of a sentence, where the text puts it"),
    (2, "Σε".encode() + "λ".encode()[:1], "two Greek letters, then a piece cut inside the third"),
    (3, "ü".encode()[1:] + "ße ".encode(), "a piece that starts inside a character (Grüße)"),
    (4, "Лу".encode() + "н".encode()[:1], "two Cyrillic letters, then a piece cut inside the third"),
    (5, b"ins c", "ASCII, where the text puts it"),
    (6, b"seine", "ASCII, where the text puts it"),
    (7, b" 27.6", "the last chunk, shorter than the others"),
]

HEAD = """<!DOCTYPE html>
<!-- SPDX-License-Identifier: MIT -->
<html lang="en">
<head>
<meta charset="utf-8">
<title>Where is the Moon? — Où est la Lune ? — Wo ist der Mond?</title>
</head>
<body>
<h1>Where is the Moon tonight?</h1>
<p>The Moon goes round the Earth once every 27.3 days, and because the Earth moves round the
Sun meanwhile, it takes 29.5 days to come back to the same phase. Each day it rises about fifty
minutes later than the day before, and it drifts eastwards against the stars by roughly its own
width every hour: about thirteen degrees a day.</p>
<p>Its distance changes too: at perigee it comes within about 363 300 km, at apogee it swings
out to about 405 500 km. Light from its surface takes a little over 1.28 seconds to reach you.</p>
<h2>Names of the Moon — Noms de la Lune — Namen des Mondes</h2>
<ul>
<li>Moon</li>
<li>Lune</li>
<li>Mond</li>
<li>Luna</li>
<li>Σελήνη</li>
<li>Луна</li>
<li>Ay</li>
<li>Månen</li>
<li>Księżyc</li>
</ul>
<h2>A month of moon-watching, day by day</h2>
"""

TAIL = """<h2>Why it is never in the same place two nights running</h2>
<p>Every night the Moon stands further east among the stars than the night before, so it
rises later, and the part of it the Sun lights up grows or shrinks. Look for it in the west
after sunset in its first week, high in the south at sunset around first quarter, rising in the
east as the Sun sets when it is full, and in the morning sky before dawn in its last week.</p>
<p>Bonne observation ! Viel Spaß beim Beobachten! Ясного неба! Καλή παρατήρηση!</p>
</body>
</html>
"""

VIEW = (
    "<p>Through binoculars you can see the terminator, the line between lunar day and night, "
    "where shadows are longest and craters stand out most sharply. Near it, mountains catch "
    "the sunrise while the plains below are still dark. Maria such as Mare Tranquillitatis, "
    "Mare Serenitatis and Oceanus Procellarum are old lava plains; the bright highlands between "
    "them are older still. Der Mond zeigt uns immer dieselbe Seite: seine Drehung ist an seinen "
    "Umlauf gebunden. La Lune nous montre toujours la même face. Луна всегда повёрнута к Земле "
    "одной стороной. </p>\n"
)

# The name of each day: in the heading, then in French, German and Russian. The names go
# round every thirteen days; on some days each language has its own.
OWN_NAMES = ("Lune", "Mond", "Луна")
NAMES = [
    ("Moon", None),
    ("Lune", None),
    ("Mond", None),
    ("Luna", None),
    ("Σελήνη", None),
    ("Луна", None),
    ("Mond", OWN_NAMES),
    ("Σελήνη", OWN_NAMES),
    ("Σελήνη", OWN_NAMES),
    ("Ay", None),
    ("Månen", None),
    ("Księżyc", None),
    ("Луна", OWN_NAMES),
]

PHASES = [
    (2, "new moon"),
    (6, "waxing crescent"),
    (10, "first quarter"),
    (14, "waxing gibbous"),
    (17, "full moon"),
    (21, "waning gibbous"),
    (25, "last quarter"),
    (29, "waning crescent"),
    (30, "new moon"),
]
LIT = [0, 1, 4, 10, 17, 25, 35, 45, 55, 65, 75, 83, 90, 96, 99,
       100, 99, 96, 90, 83, 75, 65, 55, 45, 35, 25, 17, 10, 4, 1]
KM = [393163, 388621, 383861, 379128, 374669, 370713, 367467, 365097, 363727, 363427,
      364214, 366046, 368828, 372417, 376627, 381239, 386014, 390706, 395072, 398885,
      401947, 404101, 405235, 405289, 404262, 402206, 399228, 395482, 391162, 386491]
DIRECTIONS = ["east-south-east", "south-east", "south-south-east", "south", "south-south-west",
              "south-west", "west-south-west", "west", "east"]


class Pad:
    """A comment of spaces on lines of its own, sized so that `target`, the next time it
    occurs after the comment, starts `offset` bytes before the start of chunk `boundary`."""

    def __init__(self, boundary, target, offset=0):
        self.boundary, self.target, self.offset = boundary, target.encode(), offset


# Where the padding goes: after the given day's section has this many of its parts.
PADDING = {
    (6, "end"): Pad(2, "Σελήνη"),
    (10, "end"): Pad(3, "Grüße", offset=len("Grü".encode()) - 1),
    (13, "before view"): Pad(4, "Луна всегда"),
}


def spaced(*words):
    """Words with one space between, an empty one left out."""
    return " ".join(word for word in words if word)


def day_parts(day):
    """The section of one day, as a list of byte strings and Pad slots."""
    heading, own = NAMES[day % 13]
    french, german, russian = own if own else (heading,) * 3
    phase = next(name for last, name in PHASES if day <= last)
    age = (day - 1) * 29.53 / 30
    rise = (6 * 60 + 20 + 50 * (day - 1)) % (24 * 60)
    altitude = 10 + (7 * day) % 50
    parts = [
        f'<section id="day-{day}">\n<h3>{spaced(f"Day {day}", "—", heading, "—", phase)}</h3>\n'
        f"<p>Age {age:.1f} days, {LIT[day - 1]} % lit, {KM[day - 1]} km away. It rises near "
        f"{rise // 60:02d}:{rise % 60:02d} local time; at nine in the evening look "
        f"{DIRECTIONS[(day - 1) % 9]}, about {altitude}° above the horizon.</p>\n"
        f"<p>{spaced('Nom du jour :', '«', french, '»', '·')} Heute heißt er „{german}“ · "
        f"{spaced('Сегодня:', russian, '·')} Grüße vom Mond, de la Lune, από τη Σελήνη, .</p>\n"
        .encode()
    ]
    if (day, "before view") in PADDING:
        parts.append(PADDING[(day, "before view")])
    parts.append(VIEW.encode() * 2)
    if (day, "end") in PADDING:
        parts.append(PADDING[(day, "end")])
    parts.append(b"</section>\n")
    return parts


def padding(size, column):
    """A comment of exactly `size` bytes, begun at `column` and ending its line, whose
    spaces are cut into lines no longer than LINE_LIMIT."""
    body, remaining = b"", size - len("<!---->\n")
    column += len("<!--")
    while column + remaining + len("-->") > LINE_LIMIT:
        # End this line, but keep one byte of what is left for the newline.
        fill = max(0, min(LINE_LIMIT - column, remaining - 1))
        body += b" " * fill + b"\n"
        remaining -= fill + 1
        column = 0
    return b"<!--" + body + b" " * remaining + b"-->\n"


def make_page():
    parts = [HEAD.encode()]
    for day in range(1, 31):
        parts.extend(day_parts(day))
    parts.append(TAIL.encode())

    # Each slot is sized from the bytes before it and the text after it, up to its target.
    page = b""
    for index, part in enumerate(parts):
        if isinstance(part, bytes):
            page += part
            continue
        after = b"".join(p for p in parts[index + 1:] if isinstance(p, bytes))
        found = after.find(part.target)
        size = part.boundary * CHUNK - part.offset - len(page) - found
        if found < 0 or size < len("<!---->\n"):
            sys.exit(f"no room to put {part.target.decode()!r} at chunk {part.boundary}")
        page += padding(size, len(page) - page.rfind(b"\n") - 1)
    return wrap(page)


def wrap(page):
    """The page with each line longer than LINE_LIMIT broken at its last space that fits.
    A newline takes the place of the space, so no byte moves and every chunk starts where it
    did; and a space is a byte of its own in UTF-8, so no character is cut. The spaces that
    chunk starts show are kept, or the window would show a line break."""
    shown = {start + i for start in range(0, len(page), CHUNK) for i in range(PIECE)}
    page = bytearray(page)
    start, line = 0, 1
    while start < len(page):
        end = page.find(b"\n", start)
        end = len(page) if end < 0 else end
        if end - start > LINE_LIMIT:
            space = page.rfind(b" ", start + 1, start + LINE_LIMIT + 1)
            while space in shown:
                space = page.rfind(b" ", start + 1, space)
            if space < 0:
                sys.exit(f"line {line} has no space to break it at within {LINE_LIMIT} bytes")
            page[space] = ord("\n")
            end = space
        start, line = end + 1, line + 1
    return bytes(page)


def check_boundaries(page):
    for boundary, start, what in BOUNDARIES:
        seen = page[boundary * CHUNK:boundary * CHUNK + len(start)]
        if seen != start:
            sys.exit(f"chunk {boundary} should start with {start!r} ({what}), not {seen!r}")
    if len(page) // CHUNK + 1 != len(BOUNDARIES):
        sys.exit(f"the page has {len(page) // CHUNK + 1} chunks, BOUNDARIES names {len(BOUNDARIES)}")


def check_lines(page, name):
    """Refuses a page with a line over LINE_LIMIT bytes, naming the first few."""
    long_lines = [f"line {number} is {len(line)} bytes"
                  for number, line in enumerate(page.split(b"\n"), 1) if len(line) > LINE_LIMIT]
    if long_lines:
        more = f" (and {len(long_lines) - 3} more)" if len(long_lines) > 3 else ""
        sys.exit(f"{name}: {', '.join(long_lines[:3])}{more}, over the limit of {LINE_LIMIT};"
                 f" lintian takes an .html file with a line over 512 bytes for one whose source"
                 f" is missing (source-is-missing)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed page instead of writing it")
    parser.add_argument("--page", type=pathlib.Path, default=PAGE)
    args = parser.parse_args()
    page = make_page()
    check_boundaries(page)
    check_lines(page, pathlib.Path(__file__).name + "'s page")
    if not args.check:
        args.page.write_bytes(page)
        return 0
    committed = args.page.read_bytes()
    check_lines(committed, args.page)
    if committed == page:
        return 0
    first = next((i for i, (a, b) in enumerate(zip(committed, page)) if a != b),
                 min(len(committed), len(page)))
    print(f"{args.page} is not what {pathlib.Path(__file__).name} makes: the first difference"
          f" is at byte {first} ({len(committed)} bytes committed, {len(page)} made)",
          file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
