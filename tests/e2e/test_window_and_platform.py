"""The Windows side under Wine: the platform layer's own checks, and the
window's close box going through the cancel confirmation."""

import unittest

from hang_guard import WAIT_MS
from wine import BUILD_WINDOWS
from wine_case import WineTestCase

SCRIPT = r"""
[Setup]
UpgradeMode=1
AppName=Close Test
AppVersion=1.0
InstallationPath=<ProgramFiles>\Close Test
DialogWelcome=1
[Files]
0=<InstallDir>\a.txt?0?OVERWRITE?YES
"""

EXIT_SETUP_QUESTION = 'Are you sure you want to abort the installation?'
IDYES, IDNO = 6, 7


class WindowsPlatform(WineTestCase):
    # The program runs every check of the Windows platform layer (files,
    # cabinets, registry, profiles, dialogs, the window) and exits with the
    # number of failed checks.
    def test_platform_checks_pass(self):
        checks = BUILD_WINDOWS / 'platform_checks.exe'
        self.assertTrue(checks.exists(), f'{checks} is not built')
        result = self.machine.wine([checks])
        output = result.stdout.decode(errors='replace')
        failures = [line for line in output.splitlines() if line.startswith('FAIL')]
        self.assertEqual(result.returncode, 0, '\n'.join(failures) or output[-2000:])
        self.assertIn('0 failure(s)', output)


class CloseBox(WineTestCase):
    # The close box asks first; No keeps the window, Yes ends the setup as
    # cancelled (code 2) and removes the work folder.
    def test_close_box_asks_and_cancels(self):
        setup = self.place(self.build_setup(SCRIPT, payload={'a.txt': b'a'}))
        process = self.machine.popen([setup])
        title = 'Setup - Close Test 1.0'
        shown = self.machine.kwdriver(['wait-window', title, WAIT_MS])
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(len(self.machine.work_folders()), 1)

        self.machine.kwdriver(['close', title])
        text = self.machine.answer_box('Exit Setup', IDNO, screenshot='close-box-question')
        self.assertEqual(text.strip(), EXIT_SETUP_QUESTION)
        still = self.machine.kwdriver(['wait-window', title, WAIT_MS])
        self.assertEqual(still.returncode, 0, 'No keeps the window open')

        self.machine.kwdriver(['close', title])
        self.machine.answer_box('Exit Setup', IDYES)
        self.assertEqual(self.machine.wait(process), 2)
        self.assertEqual(self.machine.work_folders(), [])

    # The Cancel button asks the same question; Yes ends the setup as cancelled.
    def test_cancel_button_asks_and_cancels(self):
        setup = self.place(self.build_setup(SCRIPT, payload={'a.txt': b'a'}))
        process = self.machine.popen([setup])
        title = 'Setup - Close Test 1.0'
        shown = self.machine.kwdriver(['wait-window', title, WAIT_MS])
        self.assertEqual(shown.returncode, 0, shown.stderr)
        clicked = self.machine.kwdriver(['click', title, 'BtnCancel'])
        self.assertEqual(clicked.returncode, 0, clicked.stderr)
        text = self.machine.answer_box('Exit Setup', IDYES, screenshot='cancel-button-question')
        self.assertEqual(text.strip(), EXIT_SETUP_QUESTION)
        self.assertEqual(self.machine.wait(process), 2)
        self.assertEqual(self.machine.work_folders(), [])


if __name__ == '__main__':
    unittest.main()
