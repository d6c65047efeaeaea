"""mksetup as users run it: help, one-line errors, byte-identical output,
wildcard records, refusing folders that cannot make a working setup file.
No Wine needed; the engine is a stand-in file."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from hang_guard import CALL_SECONDS
from product import MKSETUP, make_product

SCRIPT = r"""
[Setup]
UpgradeMode=1
AppName=Packed
AppVersion=1
InstallationPath=<ProgramFiles>\Packed
Uninstall=1
[Files]
0=<InstallDir>\docs\a.txt?0?OVERWRITE?YES
1=<InstallDir>\Uninstall.exe?0?OVERWRITE?NO
2=<CommonFiles>\Packed\b.dat?0?SKIP?NO
"""


WILDCARD_HEAD = r"""
[Setup]
UpgradeMode=1
AppName=Tree
AppVersion=1
InstallationPath=<ProgramFiles>\Tree
[Files]
"""
TREE = {'a.txt': b'a', 'bin/tool.exe': b'MZ tool', 'bin/x/deep.dll': b'MZ deep', 'b.txt': b'b' * 5000,
        'bin.txt': b'after the folder'}


def run(*args):
    return subprocess.run([str(MKSETUP), *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=CALL_SECONDS)


class MksetupCommand(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix='kw-mksetup-'))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.engine = self.dir / 'engine.exe'
        self.engine.write_bytes(b'MZ' + bytes(450000))
        self.product = make_product(self.dir / 'product', SCRIPT,
                                    payload={'docs/a.txt': b'alpha\r\n', '<CommonFiles>/Packed/b.dat': b'\x00\x01'},
                                    config={'KWUninstall.exe': b'MZ stand-in'})

    def test_help_documents_the_folder_layout(self):
        result = run('--help')
        self.assertEqual(result.returncode, 0)
        text = result.stdout.decode()
        for needle in ('kwsetup.ini', 'files/', '<InstallDir>', 'KWUninstall.exe', 'kwwizard.bmp', '--engine'):
            self.assertIn(needle, text)

    def test_same_folder_same_bytes(self):
        first, second = self.dir / 'one.exe', self.dir / 'two.exe'
        self.assertEqual(run(self.product, first, '--engine', self.engine).returncode, 0)
        self.assertEqual(run(self.product, second, '--engine', self.engine).returncode, 0)
        self.assertEqual(first.read_bytes(), second.read_bytes())
        # The stored time comes from the input: a new time, a new package.
        os.utime(self.product / 'files' / 'docs' / 'a.txt', (1700000000, 1700000000))
        self.assertEqual(run(self.product, second, '--engine', self.engine).returncode, 0)
        self.assertNotEqual(first.read_bytes(), second.read_bytes())

    def test_config_cabinet_holds_the_finished_script(self):
        out = self.dir / 'setup.exe'
        self.assertEqual(run(self.product, out, '--engine', self.engine).returncode, 0)
        data = out.read_bytes()
        self.assertEqual(data[-13:-10], b'ZYX')
        size = int(data[-10:])
        cabinet = self.dir / 'config.cab'
        cabinet.write_bytes(data[-13 - size:-13])
        listing = subprocess.run(['cabextract', '-l', str(cabinet)], stdout=subprocess.PIPE, timeout=CALL_SECONDS)
        self.assertEqual(listing.returncode, 0)
        for name in (b'kwsetup.ini', b'Englishkw.lng', b'kwwizard.bmp', b'kwheader.bmp', b'KWUninstall.exe'):
            self.assertIn(name, listing.stdout)
        script = subprocess.run(['cabextract', '-q', '-p', '-F', 'kwsetup.ini', str(cabinet)],
                                stdout=subprocess.PIPE, timeout=CALL_SECONDS).stdout.decode('cp1252')
        self.assertIn('EngineSize=450002\r\n', script)
        self.assertIn('FilesCount=3\r\n', script)
        self.assertIn('FilesSize=%d\r\n' % (7 + 2 + len(b'MZ stand-in')), script)
        self.assertIn('1=<InstallDir>\\Uninstall.exe?0?OVERWRITE?NO', script)

    # Each problem ends mksetup with a non-zero code and one line naming it,
    # and no setup file is written.
    def test_errors_are_one_line_and_name_the_problem(self):
        def missing_payload():
            (self.product / 'files' / 'docs' / 'a.txt').unlink()

        def record_without_file():
            with open(self.product / 'kwsetup.ini', 'a') as f:
                f.write('3=<InstallDir>\\not-there.txt?0?OVERWRITE?YES\r\n')

        def script_is_a_folder():
            (self.product / 'kwsetup.ini').unlink()
            (self.product / 'kwsetup.ini').mkdir()

        def no_script():
            (self.product / 'kwsetup.ini').unlink()

        cases = [
            ('missing payload file', missing_payload, [], 'a.txt'),
            ('record without a file', record_without_file, [], 'not-there.txt'),
            ('unreadable script', script_is_a_folder, [], 'kwsetup.ini'),
            ('no script', no_script, [], 'kwsetup.ini'),
            ('missing engine', lambda: None, ['--engine', self.dir / 'nope.exe'], 'nope.exe'),
        ]
        for what, damage, engine_args, needle in cases:
            with self.subTest(what):
                self.setUp()
                damage()
                out = self.dir / 'out.exe'
                result = run(self.product, out, *(engine_args or ['--engine', self.engine]))
                self.assertNotEqual(result.returncode, 0)
                lines = result.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith('mksetup: '), lines)
                self.assertIn(needle, lines[0])
                self.assertFalse(out.exists())


    def pack_tree(self, name, files):
        product = make_product(self.dir / name, WILDCARD_HEAD + files, payload=TREE,
                               config={'KWUninstall.exe': b'MZ stand-in'})
        for path in sorted(product.rglob('*')):
            os.utime(path, (1700000000, 1700000000))
        return product

    # One wildcard line packs the tree into the very bytes of the same tree
    # listed record by record in the documented order; --print-script shows
    # the records it became.
    def test_wildcard_line_packs_like_the_listed_tree(self):
        wild = self.pack_tree('wild', '0=<InstallDir>\\b.txt?0?SKIP?NO\n1=<InstallDir>\\**?0?OVERWRITE?YES\n')
        order = ['a.txt', 'bin/tool.exe', 'bin/x/deep.dll', 'bin.txt']  # b.txt is named by its own record
        listed_files = '0=<InstallDir>\\b.txt?0?SKIP?NO\n' + ''.join(
            f'{i + 1}=<InstallDir>\\{relative.replace("/", chr(92))}?0?OVERWRITE?YES\n'
            for i, relative in enumerate(order))
        listed = self.pack_tree('listed', listed_files)

        shown = run(wild, '--print-script', '--engine', self.engine)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stdout.decode('cp1252'), (WILDCARD_HEAD + listed_files).replace('\n', '\r\n'))

        outputs = []
        for product in (wild, listed, wild):
            out = self.dir / f'out{len(outputs)}.exe'
            result = run(product, out, '--engine', self.engine)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(b' 5 payload cabinets', result.stdout)
            outputs.append(out.read_bytes())
        self.assertEqual(outputs[0], outputs[1])
        self.assertEqual(outputs[0], outputs[2])

    def test_wildcard_without_match_names_the_line(self):
        product = self.pack_tree('wild', '0=<InstallDir>\\*.txt?0?SKIP?NO\n1=<InstallDir>\\docs\\*.pdf?0?SKIP?NO\n')
        result = run(product, self.dir / 'out.exe', '--engine', self.engine)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines(),
                         [f'mksetup: {product / "kwsetup.ini"}:9: "<InstallDir>\\docs\\*.pdf" matches no file in '
                          f'"{product / "files" / "docs"}"'])

    # A folder whose setup file could not work is refused, one line per
    # problem, unless the packer is told that this is meant.
    def test_incomplete_product_is_refused_unless_allowed(self):
        for name in ('kwwizard.bmp', 'Englishkw.lng', 'Germankw.lng'):
            (self.product / name).unlink(missing_ok=True)
        script = (self.product / 'kwsetup.ini').read_bytes()
        (self.product / 'kwsetup.ini').write_bytes(script.replace(b'InstallationPath=<ProgramFiles>\\Packed', b''))
        out = self.dir / 'out.exe'
        refused = run(self.product, out, '--engine', self.engine)
        self.assertEqual(refused.returncode, 1)
        lines = refused.stderr.decode().splitlines()
        self.assertEqual(len(lines), 3, lines)
        for line, needle in zip(lines, ('kw.lng', 'kwwizard.bmp', 'InstallationPath')):
            self.assertTrue(line.startswith('mksetup: '), line)
            self.assertIn(needle, line)
        self.assertFalse(out.exists())

        allowed = run(self.product, out, '--engine', self.engine, '--allow-incomplete')
        self.assertEqual(allowed.returncode, 0, allowed.stderr)
        self.assertEqual(allowed.stderr.decode().splitlines(),
                         [line.replace('mksetup: ', 'mksetup: warning: ', 1) for line in lines])
        self.assertTrue(out.exists())

    # The progress line: only on a terminal by itself, always when asked.
    def test_progress_line_when_asked(self):
        out = self.dir / 'out.exe'
        quiet = run(self.product, out, '--engine', self.engine)
        self.assertNotIn(b' files, ', quiet.stdout)
        asked = run(self.product, out, '--engine', self.engine, '--progress')
        self.assertEqual(asked.returncode, 0, asked.stderr)
        self.assertIn(b'mksetup: 2 of 2 files, 0.0 of 0.0 MB\n', asked.stdout)


if __name__ == '__main__':
    unittest.main()
