"""Packer and engine together: what mksetup stores is what a silent setup
installs (content, folders, modification time, read-only attribute), and the
payload offsets in the script lead the engine to every cabinet; the sample
product packed with LZX installs through the system's cabinet library, and
runs in the dry run, with the same files."""

import json
import os
import stat
import struct
import subprocess
import unittest

from hang_guard import CALL_SECONDS
from product import UNINSTALLER, pack, make_product, stage_demo
from test_installation import DEMO_DIR
from wine import REPO
from wine_case import WineTestCase

DRYRUN = REPO / 'build' / 'host' / 'kwsetup-dryrun'

SCRIPT = r"""
[Setup]
UpgradeMode=1
AppName=Roundtrip
AppVersion=3.1
InstallationPath=<ProgramFiles>\Roundtrip
Uninstall=1
ShowAddRemove=1
GUID={0D5C1B55-2A49-4A57-8E0B-6B3C0F1E7A21}
[Files]
0=<InstallDir>\first.txt?0?OVERWRITE?YES
1=
2=<InstallDir>\deep\er\second.bin?0?OVERWRITE?YES
3=<InstallDir>\Uninstall.exe?0?OVERWRITE?YES
4=<InstallDir>\locked.txt?0?OVERWRITE?YES
5=<InstallDir>\empty.txt?0?OVERWRITE?YES
"""

# Times with an odd second: DOS times keep two-second steps.
TIMES = {'first.txt': 1600000001, 'deep/er/second.bin': 1500000000, 'locked.txt': 1400000003,
         'empty.txt': 1300000000}


class PackageRoundTrip(WineTestCase):
    def test_installed_files_match_the_product_folder(self):
        payload = {
            'first.txt': b'first\r\n',
            'deep/er/second.bin': bytes(range(256)) * 300,
            'locked.txt': b'read only\r\n',
            'empty.txt': b'',  # a cabinet folder without data blocks
        }
        product = self.scratch / 'roundtrip.product'
        make_product(product, SCRIPT, payload)
        os.chmod(product / 'files' / 'locked.txt', 0o444)
        for name, mtime in TIMES.items():
            os.utime(product / 'files' / name, (mtime, mtime))
        setup = self.place(pack(product, self.scratch / 'roundtrip.exe'))

        result = self.machine.wine([setup, '/S', '/L'])
        self.assertEqual(result.returncode, 0, self.machine.setup_log())
        folder = self.machine.unix_path(r'C:\Program Files\Roundtrip')
        for name, data in payload.items():
            with self.subTest(name):
                installed = folder / name
                self.assertTrue(installed.is_file(), f'{name} not installed')
                self.assertEqual(installed.read_bytes(), data)
                self.assertEqual(int(installed.stat().st_mtime), TIMES[name] - TIMES[name] % 2)
        self.assertFalse((folder / 'locked.txt').stat().st_mode & stat.S_IWUSR, 'read-only is kept')
        self.assertTrue((folder / 'first.txt').stat().st_mode & stat.S_IWUSR)
        self.assertTrue((folder / 'Uninstall.exe').is_file(), 'the uninstaller comes from the configuration')
        self.assertEqual(self.machine.work_folders(), [])
        self.assertIn('Roundtrip', self.machine.uninstaller_list())


class LzxPackage(WineTestCase):
    def test_demo_packed_with_lzx_installs_the_same_files(self):
        product = stage_demo(self.scratch / 'demo')
        package = pack(product, self.scratch / 'demo-lzx.exe', extra_args=['--compression', 'lzx:21'])
        # The configuration cabinet (before the trailer) is one LZX folder with a window of 2^21 bytes.
        data = package.read_bytes()
        config = data[-13 - int(data[-10:]):-13]
        self.assertEqual(struct.unpack_from('<H', config, 42)[0], 3 | 21 << 8)

        dry = subprocess.run([str(DRYRUN), str(package), '/S', '/L', '--json', '--32bit'], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=CALL_SECONDS)
        report = json.loads(dry.stdout)
        self.assertEqual(report['exitCode'], 0, dry.stderr.decode(errors='replace'))
        written = {c['subject'].lower(): c['details'].get('size') for c in report['changes']
                   if c['kind'] in ('file written', 'file copied')}

        setup = self.place(package)
        result = self.machine.wine([setup, '/S', '/L'])
        self.assertEqual(result.returncode, 0, f'log: {self.machine.setup_log()}')
        # Every payload file goes below <InstallDir> (files/<Name> would be another placeholder's).
        payload = [p.relative_to(product / 'files') for p in sorted((product / 'files').rglob('*')) if p.is_file()]
        payload = [p for p in payload if not p.parts[0].startswith('<')]
        self.assertGreater(len(payload), 3)
        for path in payload:
            relative = '\\'.join(path.parts)
            with self.subTest(relative):
                source = (product / 'files' / path).read_bytes()
                installed = self.machine.unix_path(DEMO_DIR + '\\' + relative)
                self.assertEqual(installed.read_bytes(), source)
                self.assertEqual(written.get((DEMO_DIR + '\\' + relative).lower()), str(len(source)))
        self.assertEqual(self.machine.unix_path(DEMO_DIR + r'\Uninstall.exe').read_bytes(), UNINSTALLER.read_bytes())


if __name__ == '__main__':
    unittest.main()
