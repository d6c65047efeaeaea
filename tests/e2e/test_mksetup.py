"""mksetup as users run it: help, one-line errors, byte-identical output.
No Wine needed; the engine is a stand-in file."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from product import MKSETUP, make_product

SCRIPT = r"""
[Setup]
UpgradeMode=1
AppName=Packed
AppVersion=1
Uninstall=1
[Files]
0=<InstallDir>\docs\a.txt?0?OVERWRITE?YES
1=<InstallDir>\Uninstall.exe?0?OVERWRITE?NO
2=<CommonFiles>\Packed\b.dat?0?SKIP?NO
"""


def run(*args):
    return subprocess.run([str(MKSETUP), *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60)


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
        listing = subprocess.run(['cabextract', '-l', str(cabinet)], stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(listing.returncode, 0)
        for name in (b'kwsetup.ini', b'Englishkw.lng', b'kwwizard.bmp', b'kwheader.bmp', b'KWUninstall.exe'):
            self.assertIn(name, listing.stdout)
        script = subprocess.run(['cabextract', '-q', '-p', '-F', 'kwsetup.ini', str(cabinet)],
                                stdout=subprocess.PIPE, timeout=60).stdout.decode('cp1252')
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


if __name__ == '__main__':
    unittest.main()
