"""The silent installation of a real setup file under Wine: the sample
product installed byte for byte with its uninstall data and Add/Remove
Programs entry, and the two fatal ends of the file stage with their exit
codes, log lines and message."""

import configparser
import os
import re
import shutil
import signal
import subprocess
import time
import unittest
from pathlib import Path

from hang_guard import CALL_SECONDS
from product import ENGINE, MKSETUP, UNINSTALLER, pack, stage_demo
from wine import KWDRIVER
from wine_case import WineTestCase

DEMO_GUID = '{6F1C2A4E-3B7D-4E2A-9C51-8D0F7A2B4C61}'
DEMO_DIR = r'C:\Program Files\Demo Notes'
UNINSTALL_KEY = r'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' + '\\' + DEMO_GUID

# Exit codes of the setup (README "Exit codes").
EXIT_SUCCESS, EXIT_FATAL_FILE_ERROR, EXIT_INSTALLED_WITH_ERRORS = 0, 4, 5
IDABORT, IDIGNORE = 3, 5


def ini_sections(data):
    """[(section, [lines])] of an INI file in file order, blank lines dropped."""
    sections = []
    for line in data.decode('cp1252').split('\r\n'):
        if not line.strip():
            continue
        if line.startswith('['):
            sections.append((line.strip('[]'), []))
        else:
            sections[-1][1].append(line)
    return sections


def demo_records(product):
    """(installed path relative to the folder) of every record that carries a
    payload file, in the order of the script mksetup packs for `product` (its
    wildcard record expanded)."""
    printed = subprocess.run([str(MKSETUP), str(product), '--print-script', '--engine', str(ENGINE)],
                             capture_output=True, check=True)
    script = configparser.ConfigParser(interpolation=None, strict=False)
    script.optionxform = str
    script.read_string(printed.stdout.decode('cp1252'))
    records = []
    for key in sorted(script['Files'], key=int):
        target = script['Files'][key].split('?')[0]
        relative = target.replace('<InstallDir>\\', '')
        if relative.lower() != 'uninstall.exe':
            records.append(relative)
    return records


def language_lines(section, count):
    """The sample's English texts of a section as the uninstall data holds
    them: placeholders filled in, "%n" left for the uninstaller."""
    language = configparser.ConfigParser(interpolation=None)
    language.optionxform = str
    language.read(Path(__file__).resolve().parents[2] / 'examples' / 'demo' / 'Englishkw.lng', encoding='cp1252')
    texts = language[section]
    return [f'{k}=' + texts.get(str(k), '').replace('<AppName>', 'Demo Notes').replace('<AppVersion>', '1.0')
            for k in range(count)]


class DemoInstallation(WineTestCase):
    # `setup.exe /S /L` of the packed sample product installs every payload
    # file as packed, writes exactly the expected uninstall data and the
    # Add/Remove entry, logs its header and ends with 0.
    def test_demo_installs_silently(self):
        product = stage_demo(self.scratch / 'demo')
        setup = self.place(pack(product, self.scratch / 'demo-setup.exe'))
        result = self.machine.wine([setup, '/S', '/L'])
        log = self.machine.setup_log()
        self.assertEqual(result.returncode, EXIT_SUCCESS, f'log: {log}')

        folder = self.machine.unix_path(DEMO_DIR)
        records = demo_records(product)
        for relative in records:
            with self.subTest(relative):
                source = product / 'files' / relative.replace('\\', '/')
                installed = self.machine.unix_path(DEMO_DIR + '\\' + relative)
                self.assertEqual(installed.read_bytes(), source.read_bytes())
                # Cabinets keep DOS times: two-second steps, Wine's local time being UTC.
                self.assertEqual(int(installed.stat().st_mtime), int(source.stat().st_mtime) // 2 * 2)
        self.assertEqual((folder / 'Uninstall.exe').read_bytes(), UNINSTALLER.read_bytes())

        sections = ini_sections((folder / 'Uninstall.ini').read_bytes())
        self.assertEqual([name for name, _ in sections],
                         ['Messages', 'Updater', 'General', 'Folders', 'Files', 'RegistryKeys', 'RegistryValues',
                          'INIValues', 'Environment', 'Fonts', 'ActiveX', 'TypeLibrary', 'Wallpaper',
                          'ExecBeforeUninstall', 'ExecAfterUninstall'])
        lines = dict(sections)
        self.assertEqual(lines['Messages'], language_lines('Uninstall', 7))
        self.assertEqual(lines['Updater'], language_lines('Updater', 9))
        general = lines['General']
        self.assertEqual(general[:7], [
            'AppName=Demo Notes', 'AppVersion=1.0', 'GUID=' + DEMO_GUID, 'Admin=1', 'x64=0',
            'MainExecutable=' + DEMO_DIR + r'\DemoNotes.exe', 'InstallDir=' + DEMO_DIR])
        self.assertRegex(general[7], r'^ProgramGroupDir=C:\\.+\\Programs\\Demo Notes$')
        group = general[7].split('=', 1)[1]
        self.assertEqual(general[8:], ['UninstallURL=', 'UninstallForce=0', 'UninstallRestart=0', 'SilentMode=0'])
        # The file stage's folders in the order its records first reach them,
        # then the program group made for the shortcuts.
        folders = [DEMO_DIR]
        for relative in records:
            folder_of = (DEMO_DIR + '\\' + relative).rsplit('\\', 1)[0]
            if folder_of not in folders:
                folders.append(folder_of)
        self.assertEqual(folders, [DEMO_DIR, DEMO_DIR + r'\data', DEMO_DIR + r'\docs', DEMO_DIR + r'\fonts'])
        self.assertEqual(lines['Folders'], [f'{k}={path}' for k, path in enumerate(folders + [group])])
        expected_files = [DEMO_DIR + '\\' + r for r in records]
        expected_files += [DEMO_DIR + r'\Uninstall.exe', DEMO_DIR + r'\Uninstall.ini']
        expected_files += [group + r'\Demo Notes.lnk', group + r'\Manual.lnk', group + r'\Uninstall Demo Notes.lnk']
        self.assertEqual(lines['Files'][:-2], [f'{k}={path}' for k, path in enumerate(expected_files)])
        # The desktop belongs to the Wine user, whatever its name.
        self.assertRegex(lines['Files'][-2], rf'^{len(expected_files)}=C:\\users\\[^\\]+\\Desktop\\Demo Notes\.lnk$')
        # The settings file the INI stage created comes last.
        self.assertEqual(lines['Files'][-1], f'{len(expected_files) + 1}=' + DEMO_DIR + r'\DemoNotes.ini')
        # Both file types, the keys of the registry records that did not
        # exist (parents first), the Add/Remove Programs entry last.
        self.assertEqual(lines['RegistryKeys'], [f'{k}={key}' for k, key in enumerate([
            r'HKEY_CLASSES_ROOT\.dnote', r'HKEY_CLASSES_ROOT\dnotefile',
            r'HKEY_CLASSES_ROOT\.dnlist', r'HKEY_CLASSES_ROOT\dnlistfile',
            r'HKEY_CURRENT_USER\Software\Example Software',
            r'HKEY_CURRENT_USER\Software\Example Software\Demo Notes',
            r'HKEY_LOCAL_MACHINE\SOFTWARE\Example Software',
            r'HKEY_LOCAL_MACHINE\SOFTWARE\Example Software\Demo Notes',
            r'HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' + '\\' + DEMO_GUID])])
        user = r'HKEY_CURRENT_USER\Software\Example Software\Demo Notes*?'
        self.assertEqual(lines['RegistryValues'], [f'{k}={value}' for k, value in enumerate([
            user + 'InstallDir', user + 'DataPath', user + 'StartCount', user + 'WindowPos', user,
            r'HKEY_LOCAL_MACHINE\SOFTWARE\Example Software\Demo Notes*?Version'])])

        listed = self.machine.uninstaller_list()
        self.assertIn(DEMO_GUID, listed)
        self.assertIn('Demo Notes', listed)
        expected_values = {
            'DisplayName': ('REG_SZ', 'Demo Notes'),
            'DisplayVersion': ('REG_SZ', '1.0'),
            'DisplayIcon': ('REG_SZ', DEMO_DIR + r'\DemoNotes.exe'),
            'InstallLocation': ('REG_SZ', DEMO_DIR),
            'Publisher': ('REG_SZ', 'Example Software'),
            'UninstallString': ('REG_SZ', DEMO_DIR + r'\Uninstall.exe'),
            'URLInfoAbout': ('REG_SZ', 'https://www.example.com/'),
            'NoModify': ('REG_DWORD', '0x1'),
            'NoRepair': ('REG_DWORD', '0x1'),
            'NoRemove': ('REG_DWORD', '0x0'),
        }
        for name, expected in expected_values.items():
            with self.subTest(name):
                self.assertEqual(self.machine.reg_value(UNINSTALL_KEY, name), expected)
        self.assertRegex(self.machine.reg_value(UNINSTALL_KEY, 'InstallDate')[1], r'^20\d{6}$')
        self.assertEqual(self.machine.reg_value(UNINSTALL_KEY, 'EstimatedSize')[0], 'REG_DWORD')

        # Four header lines, the payload's check (a cabinet per record) and
        # the empty rest after the last CR LF.
        self.assertEqual(len(log), 6, log)
        self.assertEqual(log[1], 'Demo Notes 1.0')
        self.assertRegex(log[4], rf'^Setup file checked: {len(records)} payload cabinets, \d+ bytes, \d+ ms$')
        self.assertEqual(log[5], '')
        self.assertEqual(self.machine.work_folders(), [])


SMALL_SCRIPT = r"""
[Setup]
UpgradeMode=1
AppName=Broken Product
AppVersion=1.0
InstallationPath=<ProgramFiles>\Broken Product
Uninstall=1
ShowAddRemove=1
GUID={0B0B0B0B-1111-2222-3333-444455556666}
[Files]
0=<InstallDir>\first.txt?0?OVERWRITE?YES
1=<InstallDir>\sub\big.txt?0?OVERWRITE?YES
2=<InstallDir>\last.txt?0?OVERWRITE?YES
"""
BROKEN_DIR = r'C:\Program Files\Broken Product'
BIG_TEXT = b''.join(b'line %05d of a text that the cabinet compresses\r\n' % n for n in range(3000))


class FileStageFailures(WineTestCase):
    def build(self):
        return self.build_setup(SMALL_SCRIPT, payload={'first.txt': b'first\r\n', 'sub/big.txt': BIG_TEXT,
                                                       'last.txt': b'last\r\n'})

    # A file standing where a folder must go: the folder cannot be created,
    # the setup ends with 4 and the log line, no box in silent mode, and no
    # uninstall data reaches the folder.
    def test_folder_that_cannot_be_created(self):
        setup = self.place(self.build())
        blocker = self.machine.unix_path(BROKEN_DIR) / 'sub'
        blocker.parent.mkdir(parents=True)
        blocker.write_bytes(b'in the way')
        result = self.machine.wine([setup, '/S', '/L'])
        log = self.machine.setup_log()
        self.assertEqual(result.returncode, EXIT_FATAL_FILE_ERROR, f'log: {log}')
        self.assertEqual(log[-2:], ['Error dir: ' + BROKEN_DIR + r'\sub', ''])
        folder = self.machine.unix_path(BROKEN_DIR)
        self.assertEqual((folder / 'first.txt').read_bytes(), b'first\r\n')
        self.assertFalse((folder / 'Uninstall.ini').exists())
        self.assertFalse((folder / 'last.txt').exists())
        self.assertEqual(self.machine.work_folders(), [])

    # A payload file that cannot be written (a folder stands where it goes):
    # the Abort/Retry/Ignore box appears although the setup is silent. Abort
    # ends with 4; Ignore goes on and ends with 5. (A damaged payload cabinet
    # no longer gets this far: the payload's check ends the setup first, see
    # test_integrity.py.)
    def test_payload_file_that_cannot_be_written(self):
        setup = self.place(self.build())
        target = BROKEN_DIR + r'\sub\big.txt'
        for button, code in [(IDABORT, EXIT_FATAL_FILE_ERROR), (IDIGNORE, EXIT_INSTALLED_WITH_ERRORS)]:
            with self.subTest(button=button):
                folder = self.machine.unix_path(BROKEN_DIR)
                shutil.rmtree(folder, ignore_errors=True)
                (folder / 'sub' / 'big.txt').mkdir(parents=True)
                process = self.machine.popen([setup, '/S', '/L'])
                try:
                    text = self.machine.answer_box('Setup', button)
                finally:
                    exit_code = self.machine.wait(process)
                self.assertEqual(text.replace('\r\n', '\n').strip().splitlines()[:2],
                                 ['Error creating file:', target])
                self.assertEqual(exit_code, code)
                log = self.machine.setup_log()
                self.assertIn('Error file: ' + target, log)
                self.assertFalse((folder / 'sub' / 'big.txt').is_file())
                # Ignore goes on: the next cabinet is still found.
                self.assertEqual((folder / 'last.txt').exists(), button == IDIGNORE)
                self.assertEqual((folder / 'Uninstall.ini').exists(), button == IDIGNORE)
                self.assertEqual(self.machine.work_folders(), [])


    # /Q with /S: nobody is there to answer, so the box of a file another
    # program holds open takes Abort at once; the log holds the question and
    # the answer, and the run ends with 4 without waiting.
    def test_unattended_run_with_a_file_held_open(self):
        setup = self.place(self.build())
        target = BROKEN_DIR + r'\sub\big.txt'
        folder = self.machine.unix_path(BROKEN_DIR)
        (folder / 'sub').mkdir(parents=True)
        holder = self.machine.popen([KWDRIVER, 'hold', target])
        self.addCleanup(lambda: holder.poll() is None and os.killpg(holder.pid, signal.SIGKILL))
        held = folder / 'sub' / 'big.txt.held'
        deadline = time.monotonic() + CALL_SECONDS
        while not held.exists():
            self.assertIsNone(holder.poll(), 'kwdriver could not hold the file')
            self.assertLess(time.monotonic(), deadline, 'kwdriver did not hold the file')
            time.sleep(0.1)

        result = self.machine.wine([setup, '/S', '/Q', '/L'])
        log = self.machine.setup_log()
        self.assertEqual(result.returncode, EXIT_FATAL_FILE_ERROR, f'log: {log}')
        asked = log.index('Error file: ' + target) + 1
        # The question as the box would show it (the system's reason after the file name).
        self.assertTrue(log[asked].startswith('Message box (Abort/Retry/Ignore): Error creating file: ' + target),
                        log)
        self.assertEqual(log[asked + 1], 'Answer of the unattended run: Abort')
        self.assertEqual((folder / 'sub' / 'big.txt').read_bytes(), b'', 'the held file is left as it was')
        self.assertFalse((folder / 'last.txt').exists())
        self.assertEqual(self.machine.work_folders(), [])

if __name__ == '__main__':
    unittest.main()
