#!/usr/bin/env python3
"""Writes quarnel.ttf, the printer's dot-matrix font: every character is a
5 x 7 grid of square ink dots, as the marking module's nozzle row puts them
on a log end. Run from this folder: python3 make_quarnel.py"""

import struct

GLYPHS = {
    ' ': [],
    '0': ['.###.', '#...#', '#..##', '#.#.#', '##..#', '#...#', '.###.'],
    '1': ['..#..', '.##..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    '2': ['.###.', '#...#', '....#', '...#.', '..#..', '.#...', '#####'],
    '3': ['#####', '...#.', '..#..', '...#.', '....#', '#...#', '.###.'],
    '4': ['...#.', '..##.', '.#.#.', '#..#.', '#####', '...#.', '...#.'],
    '5': ['#####', '#....', '####.', '....#', '....#', '#...#', '.###.'],
    '6': ['..##.', '.#...', '#....', '####.', '#...#', '#...#', '.###.'],
    '7': ['#####', '....#', '...#.', '..#..', '.#...', '.#...', '.#...'],
    '8': ['.###.', '#...#', '#...#', '.###.', '#...#', '#...#', '.###.'],
    '9': ['.###.', '#...#', '#...#', '.####', '....#', '...#.', '.##..'],
    'A': ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'B': ['####.', '#...#', '#...#', '####.', '#...#', '#...#', '####.'],
    'C': ['.###.', '#...#', '#....', '#....', '#....', '#...#', '.###.'],
    'D': ['###..', '#..#.', '#...#', '#...#', '#...#', '#..#.', '###..'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'F': ['#####', '#....', '#....', '####.', '#....', '#....', '#....'],
    'G': ['.###.', '#...#', '#....', '#.###', '#...#', '#...#', '.####'],
    'H': ['#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'I': ['.###.', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'J': ['..###', '...#.', '...#.', '...#.', '...#.', '#..#.', '.##..'],
    'K': ['#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#'],
    'L': ['#....', '#....', '#....', '#....', '#....', '#....', '#####'],
    'M': ['#...#', '##.##', '#.#.#', '#.#.#', '#...#', '#...#', '#...#'],
    'N': ['#...#', '#...#', '##..#', '#.#.#', '#..##', '#...#', '#...#'],
    'O': ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'P': ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
    'Q': ['.###.', '#...#', '#...#', '#...#', '#.#.#', '#..#.', '.##.#'],
    'R': ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
    'S': ['.####', '#....', '#....', '.###.', '....#', '....#', '####.'],
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'U': ['#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'V': ['#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'W': ['#...#', '#...#', '#...#', '#.#.#', '#.#.#', '#.#.#', '.#.#.'],
    'X': ['#...#', '#...#', '.#.#.', '..#..', '.#.#.', '#...#', '#...#'],
    'Y': ['#...#', '#...#', '.#.#.', '..#..', '..#..', '..#..', '..#..'],
    'Z': ['#####', '....#', '...#.', '..#..', '.#...', '#....', '#####'],
    '-': ['.....', '.....', '.....', '#####', '.....', '.....', '.....'],
    '.': ['.....', '.....', '.....', '.....', '.....', '.##..', '.##..'],
    ':': ['.....', '.##..', '.##..', '.....', '.##..', '.##..', '.....'],
    '/': ['.....', '....#', '...#.', '..#..', '.#...', '#....', '.....'],
    '+': ['.....', '..#..', '..#..', '#####', '..#..', '..#..', '.....'],
    '#': ['.#.#.', '.#.#.', '#####', '.#.#.', '#####', '.#.#.', '.#.#.'],
    'Å': ['..#..', '.....', '.###.', '#...#', '#####', '#...#', '#...#'],
    'Ä': ['.#.#.', '.....', '.###.', '#...#', '#####', '#...#', '#...#'],
    'Ö': ['.#.#.', '.....', '.###.', '#...#', '#...#', '#...#', '.###.'],
}

EM = 1000
PITCH = 100   # from one dot to the next
DOT = 84      # the dot's side
ADVANCE = 6 * PITCH
ASCENT, DESCENT = 800, -200


def dots(rows):
    """The dots of a glyph as squares (x0, y0, x1, y1), top row first."""
    out = []
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            if cell == '#':
                x0 = 50 + c * PITCH
                y0 = (6 - r) * PITCH
                out.append((x0, y0, x0 + DOT, y0 + DOT))
    return out


def glyph_data(squares):
    if not squares:
        return b'', (0, 0, 0, 0)
    xs = [v for s in squares for v in (s[0], s[2])]
    ys = [v for s in squares for v in (s[1], s[3])]
    box = (min(xs), min(ys), max(xs), max(ys))
    points, ends = [], []
    for x0, y0, x1, y1 in squares:
        # Clockwise, as TrueType wants outer contours.
        points += [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
        ends.append(len(points) - 1)
    data = struct.pack('>hhhhh', len(squares), *box)
    data += b''.join(struct.pack('>H', e) for e in ends)
    data += struct.pack('>H', 0)  # no instructions
    data += bytes([0x01] * len(points))  # on curve, two-byte coordinates
    px = py = 0
    xs_bytes = ys_bytes = b''
    for x, y in points:
        xs_bytes += struct.pack('>h', x - px)
        ys_bytes += struct.pack('>h', y - py)
        px, py = x, y
    data += xs_bytes + ys_bytes
    if len(data) % 4:
        data += b'\0' * (4 - len(data) % 4)
    return data, box


def checksum(data):
    data += b'\0' * (-len(data) % 4)
    return sum(struct.unpack('>%dI' % (len(data) // 4), data)) & 0xFFFFFFFF


def name_table(strings):
    records, pool = b'', b''
    for name_id, text in strings:
        raw = text.encode('utf-16-be')
        records += struct.pack('>HHHHHH', 3, 1, 0x409, name_id, len(raw), len(pool))
        pool += raw
    header = struct.pack('>HHH', 0, len(strings), 6 + 12 * len(strings))
    return header + records + pool


def build():
    chars = list(GLYPHS.keys())
    # Glyph 0 is .notdef (an empty frame); then one glyph per character.
    notdef = [(50, 0, 134, 700), (450, 0, 534, 700), (134, 0, 450, 84), (134, 616, 450, 700)]
    outlines = [notdef] + [dots(GLYPHS[c]) for c in chars]
    glyf, loca, boxes = b'', [0], []
    for squares in outlines:
        data, box = glyph_data(squares)
        glyf += data
        loca.append(len(glyf))
        boxes.append(box)
    n = len(outlines)
    max_points = max(4 * len(s) for s in outlines)
    max_contours = max(len(s) for s in outlines)

    cmap_pairs = []
    for i, c in enumerate(chars, start=1):
        cmap_pairs.append((ord(c), i))
        if c.isalpha() and c.lower() != c:
            cmap_pairs.append((ord(c.lower()), i))
    cmap_pairs.sort()
    segs = [(code, code, (gid - code) % 65536) for code, gid in cmap_pairs] + [(0xFFFF, 0xFFFF, 1)]
    seg_x2 = 2 * len(segs)
    search = 2 * (1 << (len(segs).bit_length() - 1))
    sub = struct.pack('>HHHHHHH', 4, 0, 0, seg_x2, search, (search // 2).bit_length() - 1, seg_x2 - search)
    sub += b''.join(struct.pack('>H', s[1]) for s in segs) + struct.pack('>H', 0)
    sub += b''.join(struct.pack('>H', s[0]) for s in segs)
    sub += b''.join(struct.pack('>H', s[2]) for s in segs)
    sub += b''.join(struct.pack('>H', 0) for _ in segs)
    sub = sub[:2] + struct.pack('>H', len(sub)) + sub[4:]
    cmap = struct.pack('>HHHHI', 0, 1, 3, 1, 12) + sub

    x_min = min(b[0] for b in boxes if b != (0, 0, 0, 0))
    y_min = min(b[1] for b in boxes if b != (0, 0, 0, 0))
    x_max = max(b[2] for b in boxes)
    y_max = max(b[3] for b in boxes)
    head = struct.pack('>IIIIHHqqhhhhHHhhh', 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, EM, 0, 0,
                       x_min, y_min, x_max, y_max, 0, 8, 2, 1, 0)
    hhea = struct.pack('>IhhhHhhhhhhhhhhhH', 0x00010000, ASCENT, DESCENT, 0, ADVANCE, 0, 0, x_max, 1, 0, 0,
                       0, 0, 0, 0, 0, n)
    maxp = struct.pack('>IHHHHHHHHHHHHHH', 0x00010000, n, max_points, max_contours, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = b''.join(struct.pack('>Hh', ADVANCE, box[0]) for box in boxes)
    codes = [ord(c) for c in chars]
    os2 = struct.pack('>HhHHHhhhhhhhhhhh', 4, ADVANCE, 400, 5, 0, 650, 700, 0, 140, 650, 700, 0, 480, 50, 300, 0)
    os2 += bytes([2, 11, 6, 9, 0, 0, 0, 0, 0, 0])  # panose: monospaced sans
    os2 += struct.pack('>IIII', 1, 0, 0, 0) + b'BRNC'
    os2 += struct.pack('>HHHhhhHHII', 0x40, min(codes), min(max(codes), 0xFFFF), ASCENT, DESCENT, 0, ASCENT,
                       -DESCENT, 1, 0)
    os2 += struct.pack('>hhHHH', 400, 700, 0, 32, 1)
    post = struct.pack('>IIhhIIIII', 0x00030000, 0, -100, 50, 1, 0, 0, 0, 0)
    name = name_table([
        (0, 'Made for Brannoc by its developers; free to use, copy, change and pass on.'),
        (1, 'quarnel'), (2, 'Regular'), (3, 'quarnel 1.000'), (4, 'quarnel'), (5, 'Version 1.000'),
        (6, 'quarnel'),
    ])
    loca_data = b''.join(struct.pack('>I', o) for o in loca)
    tables = {'OS/2': os2, 'cmap': cmap, 'glyf': glyf, 'head': head, 'hhea': hhea, 'hmtx': hmtx,
              'loca': loca_data, 'maxp': maxp, 'name': name, 'post': post}
    tags = sorted(tables)
    count = len(tags)
    search = 16 * (1 << (count.bit_length() - 1))
    directory = struct.pack('>IHHHH', 0x00010000, count, search, count.bit_length() - 1, count * 16 - search)
    offset = 12 + 16 * count
    body = b''
    for tag in tags:
        data = tables[tag]
        directory += struct.pack('>4sIII', tag.encode('ascii'), checksum(data), offset + len(body), len(data))
        body += data + b'\0' * (-len(data) % 4)
    font = bytearray(directory + body)
    head_offset = offset + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index('head')])
    adjustment = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    font[head_offset + 8:head_offset + 12] = struct.pack('>I', adjustment)
    with open('quarnel.ttf', 'wb') as out:
        out.write(bytes(font))


if __name__ == '__main__':
    build()
