#!/usr/bin/env python3
"""The sample product's font: DejaVu Sans (Debian's fonts-dejavu-core, free
licence) under a name of its own, "Demo Notes Sans", so that a test can tell
it from the fonts the system already has. The Vera licence asks for exactly
this: a changed copy carries another name.

    make_font.py OUT.ttf     writes the font (the demo's packing does this)
"""

import struct
import sys
from pathlib import Path

SOURCE = Path('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')
FAMILY = 'Demo Notes Sans'
POSTSCRIPT = 'DemoNotesSans'
# Name records replaced: family, unique id, full name, PostScript name, typographic family.
NEW_NAMES = {1: FAMILY, 3: FAMILY, 4: FAMILY, 6: POSTSCRIPT, 16: FAMILY}


def _checksum(data):
    data = data + b'\0' * (-len(data) % 4)
    return sum(struct.unpack(f'>{len(data) // 4}L', data)) & 0xFFFFFFFF


def _renamed_name_table(table):
    _, count, storage = struct.unpack_from('>HHH', table, 0)
    records, strings = [], b''
    for i in range(count):
        platform, encoding, language, name_id, length, offset = struct.unpack_from('>6H', table, 6 + 12 * i)
        text = table[storage + offset:storage + offset + length]
        if name_id in NEW_NAMES:
            wide = platform in (0, 3)
            text = NEW_NAMES[name_id].encode('utf-16-be' if wide else 'latin-1')
        records.append((platform, encoding, language, name_id, len(text), len(strings)))
        strings += text
    head = struct.pack('>HHH', 0, count, 6 + 12 * count)
    return head + b''.join(struct.pack('>6H', *r) for r in records) + strings


def demo_font(source=SOURCE):
    """The renamed font file's bytes."""
    data = Path(source).read_bytes()
    version, count = struct.unpack_from('>LH', data, 0)
    tables = []
    for i in range(count):
        tag, _, offset, length = struct.unpack_from('>4sLLL', data, 12 + 16 * i)
        body = data[offset:offset + length]
        if tag == b'name':
            body = _renamed_name_table(body)
        if tag == b'head':
            body = body[:8] + b'\0\0\0\0' + body[12:]  # adjustment computed below
        tables.append((tag, body))
    out = bytearray(data[:12])
    offset = 12 + 16 * count
    directory, bodies = b'', b''
    for tag, body in tables:
        directory += struct.pack('>4sLLL', tag, _checksum(body), offset, len(body))
        padded = body + b'\0' * (-len(body) % 4)
        bodies += padded
        offset += len(padded)
    out += directory + bodies
    head = next(i for i, (tag, _) in enumerate(tables) if tag == b'head')
    head_offset = struct.unpack_from('>L', directory, 16 * head + 8)[0]
    struct.pack_into('>L', out, head_offset + 8, (0xB1B0AFBA - _checksum(bytes(out))) & 0xFFFFFFFF)
    assert version in (0x00010000, 0x74727565)
    return bytes(out)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    Path(sys.argv[1]).write_bytes(demo_font())
