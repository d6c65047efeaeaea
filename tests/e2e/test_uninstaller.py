"""The uninstaller under Wine: the packed demo installed silently, then
removed by its Uninstall.exe, silently and by answering its boxes. The
machine is compared with its state before the installation: the files of
drive C: and an export of the registry."""

import re
import time
import unittest

from hang_guard import CALL_SECONDS
from product import pack, stage_demo
from wine import BUILD_WINDOWS
from wine_case import WineTestCase

DEMO_DIR = r'C:\Program Files\Demo Notes'
DEMO_GUID = '{6F1C2A4E-3B7D-4E2A-9C51-8D0F7A2B4C61}'
TITLE = 'Uninstall - Demo Notes 1.0'
IDOK, IDYES = 1, 6
EXPORTED_KEYS = [r'HKLM\Software', r'HKCU\Software', r'HKCU\Control Panel']
PENDING_KEY = r'HKLM\System\CurrentControlSet\Control\Session Manager'
DESKTOP = r'[HKEY_CURRENT_USER\Control Panel\Desktop]'
# The setup sets TileWallpaper with its picture; the uninstall data records the
# picture only, which is what the uninstaller takes back.
TILE_WALLPAPER = DESKTOP + ' "TileWallpaper"="0"'
# A product whose program (the sample program, under a name with blanks) logs
# a line once after the installation and once before the uninstallation, in
# a file named without a folder: it lands in the working folder of each.
TOOL_DIR = r'C:\Program Files\Command Folder'
TOOL_PRODUCT = r"""
[Setup]
AppName=Command Folder
AppVersion=1.0
GUID={2B7E4C19-5A3D-4F60-8E21-9C4D7B1A0F53}
InstallationPath=<ProgramFiles>\<AppName>
DefaultLanguage=English
UpgradeMode=1
Uninstall=1
[Files]
0=<InstallDir>\Tool Folder\Notes Tool.exe?0?OVERWRITE?YES
1=<InstallDir>\Uninstall.exe?0?OVERWRITE?YES
[Commands]
0=<InstallDir>\Tool Folder\Notes Tool.exe*?/log seen.txt "after installation"*?HIDE*?AFTER INSTALLATION*?YES*?ANY
1=<InstallDir>\Tool Folder\Notes Tool.exe*?/log seen.txt "before uninstallation"*?HIDE*?BEFORE UNINSTALLATION*?YES*?ANY
"""


def registry_entries(text):
    """A .reg export as a set of "[key]" and "[key] name=data" entries."""
    entries, key = set(), None
    lines = text.replace('\r\n', '\n').replace('\\\n  ', '').split('\n')
    for line in lines:
        if line.startswith('[') and line.endswith(']'):
            key = line
            entries.add(key)
        elif key and line and not line.startswith(';') and not line.startswith('Windows Registry'):
            entries.add(f'{key} {line}')
    return entries


class Uninstaller(WineTestCase):
    def snapshot(self):
        """Files of drive C: (the temporary folder aside) and registry entries."""
        drive = self.machine.unix_path('C:\\')
        temp = self.machine.temp_dir
        files = {str(p.relative_to(drive)).lower() for p in drive.rglob('*')
                 if temp not in p.parents and p != temp}
        registry = set()
        for number, key in enumerate(EXPORTED_KEYS):
            target = self.scratch / f'export{number}.reg'
            result = self.machine.wine(['reg', 'export', key, 'Z:' + str(target).replace('/', '\\'), '/y'])
            self.assertEqual(result.returncode, 0, result.stderr)
            registry |= registry_entries(target.read_bytes().decode('utf-16'))
        # Wine's own bookkeeping of the session changes on every run.
        registry = {e for e in registry if not re.search(r'(?i)\\Wine\\|MuiCache|Explorer\\(Shell Folders|UserAssist)', e)}
        return files, registry

    def install_demo(self):
        product = stage_demo(self.scratch / 'demo')
        setup = self.place(pack(product, self.scratch / 'demo-setup.exe'))
        before = self.snapshot()
        result = self.machine.wine([setup, '/S', '/L'])
        self.assertEqual(result.returncode, 0, f'log: {self.machine.setup_log()}')
        self.assertIn(DEMO_GUID, self.machine.uninstaller_list())
        # The comparison sees what the installation added.
        files, registry = self.snapshot()
        self.assertIn(r'program files/demo notes/demonotes.exe', files)
        self.assertIn(r'[HKEY_CURRENT_USER\Software\Example Software\Demo Notes]', registry)
        self.assertIn(r'[HKEY_LOCAL_MACHINE\Software\Classes\.dnote]', registry)
        # Wine spells the key Typelib.
        type_library = r'[HKEY_LOCAL_MACHINE\Software\Classes\TypeLib\{3C5B0F62-7E1A-4D9B-8A21-5F4E6D7C8B90}]'
        self.assertTrue(any(e.lower() == type_library.lower() for e in registry), 'the type library is registered')
        self.assertIn(DESKTOP + r' "Wallpaper"="C:\\Program Files\\Demo Notes\\backdrop.bmp"', registry)
        return before

    def uninstall_log(self):
        """The uninstaller's log once its copy has finished (it is written last)."""
        path = self.machine.temp_dir / 'KWUNINSTALLLOG.TXT'
        deadline = time.monotonic() + CALL_SECONDS
        while time.monotonic() < deadline:
            if path.exists():
                lines = path.read_bytes().decode('cp1252').split('\r\n')
                if any(line.startswith('Exit code: ') for line in lines):
                    time.sleep(1)  # the copy ends after the log
                    return lines
            time.sleep(0.3)
        self.fail('the uninstaller wrote no log')

    def assert_back_to_before(self, before):
        files, registry = self.snapshot()
        self.assertEqual(sorted(files - before[0]), [], 'files left behind')
        self.assertEqual(sorted(before[0] - files), [], 'files removed that were there before')
        self.assertEqual(sorted(registry - before[1]), [TILE_WALLPAPER], 'registry entries left behind')
        self.assertEqual(sorted(before[1] - registry), [], 'registry entries removed that were there before')
        self.assertNotIn(DEMO_GUID, self.machine.uninstaller_list())

    # Uninstall.exe /S /L hands over to its copy in the temporary folder and
    # ends; the copy removes every file, link, folder, registry value and key
    # and file type of the demo, ends with 0, and leaves only itself, due for
    # removal at the next restart.
    def test_silent_uninstall_restores_the_machine(self):
        before = self.install_demo()
        started = self.machine.wine([DEMO_DIR + r'\Uninstall.exe', '/S', '/L'])
        self.assertEqual(started.returncode, 0)
        log = self.uninstall_log()
        self.assertIn('Exit code: 0', log)
        self.assertEqual([line for line in log if line.startswith(('Error', 'Refused'))], [])
        self.assert_back_to_before(before)

        copy = self.machine.temp_dir / 'KWUninstall.exe'
        if copy.exists():
            pending = self.machine.reg_query(PENDING_KEY, 'PendingFileRenameOperations') or ''
            self.assertIn('KWUninstall.exe', pending)

    # Started in the installation folder, as the setup starts an earlier
    # version's uninstaller and as a person does from a command prompt
    # there, it still removes that folder: its copy does not work in it.
    def test_uninstall_started_in_the_installation_folder_removes_it(self):
        before = self.install_demo()
        started = self.machine.wine([DEMO_DIR + r'\Uninstall.exe', '/S', '/L'], folder=DEMO_DIR)
        self.assertEqual(started.returncode, 0)
        self.assertIn('Exit code: 0', self.uninstall_log())
        self.assertFalse(self.machine.unix_path(DEMO_DIR).exists(), 'the installation folder is left')
        self.assert_back_to_before(before)

    # A command before the uninstallation runs as the setup runs its
    # commands: the program quoted, in the program's own folder.
    def test_command_before_uninstallation_runs_in_its_program_folder(self):
        tool = (BUILD_WINDOWS / 'DemoNotes.exe').read_bytes()
        setup = self.place(self.build_setup(TOOL_PRODUCT, {'Tool Folder/Notes Tool.exe': tool}))
        self.assertEqual(self.machine.wine([setup, '/S', '/L']).returncode, 0, f'log: {self.machine.setup_log()}')
        self.assertEqual(self.machine.wine([TOOL_DIR + r'\Uninstall.exe', '/S', '/L']).returncode, 0)
        log = self.uninstall_log()
        self.assertIn('Command run: "' + TOOL_DIR + r'\Tool Folder\Notes Tool.exe" /log seen.txt "before uninstallation"',
                      log)
        seen = self.machine.unix_path(TOOL_DIR + r'\Tool Folder\seen.txt')
        self.assertEqual(seen.read_bytes().decode().split('\r\n'),
                         ['after installation', 'before uninstallation', ''])

    # Without /S the uninstaller asks first and reports at the end; the
    # boxes are answered as a user would.
    def test_interactive_uninstall_asks_and_reports(self):
        before = self.install_demo()
        process = self.machine.popen([DEMO_DIR + r'\Uninstall.exe', '/L'])
        question = self.machine.answer_box(TITLE, IDYES, screenshot='uninstall-question')
        self.assertIn('Are you sure you want to completely remove Demo Notes 1.0?', question)
        self.assertEqual(self.machine.wait(process), 0)
        report = self.machine.answer_box(TITLE, IDOK, screenshot='uninstall-removed')
        self.assertIn('Demo Notes 1.0 has been successfully removed from your computer.', report)
        self.uninstall_log()
        self.assert_back_to_before(before)


if __name__ == '__main__':
    unittest.main()
