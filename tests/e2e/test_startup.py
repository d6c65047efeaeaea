"""Start-up of a real setup file under Wine: a silent run with a log, and
damaged setup files reported in the fixed message box."""

import re
import unittest

from wine_case import WineTestCase

SCRIPT = r"""
[Setup]
UpgradeMode=1
AppName=E2E Product
AppVersion=2.5
InstallationPath=<ProgramFiles>\E2E Product
Uninstall=0
[Files]
0=<InstallDir>\hello.txt?0?OVERWRITE?YES
"""

CORRUPT_TEXT = 'The setup file is corrupt.\n\nError code: {}'


class SilentStart(WineTestCase):
    # A silent run with /L ends, cleans its work folder and writes the log
    # whose first four lines are its header.
    def test_silent_run_writes_log_header_and_leaves_no_work_folder(self):
        setup = self.place(self.build_setup(SCRIPT, payload={'hello.txt': b'hello\r\n'}))
        result = self.machine.wine([setup, '/S', '/L'])
        log = self.machine.setup_log()
        self.assertIsNotNone(log, f'no KWSETUPLOG.TXT (exit code {result.returncode})')
        self.assertEqual(result.returncode, 0, f'log: {log}')
        self.assertEqual(self.machine.work_folders(), [])
        self.assertGreaterEqual(len(log), 4, log)
        self.assertEqual(log[0].lower(), setup.lower())
        self.assertEqual(log[1], 'E2E Product 2.5')
        self.assertRegex(log[2], r'\d+\D\d+\D\d+.*\d{1,2}:\d{2}', 'date and time')
        self.assertEqual(log[3], 'Admin', 'the Wine user is an administrator')

    # Switches match in any letter case; bytes appended after the trailer
    # (a signature, a download tool's tail) do not hide it.
    def test_switch_case_and_appended_data(self):
        package = self.build_setup(SCRIPT, payload={'hello.txt': b'hello\r\n'}).read_bytes()
        cases = [
            ('lower-case switches', package, ['/s', '/l']),
            ('4 KB appended after the trailer', package + bytes(range(256)) * 16, ['/S', '/L']),
            ('appended "ZYX" without digits', package + b'ZYX' + b'x' * 10 + b'\0' * 100, ['/L', '/S']),
        ]
        for number, (what, data, args) in enumerate(cases):
            with self.subTest(what):
                host = self.scratch / f'variant{number}.exe'
                host.write_bytes(data)
                setup = self.place(host)
                (self.machine.temp_dir / 'KWSETUPLOG.TXT').unlink(missing_ok=True)
                result = self.machine.wine([setup, *args])
                log = self.machine.setup_log()
                self.assertEqual(result.returncode, 0, log)
                self.assertIsNotNone(log)
                self.assertEqual(log[:2], [setup, 'E2E Product 2.5'])
                self.assertEqual(self.machine.work_folders(), [])

    # Without /L there is no log, and an old log is removed.
    def test_without_log_switch_no_log_file(self):
        setup = self.place(self.build_setup(SCRIPT, payload={'hello.txt': b'hello\r\n'}))
        old_log = self.machine.temp_dir / 'KWSETUPLOG.TXT'
        old_log.write_bytes(b'old\r\n')
        result = self.machine.wine([setup, '/S'])
        self.assertEqual(result.returncode, 0)
        self.assertFalse(old_log.exists(), 'the log of an earlier setup is deleted')
        self.assertEqual(self.machine.work_folders(), [])


class DamagedSetupFile(WineTestCase):
    # A damaged setup file shows the fixed message with its error code, exits
    # with 1 and leaves no work folder. With /S it shows nothing: a silent run
    # never waits on a box, not even before the script is read.
    def test_damaged_files_report_their_code(self):
        good = self.build_setup(SCRIPT, payload={'hello.txt': b'hello\r\n'}).read_bytes()
        config_size = int(good[-10:])
        cases = [
            ('size field not a number', lambda b: b[:-10] + b'12345abcde', [], 1),
            ('size field of 1', lambda b: b[:-10] + b'0000000001', [], 1),
            ('file cut short', lambda b: b[:-200], [], 1),
            ('cut short, silent switch', lambda b: b[:-200], ['/S'], 1),
            ('size field 7 too large', lambda b: b[:-10] + b'%010d' % (config_size + 7), [], config_size + 7),
            ('size field 100 too small', lambda b: b[:-10] + b'%010d' % (config_size - 100), ['/S', '/L'],
             config_size - 100),
        ]
        for number, (what, damage, args, code) in enumerate(cases):
            with self.subTest(what):
                damaged = self.scratch / f'damaged{number}.exe'
                damaged.write_bytes(damage(good))
                setup = self.place(damaged)
                if '/S' in args:
                    exit_code = self.machine.wine([setup, *args]).returncode
                else:
                    process = self.machine.popen([setup, *args])
                    try:
                        text = self.machine.answer_box('Error', 1, screenshot=f'corrupt-setup-{number}')
                    finally:
                        exit_code = self.machine.wait(process)
                    self.assertEqual(text.replace('\r\n', '\n').strip(), CORRUPT_TEXT.format(code))
                self.assertEqual(exit_code, 1)
                self.assertEqual(self.machine.work_folders(), [])


if __name__ == '__main__':
    unittest.main()
