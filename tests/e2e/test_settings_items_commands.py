"""What the sample product changes beside its files, after `setup.exe /S /L`:
INI values read back from the file, system environment variables from the
registry, its font usable by name in a program started afterwards, its COM
server registered, and its commands run at their moments, the waiting one
really awaited."""

import configparser
import re
import time
import unittest

from product import pack, stage_demo
from test_installation import DEMO_DIR, ini_sections
from wine import BUILD_WINDOWS
from wine_case import WineTestCase

ENVIRONMENT_KEY = r'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
FONTS_KEY = r'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts'
SERVER_KEY = r'HKCR\CLSID\{5D0E6A2B-8C41-4F7A-9B3E-2A6C1D8E4F90}\InprocServer32'
FONT_FILE = DEMO_DIR + r'\fonts\DemoNotesSans.ttf'


class SettingsItemsAndCommands(WineTestCase):
    def test_demo_changes_beside_its_files(self):
        product = stage_demo(self.scratch / 'demo')
        setup = self.place(pack(product, self.scratch / 'demo-setup.exe'))
        path_before = self.machine.reg_value(ENVIRONMENT_KEY, 'Path')
        result = self.machine.wine([setup, '/S', '/L'], timeout=180)
        # Read at once: the command waited for must have written its line
        # before the setup ended.
        marker = self.machine.temp_dir / 'DemoNotes-commands.txt'
        lines_at_exit = marker.read_text().splitlines() if marker.exists() else []
        log = self.machine.setup_log()
        self.assertEqual(result.returncode, 0, f'log: {log}')
        self.assertEqual(log[4:], [''], 'no error lines')

        with self.subTest('INI values'):
            ini = configparser.ConfigParser(interpolation=None)
            ini.read_string(self.machine.unix_path(DEMO_DIR + r'\DemoNotes.ini').read_text())
            self.assertEqual(ini['Window']['Width'], '640')
            self.assertEqual(ini['Notes']['Folder'], DEMO_DIR + r'\notes')

        with self.subTest('environment'):
            self.assertEqual(self.machine.reg_value(ENVIRONMENT_KEY, 'DEMONOTES_HOME'), ('REG_SZ', DEMO_DIR))
            # Path keeps its expandable type and gets the folder at its end.
            self.assertEqual(self.machine.reg_value(ENVIRONMENT_KEY, 'Path'),
                             (path_before[0], path_before[1] + ';' + DEMO_DIR))
            self.assertEqual(path_before[0], 'REG_EXPAND_SZ')

        with self.subTest('font'):
            self.assertEqual(self.machine.reg_value(FONTS_KEY, 'Demo Notes Sans (TrueType)'), ('REG_SZ', FONT_FILE))
            probe = self.machine.wine([BUILD_WINDOWS / 'fontprobe.exe', 'Demo Notes Sans'], timeout=60)
            self.assertEqual(probe.returncode, 0, probe.stdout)

        with self.subTest('COM server'):
            self.assertEqual(self.machine.reg_value(SERVER_KEY, None), ('REG_SZ', DEMO_DIR + r'\DemoServer.dll'))
            self.assertEqual(self.machine.reg_value(SERVER_KEY, 'ThreadingModel'), ('REG_SZ', 'Apartment'))

        with self.subTest('commands'):
            self.assertEqual(lines_at_exit[:2], ['before installation', 'after installation'])
            # The command not waited for runs on its own; give it time.
            deadline = time.monotonic() + 20
            while len(marker.read_text().splitlines()) < 3 and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual(marker.read_text().splitlines(),
                             ['before installation', 'after installation', 'after installation, not waited for'])

        with self.subTest('uninstall data'):
            sections = dict(ini_sections(self.machine.unix_path(DEMO_DIR + r'\Uninstall.ini').read_bytes()))
            ini_file = DEMO_DIR + r'\DemoNotes.ini'
            self.assertIn(ini_file, [line.split('=', 1)[1] for line in sections['Files']])
            self.assertEqual(sections['INIValues'], ['0=' + ini_file + '*?Window*?Width',
                                                     '1=' + ini_file + '*?Notes*?Folder'])
            self.assertEqual(sections['Environment'], ['0=DDEMONOTES_HOME', '1=UPath*?' + DEMO_DIR])
            self.assertEqual(sections['Fonts'], ['0=' + FONT_FILE])
            self.assertEqual(sections['ActiveX'], ['0=' + DEMO_DIR + r'\DemoServer.dll'])
            logger = DEMO_DIR + r'\DemoNotes.exe*?/log "' + self.machine.temp_win + r'\DemoNotes-commands.txt" '
            self.assertEqual(sections['ExecBeforeUninstall'], ['0=' + logger + '"before uninstallation"*?HIDE*?YES'])
            self.assertRegex(sections['ExecAfterUninstall'][0],
                             r'(?i)^0=C:\\windows\\system(32|wow64)\\cmd\.exe\*\?/c echo after uninstallation>>"' +
                             re.escape(self.machine.temp_win) + r'\\DemoNotes-commands\.txt"\*\?HIDE\*\?YES$')
            self.assertEqual(len(sections['ExecAfterUninstall']), 1)


if __name__ == '__main__':
    unittest.main()
