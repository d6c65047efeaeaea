"""Script, placeholder and language behaviour of the real engine under Wine:
the INI case table through the system's profile functions, the log header
and destination built from placeholders, the German texts carried into the
uninstall data, and a package without language files."""

import os
import re
import unittest
from unittest import mock

from wine import BUILD_WINDOWS, REPO
from wine_case import WineTestCase

INIPROBE = BUILD_WINDOWS / 'iniprobe.exe'
INI_CASES = REPO / 'tests' / 'native' / 'ini_cases.txt'

SCRIPT = r"""
[Setup]
UpgradeMode=1
AppName=Demo Tools\
AppVersion=3.1\
CompanyName=Example
InstallationPath=<ProgramFiles>\<CompanyName>\Demo Tools
DefaultLanguage=<DEFAULT>
Uninstall=1
[Files]
0=<InstallDir>\hello.txt?0?OVERWRITE?YES
"""


class IniDifferential(WineTestCase):
    # The case table that the native tests hold the fake profile to gives
    # the same answers through GetPrivateProfileString and friends.
    def test_profile_functions_give_the_answers_of_the_case_table(self):
        self.assertTrue(INIPROBE.exists(), f'{INIPROBE} is not built')
        cases = self.machine.put_file(INI_CASES, r'C:\kwtest\ini_cases.txt')
        self.machine.unix_path(r'C:\kwtest\ini').mkdir(parents=True, exist_ok=True)
        result = self.machine.wine([INIPROBE, cases, r'C:\kwtest\ini'])
        output = result.stdout.decode('cp1252', errors='replace')
        answered = [line for line in output.splitlines() if line.startswith(('ok ', 'DIFF'))]
        queries = sum(1 for line in INI_CASES.read_text(encoding='latin-1').splitlines()
                      if re.match(r'(read|keys|sections|write)\b', line))
        self.assertEqual(len(answered), queries, output)
        self.assertEqual([line for line in answered if line.startswith('DIFF')], [])
        self.assertIn('0 difference(s)', output)
        self.assertEqual(result.returncode, 0, output)


class SilentRunTexts(WineTestCase):
    def run_silent(self, default_language='English'):
        script = SCRIPT.replace('<DEFAULT>', default_language)
        setup = self.place(self.build_setup(script, payload={'hello.txt': b'hello\r\n'}))
        result = self.machine.wine([setup, '/S', '/L'])
        return setup, result, self.machine.setup_log()

    # AppTitle is the resolved <AppName> and <AppVersion> (no trailing
    # backslash); the destination comes from registry and script placeholders.
    def test_log_header_and_destination_from_placeholders(self):
        setup, result, log = self.run_silent()
        self.assertIsNotNone(log, f'no log (exit code {result.returncode})')
        self.assertEqual(result.returncode, 0, log)
        self.assertEqual(log[1], 'Demo Tools 3.1')
        installed = self.machine.unix_path(r'C:\Program Files\Example\Demo Tools\hello.txt')
        self.assertTrue(installed.exists(), log)

    # With DefaultLanguage=german the German file is chosen: its uninstall
    # texts reach Uninstall.ini, expanded and in the ANSI code page.
    def test_german_texts_reach_the_uninstall_data(self):
        setup, result, log = self.run_silent('german')
        self.assertEqual(result.returncode, 0, log)
        data = self.machine.unix_path(r'C:\Program Files\Example\Demo Tools\Uninstall.ini')
        self.assertTrue(data.exists(), log)
        text = data.read_bytes().decode('cp1252')
        self.assertIn('Deinstallation - Demo Tools 3.1', text)
        self.assertIn('Möchten Sie Demo Tools 3.1 wirklich vollständig entfernen?', text)


VARIABLES_SCRIPT = r"""
[Setup]
UpgradeMode=1
AppName=Vars
AppVersion=1
InstallationPath=<ProgramFiles>\<Sub>\<Num>-<Missing>-<%KWTEST_ENV%>
[Variables]
0=<Sub>*?HKCU\Software\KwTest*?Folder*?STRING*?DefaultFolder
1=<Num>*?HKEY_LOCAL_MACHINE\SOFTWARE\KwTest*?Count*?DWORD*?0
2=<Missing>*?HKLM\SOFTWARE\KwTest*?Nope*?STRING*?fallback
[Files]
0=<InstallDir>\hello.txt?0?OVERWRITE?YES
"""


class VariablesFromTheRegistry(WineTestCase):
    # Variables read the real registry (a text and a DWORD value, the default
    # for a missing value); an environment reference reads the process's
    # environment.
    def test_destination_built_from_variables_and_environment(self):
        for args in (['HKCU\\Software\\KwTest', '/v', 'Folder', '/t', 'REG_SZ', '/d', 'FromRegistry'],
                     ['HKLM\\SOFTWARE\\KwTest', '/v', 'Count', '/t', 'REG_DWORD', '/d', '7']):
            self.assertEqual(self.machine.wine(['reg', 'add', *args, '/f']).returncode, 0)
        setup = self.place(self.build_setup(VARIABLES_SCRIPT,
                                            payload={'hello.txt': b'hello\r\n'}))
        with mock.patch.dict(os.environ, {'KWTEST_ENV': 'env'}):
            result = self.machine.wine([setup, '/S', '/L'])
        log = self.machine.setup_log()
        self.assertEqual(result.returncode, 0, log)
        folder = r'C:\Program Files\FromRegistry\7-fallback-env'
        self.assertTrue(self.machine.unix_path(folder + r'\hello.txt').exists(), log)


class NoLanguageFile(WineTestCase):
    # A package without any language file is a damaged setup (code 0); in
    # silent mode no box appears, the process ends with 1 and cleans up.
    def test_silent_setup_without_language_file_ends_quietly_with_code_1(self):
        config = {'Englishkw.lng': None, 'Germankw.lng': None}
        setup = self.place(self.build_setup(SCRIPT.replace('<DEFAULT>', 'English'),
                                            payload={'hello.txt': b'hello\r\n'}, config=config,
                                            pack_args=['--allow-incomplete']))
        # A box would keep the process waiting until the time-out.
        result = self.machine.wine([setup, '/S', '/L'])
        log = self.machine.setup_log()
        self.assertEqual(result.returncode, 1, log)
        self.assertEqual(self.machine.work_folders(), [])
        self.assertIsNotNone(log)
        self.assertEqual(log[1], 'Demo Tools 3.1')
        self.assertFalse(self.machine.unix_path(r'C:\Program Files\Example\Demo Tools').exists())


if __name__ == '__main__':
    unittest.main()
