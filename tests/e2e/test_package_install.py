"""Packer and engine together: what mksetup stores is what a silent setup
installs (content, folders, modification time, read-only attribute), and the
payload offsets in the script lead the engine to every cabinet."""

import os
import stat
import unittest

from product import make_product, pack
from wine_case import WineTestCase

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

        result = self.machine.wine([setup, '/S', '/L'], timeout=120)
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


if __name__ == '__main__':
    unittest.main()
