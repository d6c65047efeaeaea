"""What the sample product changes beside its files, after `setup.exe /S /L`:
INI values read back from the file, system environment variables from the
registry, its font usable by name in a program started afterwards, its COM
server and type library registered, its desktop picture set, and its
commands run at their moments, the waiting one really awaited. Beside the
demo: a screensaver, and the commands that meet the user (after the
destination page, the prompt for a missing data archive)."""

import configparser
import re
import time
import unittest

from hang_guard import CALL_SECONDS, WAIT_MS
from product import pack, stage_demo
from test_wizard import TITLE, Wizard
from test_installation import DEMO_DIR, ini_sections
from wine import BUILD_WINDOWS, ROUTE
from wine_case import WineTestCase

ENVIRONMENT_KEY = r'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
FONTS_KEY = r'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts'
SERVER_KEY = r'HKCR\CLSID\{5D0E6A2B-8C41-4F7A-9B3E-2A6C1D8E4F90}\InprocServer32'
FONT_FILE = DEMO_DIR + r'\fonts\DemoNotesSans.ttf'
TYPE_LIBRARY_KEY = r'HKCR\TypeLib\{3C5B0F62-7E1A-4D9B-8A21-5F4E6D7C8B90}\1.0'
DESKTOP_KEY = r'HKCU\Control Panel\Desktop'


class SettingsItemsAndCommands(WineTestCase):
    def test_demo_changes_beside_its_files(self):
        product = stage_demo(self.scratch / 'demo')
        setup = self.place(pack(product, self.scratch / 'demo-setup.exe'))
        path_before = self.machine.reg_value(ENVIRONMENT_KEY, 'Path')
        result = self.machine.wine([setup, '/S', '/L'])
        # Read at once: the command waited for must have written its line
        # before the setup ended.
        marker = self.machine.temp_dir / 'DemoNotes-commands.txt'
        lines_at_exit = marker.read_text().splitlines() if marker.exists() else []
        log = self.machine.setup_log()
        self.assertEqual(result.returncode, 0, f'log: {log}')
        # After the header only the payload's check, no error lines.
        self.assertEqual(len(log), 6, log)
        self.assertTrue(log[4].startswith('Setup file checked: '), log)
        self.assertEqual(log[5], '')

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
            probe = self.machine.wine([BUILD_WINDOWS / 'fontprobe.exe', 'Demo Notes Sans'])
            self.assertEqual(probe.returncode, 0, probe.stdout)

        with self.subTest('COM server'):
            self.assertEqual(self.machine.reg_value(SERVER_KEY, None), ('REG_SZ', DEMO_DIR + r'\DemoServer.dll'))
            self.assertEqual(self.machine.reg_value(SERVER_KEY, 'ThreadingModel'), ('REG_SZ', 'Apartment'))

        with self.subTest('type library'):
            self.assertEqual(self.machine.reg_value(TYPE_LIBRARY_KEY, None), ('REG_SZ', 'Demo Notes types'))
            # Registered for the platform it was built for, with its folder as help folder.
            platform = 'win64' if ROUTE and ROUTE.name == 'win64' else 'win32'
            self.assertEqual(self.machine.reg_value(TYPE_LIBRARY_KEY + r'\0' + '\\' + platform, None),
                             ('REG_SZ', DEMO_DIR + r'\DemoNotes.tlb'))
            self.assertEqual(self.machine.reg_value(TYPE_LIBRARY_KEY + r'\HELPDIR', None), ('REG_SZ', DEMO_DIR))

        with self.subTest('wallpaper'):
            self.assertEqual(self.machine.reg_value(DESKTOP_KEY, 'Wallpaper'), ('REG_SZ', DEMO_DIR + r'\backdrop.bmp'))
            self.assertEqual(self.machine.reg_value(DESKTOP_KEY, 'TileWallpaper'), ('REG_SZ', '0'))

        with self.subTest('commands'):
            self.assertEqual(lines_at_exit[:2], ['before installation', 'after installation'])
            # The command not waited for runs on its own; give it time.
            deadline = time.monotonic() + CALL_SECONDS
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
            self.assertEqual(sections['TypeLibrary'], ['0=' + DEMO_DIR + r'\DemoNotes.tlb'])
            self.assertEqual(sections['Wallpaper'], ['0=' + DEMO_DIR + r'\backdrop.bmp'])
            logger = DEMO_DIR + r'\DemoNotes.exe*?/log "' + self.machine.temp_win + r'\DemoNotes-commands.txt" '
            self.assertEqual(sections['ExecBeforeUninstall'], ['0=' + logger + '"before uninstallation"*?HIDE*?YES'])
            self.assertRegex(sections['ExecAfterUninstall'][0],
                             r'(?i)^0=C:\\windows\\system(32|wow64)\\cmd\.exe\*\?/c echo after uninstallation>>"' +
                             re.escape(self.machine.temp_win) + r'\\DemoNotes-commands\.txt"\*\?HIDE\*\?YES$')
            self.assertEqual(len(sections['ExecAfterUninstall']), 1)


SCREENSAVER_PRODUCT = r"""
[Setup]
AppName=Notes Saver
AppVersion=1.0
GUID={7A0C3E55-2D4B-4C1E-9F3A-6B5D8E1F2C47}
InstallationPath=<ProgramFiles>\<AppName>
DefaultLanguage=English
UpgradeMode=1
Uninstall=1
[Files]
0=<InstallDir>\Notes.scr?0?OVERWRITE?YES
1=<InstallDir>\Uninstall.exe?0?OVERWRITE?YES
[Others]
0=SCREENSAVER*?<InstallDir>\Notes.scr*?NO
"""
SCREENSAVER = r'C:\Program Files\Notes Saver\Notes.scr'


class Screensaver(WineTestCase):
    # The setup hands the screensaver to the display control panel through
    # rundll32 from the system folder. Wine has no such panel: a stand-in of
    # ours (tests/win32/desk_cpl) records the screensaver where Windows does,
    # so that what the setup passes is read back; the uninstaller takes it away.
    def test_screensaver_installed_and_removed(self):
        self.machine.put_file(BUILD_WINDOWS / 'desk_cpl' / 'desk.cpl', r'C:\windows\system32\desk.cpl')
        setup = self.place(self.build_setup(SCREENSAVER_PRODUCT, {'Notes.scr': b'MZ screensaver'}))
        result = self.machine.wine([setup, '/S', '/L'])
        self.assertEqual(result.returncode, 0, f'log: {self.machine.setup_log()}')
        uninstall_ini = self.machine.unix_path(r'C:\Program Files\Notes Saver\Uninstall.ini')
        uninstall = dict(ini_sections(uninstall_ini.read_bytes()))
        self.assertEqual(uninstall['ScreenSaver'], ['0=' + SCREENSAVER])
        # The panel is opened, not waited for.
        self.assertEqual(self.poll(lambda: self.machine.reg_value(DESKTOP_KEY, 'SCRNSAVE.EXE')),
                         ('REG_SZ', SCREENSAVER))

        started = self.machine.wine([r'C:\Program Files\Notes Saver\Uninstall.exe', '/S'])
        self.assertEqual(started.returncode, 0)
        self.assertTrue(self.poll(lambda: self.machine.reg_value(DESKTOP_KEY, 'SCRNSAVE.EXE') is None),
                        'the uninstaller left the screensaver')

    @staticmethod
    def poll(probe):
        """The first true result of `probe`, or its last one when the guard runs out."""
        deadline = time.monotonic() + CALL_SECONDS
        while True:
            result = probe()
            if result or time.monotonic() > deadline:
                return result
            time.sleep(0.5)


TYPE_LIBRARY_PRODUCT = r"""
[Setup]
AppName=Odd Types
AppVersion=1.0
InstallationPath=<ProgramFiles>\<AppName>
DefaultLanguage=English
UpgradeMode=1
Uninstall=1
[Files]
0=<InstallDir>\Odd.tlb?0?OVERWRITE?YES
1=<InstallDir>\Uninstall.exe?0?OVERWRITE?YES
[Others]
0=TYPE LIBRARY*?<InstallDir>\Odd.tlb*?NO
"""
ODD_TYPE_LIBRARY = r'C:\Program Files\Odd Types\Odd.tlb'
SYS_MAC = 2  # a platform the system registers no type library for


class TypeLibraryThatDoesNotRegister(WineTestCase):
    # The sample's type library marked for another platform still loads, but
    # the system refuses to register it: the run reports that and ends with
    # code 5, and records nothing for the uninstaller to undo.
    def test_refused_type_library_is_reported(self):
        library = bytearray((BUILD_WINDOWS / 'DemoNotes.tlb').read_bytes())
        self.assertEqual(bytes(library[:4]), b'MSFT')
        library[20] = (library[20] & 0xF0) | SYS_MAC
        setup = self.place(self.build_setup(TYPE_LIBRARY_PRODUCT, {'Odd.tlb': bytes(library)}))
        result = self.machine.wine([setup, '/S', '/L'])
        log = self.machine.setup_log()
        self.assertEqual(result.returncode, 5, f'log: {log}')
        self.assertIn('Error tlb: ' + ODD_TYPE_LIBRARY, log)
        uninstall = dict(ini_sections(self.machine.unix_path(r'C:\Program Files\Odd Types\Uninstall.ini').read_bytes()))
        self.assertNotIn(ODD_TYPE_LIBRARY, ''.join(uninstall.get('TypeLibrary', [])))


# A small product with the demo's name (the wizard's title) whose commands
# leave a line each in a marker file in the temporary folder.
MARKER = 'commands-seen.txt'
ECHO = r'<SystemDir>\cmd.exe*?/c echo {text}>>"<TempDir>\%s"*?HIDE*?{stage}*?YES*?ANY' % MARKER
PRODUCT = r"""
[Setup]
AppName=Demo Notes
AppVersion=1.0
InstallationPath=<ProgramFiles>\<AppName>
DefaultLanguage=English
UpgradeMode=1
DialogDestinationFolder=1
DialogReady=1
DialogFinish=1
[Files]
0=<InstallDir>\readme.txt?0?OVERWRITE?YES
[Commands]
""" + '\n'.join(f'{n}=' + ECHO.format(text=text, stage=stage) for n, (text, stage) in enumerate([
    ('before installation', 'BEFORE INSTALLATION'),
    ('after folder select: <InstallDir>', 'AFTER FOLDER SELECT'),
    ('after installation: <InstallDir>', 'AFTER INSTALLATION'),
    # The data archive beside the setup file, or the one chosen in its stead.
    ('x "<CurrentDir>\\data.zip"', 'BEFORE INSTALLATION'),
]))
SETUP_WIN = r'C:\kwtest\setup.exe'
CHOSEN_ARCHIVE = r'C:\Archives\Demo Data.zip'
OPEN_DIALOG = 'Open'
OPEN_FILE_NAME = '0x47C'  # the file name box of the system's open dialog
IDOK, IDCANCEL = 1, 2
EXIT_SUCCESS, EXIT_CANCELLED = 0, 2


class CommandsWithTheUser(WineTestCase):
    """The commands that meet the user: the one after the destination page,
    and the prompt for a missing data archive."""

    def setUp(self):
        super().setUp()
        self.place(self.build_setup(PRODUCT, {'readme.txt': b'read me'}), SETUP_WIN)
        self.marker = self.machine.temp_dir / MARKER

    def seen(self):
        return self.marker.read_text().splitlines() if self.marker.exists() else []

    def answer_open_dialog(self, path):
        """Waits for the open dialog; chooses `path`, or cancels when None."""
        shown = self.machine.kwdriver(['wait-dialog', OPEN_DIALOG, WAIT_MS])
        self.assertEqual(shown.returncode, 0, 'no open dialog: ' + self.machine.kwdriver(['list']).stdout.decode())
        time.sleep(0.5)
        if path is None:
            self.assertEqual(self.machine.kwdriver(['click', OPEN_DIALOG, str(IDCANCEL)]).returncode, 0)
            return
        typed = self.machine.kwdriver(['set-text', OPEN_DIALOG, OPEN_FILE_NAME, path])
        self.assertEqual(typed.returncode, 0, 'no file name box')
        self.assertEqual(self.machine.kwdriver(['click', OPEN_DIALOG, str(IDOK)]).returncode, 0)

    # The destination page: the folder typed there is the one the command
    # after it gets, once, after the commands before the installation and
    # before the installation's own; the file lands there.
    def test_folder_select_command_in_the_wizard(self):
        self.machine.put_file(self.scratch / 'setup.exe', r'C:\kwtest\data.zip')  # any file will do
        chosen = r'C:\Chosen Place\Notes'
        process = self.machine.popen([SETUP_WIN])
        wizard = Wizard(self.machine, 'folder-select')
        wizard.wait_page(1)
        wizard.click('BtnNext')
        wizard.wait_page(6)
        self.assertEqual(self.seen(), ['before installation', r'x "C:\kwtest\data.zip"'])
        wizard.type('Edit1', chosen)
        wizard.click('BtnNext')
        wizard.wait_page(8)
        self.assertEqual(self.seen()[2:], ['after folder select: ' + chosen])
        wizard.click('BtnNext')
        wizard.wait_page(10)
        wizard.click('BtnNext')
        self.assertEqual(self.machine.wait(process), EXIT_SUCCESS)
        self.assertEqual(self.seen()[2:], ['after folder select: ' + chosen, 'after installation: ' + chosen])
        self.assertEqual(self.machine.unix_path(chosen + r'\readme.txt').read_bytes(), b'read me')

    # No data.zip beside the setup: even a silent setup opens the dialog, and
    # the file chosen there takes the archive's place in the command.
    def test_data_archive_chosen_in_the_open_dialog(self):
        self.machine.put_file(self.scratch / 'setup.exe', CHOSEN_ARCHIVE)
        process = self.machine.popen([SETUP_WIN, '/S'])
        self.answer_open_dialog(CHOSEN_ARCHIVE)
        self.assertEqual(self.machine.wait(process), EXIT_SUCCESS)
        self.assertEqual(self.seen(), ['before installation', f'x "{CHOSEN_ARCHIVE}"',
                                       r'after installation: C:\Program Files\Demo Notes'])

    # With the wizard the message comes first; cancelling the dialog ends the
    # setup as cancelled, before anything is installed.
    def test_data_archive_dialog_cancelled(self):
        process = self.machine.popen([SETUP_WIN])
        text = self.machine.answer_box(TITLE, IDOK, screenshot='data-archive-message')
        self.assertEqual(text.replace('\r\n', '\n').strip(),
                         'Source file not found:\nC:\\kwtest\\data.zip\n\nPlease specify the location of this file.')
        self.answer_open_dialog(None)
        self.assertEqual(self.machine.wait(process), EXIT_CANCELLED)
        self.assertEqual(self.seen(), ['before installation'])
        self.assertFalse(self.machine.unix_path(r'C:\Program Files\Demo Notes').exists())
        self.assertEqual(self.machine.work_folders(), [])


if __name__ == '__main__':
    unittest.main()
