"""DLL planting: a setup file started from a folder where anyone can leave
files (a Downloads folder) loads none of the DLLs left beside it, also those
that system components load by name while the window is made: silently,
where the window system is never started, and with the wizard, where it is
started only when the window is made."""

import os
import signal

from hang_guard import WAIT_MS
from wine import BASE_ENV, BUILD_WINDOWS
from wine_case import WineTestCase

PLANTED = BUILD_WINDOWS / 'planted'
DOWNLOADS = r'C:\users\Public\Downloads'
MARKERS = r'C:\planted-markers'

SCRIPT = r"""
[Setup]
UpgradeMode=1
AppName=Planting Check
AppVersion=1.0
InstallationPath=<ProgramFiles>\Planting Check
Uninstall=0
[Files]
0=<InstallDir>\readme.txt?0?OVERWRITE?YES
"""


class DllPlanting(WineTestCase):
    def setUp(self):
        super().setUp()
        self.dlls = sorted(PLANTED.glob('*.dll'))
        if not self.dlls:
            self.fail(f'no planted DLLs in {PLANTED}')
        for dll in self.dlls:
            self.machine.put_file(dll, DOWNLOADS + '\\' + dll.name)
        self.machine.unix_path('C:\\').joinpath(MARKERS[3:]).mkdir()
        # Wine prefers its own DLLs unless told to take the ones found first.
        names = ','.join(dll.stem for dll in self.dlls)
        self.machine.extra_env = {
            'WINEDLLOVERRIDES': f'{BASE_ENV["WINEDLLOVERRIDES"]};{names}=n,b',
            'KW_PLANTED_MARKERS': MARKERS,
        }

    def loaded(self):
        return sorted(p.stem for p in self.machine.unix_path(MARKERS).glob('*.loaded'))

    # A silent install from the Downloads folder loads none of them.
    def test_silent_install_loads_no_planted_dll(self):
        setup = self.place(self.build_setup(SCRIPT, payload={'readme.txt': b'read me\r\n'}), DOWNLOADS + r'\setup.exe')
        result = self.machine.wine([setup, '/S'])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.loaded(), [])
        self.assertTrue(self.machine.unix_path(r'C:\Program Files').joinpath('Planting Check', 'readme.txt').exists()
                        or any(self.machine.unix_path('C:\\').glob('Program Files*/Planting Check/readme.txt')))

    # The wizard's window, its common controls, rich edit boxes and COM are
    # made ready late, when the window is first needed: still from the
    # system folder only.
    def test_wizard_window_loads_no_planted_dll(self):
        setup = self.place(self.build_setup(SCRIPT, payload={'readme.txt': b'read me\r\n'}), DOWNLOADS + r'\setup.exe')
        process = self.machine.popen([setup])
        try:
            shown = self.machine.kwdriver(['wait-window', 'Setup - Planting Check 1.0', WAIT_MS])
            self.assertEqual(shown.returncode, 0, 'the wizard window did not appear')
            self.assertEqual(self.loaded(), [])
        finally:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()

    # The check can fail: a planted DLL that is loaded leaves its marker.
    def test_a_loaded_planted_dll_leaves_its_marker(self):
        self.machine.wine(['rundll32', DOWNLOADS + r'\dwmapi.dll,Nothing'])
        self.assertIn('dwmapi', self.loaded())
