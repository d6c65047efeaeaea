"""Shortcuts, registry values and file associations of the sample product
under Wine: each .lnk read back with lnkinfo, every registry value with
`wine reg query`, and a note opened through its association."""

import re
import shutil
import subprocess
import unittest

from hang_guard import CALL_SECONDS
from product import pack, stage_demo
from test_installation import DEMO_DIR, EXIT_SUCCESS, ini_sections
from test_wizard import start_wizard
from wine_case import WineTestCase

SETTINGS_KEY = r'HKCU\Software\Example Software\Demo Notes'
MACHINE_KEY = r'HKLM\SOFTWARE\Example Software\Demo Notes'
FILE_EXTS = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts'
# SW_ values the links carry.
SHOW_NORMAL, SHOW_MAXIMIZED, SHOW_MINNOACTIVE = 1, 3, 7


def lnkinfo(path):
    """The fields lnkinfo prints for a link, by their label."""
    out = subprocess.run(['lnkinfo', str(path)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=CALL_SECONDS, check=True).stdout.decode('utf-8', errors='replace')
    fields = {}
    for line in out.splitlines():
        label, colon, value = line.partition(':')
        if colon and line.startswith('\t'):
            fields.setdefault(label.strip(), value.strip())
    return fields


def show_command(path):
    # lnkinfo prints 0 whatever the link holds: read the header field itself.
    return int.from_bytes(path.read_bytes()[60:64], 'little')


@unittest.skipUnless(shutil.which('lnkinfo'), 'lnkinfo (Debian liblnk-utils) is not installed')
class DemoShellAndRegistry(WineTestCase):
    def install_demo(self, before=()):
        for command in before:
            self.assertEqual(self.machine.wine(command).returncode, 0, command)
        product = stage_demo(self.scratch / 'demo')
        setup = self.place(pack(product, self.scratch / 'demo-setup.exe'))
        result = self.machine.wine([setup, '/S', '/L'])
        self.assertEqual(result.returncode, EXIT_SUCCESS, f'log: {self.machine.setup_log()}')
        return dict(ini_sections(self.machine.unix_path(DEMO_DIR + r'\Uninstall.ini').read_bytes()))

    # The silent install makes the four links with every field of their
    # records, writes each registry value with its type and registers both
    # file types, taking over from a program the user had chosen (the
    # uninstall data's lines: test_installation).
    def test_silent_install(self):
        # Another program the user chose for .dnote notes, and the list of
        # programs offered for it.
        user_choice = FILE_EXTS + r'\.dnote\UserChoice'
        open_with = FILE_EXTS + r'\.dnote\OpenWithList'
        lines = self.install_demo(before=[
            ['reg', 'add', user_choice, '/v', 'Progid', '/d', 'Other.Editor', '/f'],
            ['reg', 'add', open_with, '/v', 'a', '/d', 'other.exe', '/f']])
        general = dict(line.split('=', 1) for line in lines['General'])
        group = general['ProgramGroupDir']
        files = [line.split('=', 1)[1] for line in lines['Files']]
        desktop_links = [f for f in files if re.fullmatch(r'C:\\users\\[^\\]+\\Desktop\\Demo Notes\.lnk', f)]
        self.assertEqual(len(desktop_links), 1, files)
        exe = DEMO_DIR + r'\DemoNotes.exe'
        links = [
            # path, target, arguments, description, working folder, icon (None: not set), index, show
            (group + r'\Demo Notes.lnk', exe, '/welcome', 'Write notes with Demo Notes', DEMO_DIR, exe, 0,
             SHOW_NORMAL),
            (group + r'\Manual.lnk', DEMO_DIR + r'\docs\manual.txt', '', 'The Demo Notes manual',
             DEMO_DIR + r'\docs', None, None, SHOW_MAXIMIZED),
            (group + r'\Uninstall Demo Notes.lnk', DEMO_DIR + r'\Uninstall.exe', '', '', DEMO_DIR, None, None,
             SHOW_NORMAL),
            # No working folder in the record: the target's folder.
            (desktop_links[0], exe, '', '', DEMO_DIR, exe, 1, SHOW_MINNOACTIVE),
        ]
        for path, target, arguments, description, folder, icon, index, show in links:
            with self.subTest(path):
                unix = self.machine.unix_path(path)
                self.assertTrue(unix.is_file(), path)
                info = lnkinfo(unix)
                self.assertEqual(info.get('Local path'), target, info)
                self.assertEqual(info.get('Command line arguments'), arguments, info)
                self.assertEqual(info.get('Description'), description, info)
                self.assertEqual(info.get('Working directory'), folder, info)
                self.assertEqual(info.get('Icon location'), icon, info)
                if index is not None:
                    self.assertEqual(info.get('Icon index'), str(index), info)
                self.assertEqual(show_command(unix), show)

        values = {
            (SETTINGS_KEY, 'InstallDir'): ('REG_SZ', DEMO_DIR),
            (SETTINGS_KEY, 'DataPath'): ('REG_EXPAND_SZ', r'%APPDATA%\Demo Notes'),
            (SETTINGS_KEY, 'StartCount'): ('REG_DWORD', '0x10'),
            (SETTINGS_KEY, 'WindowPos'): ('REG_BINARY', '0A001400FF'),
            (SETTINGS_KEY, ''): ('REG_SZ', 'Demo Notes 1.0'),
            (MACHINE_KEY, 'Version'): ('REG_SZ', '1.0'),
            (r'HKCR\.dnote', ''): ('REG_SZ', 'dnotefile'),
            (r'HKCR\dnotefile', ''): ('REG_SZ', 'Demo Notes note'),
            (r'HKCR\dnotefile\DefaultIcon', ''): ('REG_SZ', exe + ',0'),
            (r'HKCR\dnotefile\shell\open\command', ''): ('REG_SZ', f'"{exe}" "%1"'),
            (r'HKCR\.dnlist', ''): ('REG_SZ', 'dnlistfile'),
            (r'HKCR\dnlistfile', ''): ('REG_SZ', 'Demo Notes list'),
            (r'HKCR\dnlistfile\DefaultIcon', ''): ('REG_SZ', exe + ',0'),
            (r'HKCR\dnlistfile\shell\open\command', ''): ('REG_SZ', f'"{exe}" "%1"'),
        }
        for (key, name), expected in values.items():
            with self.subTest(key=key, value=name):
                self.assertEqual(self.machine.reg_value(key, name or None), expected)
        # The user's choice gave way to the association; the rest stays.
        self.assertIsNone(self.machine.reg_query(user_choice))
        self.assertEqual(self.machine.reg_value(open_with, 'a'), ('REG_SZ', 'other.exe'))

    # A note opened the way Explorer opens it (start, through the
    # association) reaches the demo program with its full path.
    def test_association_opens_the_program(self):
        self.install_demo()
        note = r'C:\notes\shopping list.dnote'
        self.machine.unix_path(r'C:\notes').mkdir()
        self.machine.unix_path(note).write_bytes(b'milk\r\n')
        result = self.machine.wine(['start', '/wait', note])
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors='replace'))
        self.assertEqual(self.machine.reg_value(SETTINGS_KEY, 'LastOpened'), ('REG_SZ', note))


    # Through the wizard, with the desktop and association boxes of the
    # program-menu page unticked: the program group's links and the registry
    # values are made, the desktop link and the file types are not, and the
    # uninstall data lists only what was made.
    def test_wizard_choices(self):
        product = stage_demo(self.scratch / 'demo')
        process, wizard = start_wizard(self, self.place(pack(product, self.scratch / 'demo-setup.exe')),
                                       'shortcuts-wizard')
        c = wizard.advance_to(7)
        for box in ('CheckDesktop', 'CheckAssociate'):
            self.assertTrue(c[box].checked, box)
            wizard.click(box)
        wizard.wait(lambda c: not c['CheckDesktop'].checked and not c['CheckAssociate'].checked,
                    'both boxes unticked')
        wizard.shot('7-unticked')
        c = wizard.advance_to(10)
        self.assertFalse(c['CheckLaunchFile'].checked)
        wizard.click('BtnNext')
        self.assertEqual(self.machine.wait(process), EXIT_SUCCESS)

        lines = dict(ini_sections(self.machine.unix_path(DEMO_DIR + r'\Uninstall.ini').read_bytes()))
        group = dict(line.split('=', 1) for line in lines['General'])['ProgramGroupDir']
        links = [line.split('=', 1)[1] for line in lines['Files'] if line.endswith('.lnk')]
        self.assertEqual(links, [group + r'\Demo Notes.lnk', group + r'\Manual.lnk',
                                 group + r'\Uninstall Demo Notes.lnk'])
        for link in links:
            self.assertTrue(self.machine.unix_path(link).is_file(), link)
        profile = self.machine.wine(['cmd', '/c', 'echo', '%USERPROFILE%']).stdout.decode().strip().splitlines()[-1]
        self.assertTrue(self.machine.unix_path(profile + r'\Desktop').is_dir(), profile)
        self.assertFalse(self.machine.unix_path(profile + r'\Desktop\Demo Notes.lnk').exists(), profile)
        self.assertIsNone(self.machine.reg_query(r'HKCR\.dnote'))
        self.assertIsNone(self.machine.reg_query(r'HKCR\dnlistfile'))
        self.assertFalse(any('HKEY_CLASSES_ROOT' in line for line in lines['RegistryKeys']), lines['RegistryKeys'])
        self.assertEqual(self.machine.reg_value(SETTINGS_KEY, 'StartCount'), ('REG_DWORD', '0x10'))


if __name__ == '__main__':
    unittest.main()
