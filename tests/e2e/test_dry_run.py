"""The dry run against the real thing: kwsetup-dryrun's report of the sample
product (JSON and text) and what `setup.exe /S /L` of the same file then
does under Wine must agree, change for change, so the two cannot drift
apart."""

import json
import re
import shutil
import subprocess
import unittest

from hang_guard import CALL_SECONDS
from product import pack, stage_demo
from test_installation import DEMO_DIR
from test_shortcuts_registry import lnkinfo, show_command
from wine import REPO
from wine_case import WineTestCase

DRYRUN = REPO / 'build' / 'host' / 'kwsetup-dryrun'
# Where the dry run's machine holds the setup file; the Wine run uses the same
# path, so that texts naming the setup file agree.
SETUP_WIN = r'C:\Setup\demo-setup.exe'
# The dry run's user profile; Wine's user has another name.
DRYRUN_PROFILE = r'C:\Users\Test'
# The Wine prefix of either route runs the engine without WOW64 between it and
# Windows (a 32-bit engine on 32-bit Windows, or the x86_64 build on 64-bit
# Windows): the dry run's 32-bit machine is that situation.
MACHINE = ['--32bit']
CHANGE_KINDS = {'folder created', 'file written', 'file copied', 'registry key created', 'registry value set',
                'shortcut saved', 'shell notified', 'INI value written'}
ENVIRONMENT_KEY = r'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'


def ini_value(path, section, key):
    """The value of a key in an INI file as written (no quotes removed), or None."""
    current = None
    for line in path.read_bytes().decode('cp1252').split('\r\n'):
        if line.startswith('['):
            current = line.strip()[1:-1]
        elif current is not None and current.lower() == section.lower() and '=' in line:
            name, value = line.split('=', 1)
            if name.strip().lower() == key.lower():
                return value
    return None


def run_dry(setup, *args):
    result = subprocess.run([str(DRYRUN), str(setup), *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=CALL_SECONDS)
    return result.returncode, result.stdout.decode('utf-8'), result.stderr.decode('utf-8', errors='replace')


def wine_data(kind, data):
    """The report's data of a registry value as `wine reg query` prints it."""
    if kind == 'REG_DWORD':
        return hex(int(data))
    if kind == 'REG_BINARY':
        return data.replace(' ', '')
    return data


@unittest.skipUnless(shutil.which('lnkinfo'), 'lnkinfo (Debian liblnk-utils) is not installed')
class DryRunAgainstWine(WineTestCase):
    def setUp(self):
        super().setUp()
        if not DRYRUN.exists():
            self.fail(f'{DRYRUN} is not built')

    def wine_path(self, path, temp=None):
        """A path of the dry run's machine as the Wine prefix has it; `temp`
        is the dry run's temporary folder."""
        if temp and path.lower().startswith(temp.lower() + '\\'):
            return self.machine.temp_win.rstrip('\\') + path[len(temp):]
        if path.lower().startswith(DRYRUN_PROFILE.lower() + '\\'):
            users = self.machine.unix_path(r'C:\users')
            names = [p.name for p in users.iterdir() if p.name.lower() != 'public']
            self.assertEqual(len(names), 1, names)
            return r'C:\users' + '\\' + names[0] + path[len(DRYRUN_PROFILE):]
        return path

    # Every folder, file, shortcut, registry key and value the report lists
    # for the silent install is there after the real install, with the same
    # size, fields, type and data; nothing is installed that it does not
    # list; the uninstall data is the same line for line; the exit codes agree.
    def test_report_matches_the_real_install(self):
        product = stage_demo(self.scratch / 'demo')
        setup = pack(product, self.scratch / 'demo-setup.exe')
        # The machine has this prefix's search path, which the setup may extend.
        machine = list(MACHINE)
        path = self.machine.reg_value(ENVIRONMENT_KEY, 'Path')
        if path:
            prefix = 'expand:' if path[0] == 'REG_EXPAND_SZ' else ''
            machine += ['--registry', ENVIRONMENT_KEY + '*?Path*?' + prefix + path[1]]
        code, out, err = run_dry(setup, '/S', '/L', '--json', *machine)
        report = json.loads(out)
        self.assertEqual(report['format'], 'kwsetup-dryrun')
        self.assertEqual(report['mode'], 'silent')
        self.assertEqual(code, report['exitCode'], err)
        changes = [c for c in report['changes'] if c['kind'] in CHANGE_KINDS]
        temp = report['workDir'].rsplit('\\', 1)[0]

        self.machine.put_file(setup, SETUP_WIN)
        result = self.machine.wine([SETUP_WIN, '/S', '/L'])
        self.assertEqual(result.returncode, report['exitCode'], f'log: {self.machine.setup_log()}')

        for change in changes:
            kind, subject, details = change['kind'], change['subject'], change['details']
            with self.subTest(kind=kind, subject=subject, name=details.get('name')):
                if kind == 'folder created':
                    self.assertTrue(self.machine.unix_path(self.wine_path(subject, temp)).is_dir())
                elif kind in ('file written', 'file copied'):
                    path = self.machine.unix_path(self.wine_path(subject, temp))
                    self.assertTrue(path.is_file())
                    # The log's date is in the locale's form, the uninstall data
                    # names the user's folders (compared line by line below).
                    if not subject.upper().endswith(('KWSETUPLOG.TXT', 'UNINSTALL.INI')):
                        self.assertEqual(path.stat().st_size, int(details['size']))
                elif kind == 'shortcut saved':
                    path = self.machine.unix_path(self.wine_path(subject, temp))
                    info = lnkinfo(path)
                    self.assertEqual(info.get('Local path'), details['target'], info)
                    self.assertEqual(info.get('Command line arguments'), details['arguments'], info)
                    self.assertEqual(info.get('Description'), details['description'], info)
                    self.assertEqual(info.get('Icon location'), details['icon file'] or None, info)
                    self.assertEqual(show_command(path), int(details['show command']))
                elif kind == 'INI value written':
                    path = self.machine.unix_path(self.wine_path(subject, temp))
                    self.assertEqual(ini_value(path, details['section'], details['key']), details['value'])
                elif kind == 'registry key created':
                    self.assertIsNotNone(self.machine.reg_query(subject), subject)
                elif kind == 'registry value set':
                    expected = (details['type'], wine_data(details['type'], details['data']))
                    self.assertEqual(self.machine.reg_value(subject, details['name'] or None), expected)

        # Nothing installed that the report does not list.
        listed = {self.wine_path(c['subject'], temp).lower() for c in changes if c['kind'] != 'shell notified'}
        general = [line for line in report['uninstallData']['lines'] if line.startswith('ProgramGroupDir=')]
        self.assertEqual(len(general), 1)
        for root in (DEMO_DIR, general[0].split('=', 1)[1]):
            folder = self.machine.unix_path(root)
            for path in folder.rglob('*'):
                win = root + '\\' + str(path.relative_to(folder)).replace('/', '\\')
                self.assertIn(win.lower(), listed)

        installed = self.machine.unix_path(DEMO_DIR + r'\Uninstall.ini').read_bytes().decode('cp1252')
        # The recorded uninstallation commands name the temporary folder
        # inside their parameters.
        def inner_temp(text):
            return re.sub(re.escape(temp) + r'(?=\\)', lambda _: self.machine.temp_win.rstrip('\\'), text,
                          flags=re.IGNORECASE)
        # Windows paths compare without regard to case (C:\Windows or C:\windows).
        self.assertEqual([(self.wine_path(line) if '=' not in line else
                           line.split('=', 1)[0] + '=' + inner_temp(self.wine_path(line.split('=', 1)[1]))).lower()
                          for line in report['uninstallData']['lines']],
                         [line.lower() for line in installed.split('\r\n') if line])

    # The text report lists the same changes as the JSON one, in the same order.
    def test_text_and_json_agree(self):
        product = stage_demo(self.scratch / 'demo')
        setup = pack(product, self.scratch / 'demo-setup.exe')
        _, text, _ = run_dry(setup, '/S', *MACHINE)
        _, out, _ = run_dry(setup, '/S', '--json', *MACHINE)
        report = json.loads(out)
        numbered = [line for line in text.splitlines() if re.match(r'^ *\d+  ', line)]
        self.assertEqual(len(numbered), len(report['changes']))
        position = 0
        for change in report['changes']:
            heading = f"{change['kind']}: {change['subject']}"
            found = text.find(heading, position)
            if found >= 0:
                position = found
            else:  # a change of the same kind and subject as the one before shares its heading
                self.assertIn(heading, text)
        self.assertIn(f"Exit code: {report['exitCode']} ({report['exitMeaning']})", text)


if __name__ == '__main__':
    unittest.main()
