"""The demo, whose script packs its payload with a wildcard record, installs
under Wine exactly as the same tree listed record by record: the same files
with the same bytes, the same uninstall data."""

import re
import unittest

from product import pack, stage_demo
from test_installation import DEMO_DIR
from wine import fresh_machine
from wine_case import WineTestCase

RECORD = re.compile(r'^(\d+)=(.*)$')


def listed_records(product):
    """The demo's [Files] records with each wildcard "\\**" replaced by the
    files below its folder, in the order mksetup documents (key order; the
    relative paths part by part, in byte order; files that an explicit record
    names left out), numbered from 0. Written here without mksetup."""
    lines = (product / 'kwsetup.ini').read_bytes().decode('cp1252').splitlines()
    start = lines.index('[Files]') + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith('[')), len(lines))
    records = sorted(((int(m[1]), m[2]) for m in map(RECORD.match, lines[start:end]) if m), key=lambda r: r[0])
    explicit = {text.split('?')[0].upper() for _, text in records if '*' not in text}
    out = []
    for _, text in records:
        target, rest = text.split('?', 1)
        if not target.endswith('\\**'):
            out.append(text)
            continue
        prefix = target[:-3]
        files = sorted((p.relative_to(product / 'files').parts for p in (product / 'files').rglob('*')
                        if p.is_file() and not p.relative_to(product / 'files').parts[0].startswith('<')))
        for parts in files:
            expanded = prefix + '\\' + '\\'.join(parts)
            if expanded.upper() not in explicit:
                out.append(expanded + '?' + rest)
    return lines[:start], out, lines[end:]


class WildcardDemo(WineTestCase):
    def installed(self, machine, setup):
        win = machine.put_file(setup, r'C:\kwtest\setup.exe')
        result = machine.wine([win, '/S'])
        self.assertEqual(result.returncode, 0, machine.setup_log())
        root = machine.unix_path(DEMO_DIR)
        return {str(p.relative_to(root)): p.read_bytes() for p in sorted(root.rglob('*')) if p.is_file()}

    def test_wildcard_demo_installs_like_the_listed_tree(self):
        wild = stage_demo(self.scratch / 'wild')
        head, records, tail = listed_records(wild)
        self.assertTrue(any('\\**?' in line for line in (wild / 'kwsetup.ini').read_text('cp1252').splitlines()),
                        'the demo uses the wildcard form')
        listed = stage_demo(self.scratch / 'listed')
        text = '\r\n'.join(head + [f'{i}={r}' for i, r in enumerate(records)] + tail) + '\r\n'
        (listed / 'kwsetup.ini').write_bytes(text.encode('cp1252'))

        wild_tree = self.installed(self.machine, pack(wild, self.scratch / 'wild.exe'))
        other = fresh_machine()
        self.addCleanup(other.remove)
        listed_tree = self.installed(other, pack(listed, self.scratch / 'listed.exe'))

        self.assertIn('Uninstall.ini', wild_tree)
        self.assertIn('fonts/DemoNotesSans.ttf', wild_tree)
        self.assertEqual(sorted(wild_tree), sorted(listed_tree))
        for name in wild_tree:
            with self.subTest(name=name):
                self.assertEqual(wild_tree[name], listed_tree[name])


if __name__ == '__main__':
    unittest.main()
