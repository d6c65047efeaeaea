"""The checks before the wizard: the Windows class of each version Wine can
pretend to be, the Internet probe without a network, a program that must be
closed, an update without its product, and an installed copy removed by its
uninstaller before the new version installs."""

import unittest

from hang_guard import WAIT_MS
from wine import BUILD_WINDOWS, KWDRIVER, ROUTE
from wine_case import WineTestCase

SCRIPT = r"""
[Setup]
AppName=Checked Tool
AppVersion={version}
GUID={{5D0C7E2A-11B4-4F7E-9E61-3A2B8C4D5E6F}}
InstallationPath=<ProgramFiles>\Checked Tool
ProgramGroup=Checked Tool
Uninstall=1
ShowAddRemove=1
{keys}
[Files]
0=<InstallDir>\{file}?0?OVERWRITE?YES
1=<InstallDir>\Uninstall.exe?0?OVERWRITE?YES
"""

CLASS_KEYS = ['Win9x', 'WinNT', 'Win2000', 'WinXP', 'WinSrv2003', 'WinVista', 'Win7', 'Win8']
CLASS_NAMES = ['95/98/ME', 'NT', '2000', 'XP', 'Server 2003', 'Vista', '7', '8']
# winecfg's version names and the class the engine must see. The 9x, NT and
# 2000/XP modes exist only in a 32-bit prefix; Windows 10 reports 6.2 to a
# program whose manifest lists no systems.
VERSIONS_32 = [('win98', 'Win9x'), ('win95', 'Win9x'), ('nt40', 'WinNT'), ('win2k', 'Win2000'),
               ('winxp', 'WinXP'), ('vista', 'WinVista'), ('win7', 'Win7'), ('win8', 'Win8'), ('win10', 'Win8')]
VERSIONS_64 = [('vista', 'WinVista'), ('win7', 'Win7'), ('win8', 'Win8'), ('win10', 'Win8')]
ON_64 = ROUTE is not None and ROUTE.name == 'win64'

TITLE = 'Setup - Checked Tool {version}'
IDOK, IDCANCEL = 1, 2


class Prerequisites(WineTestCase):
    def setup_file(self, keys='', version='1.0', file='tool.txt', name='setup.exe', uninstaller=None):
        config = {'KWUninstall.exe': uninstaller} if uninstaller else None
        script = SCRIPT.format(version=version, keys=keys, file=file)
        return self.place(self.build_setup(script, payload={file: version.encode()}, config=config, name=name))

    def installed(self, name='tool.txt'):
        return self.machine.unix_path(r'C:\Program Files\Checked Tool' + '\\' + name)

    # Each version Wine reports falls into its class: the setup refuses when
    # that class is forbidden (code 3) and runs when only it is allowed.
    def test_windows_class_of_each_version(self):
        for wine_version, class_key in (VERSIONS_64 if ON_64 else VERSIONS_32):
            with self.subTest(wine_version):
                switched = self.machine.wine(['winecfg', '-v', wine_version])
                self.assertEqual(switched.returncode, 0, switched.stderr)
                forbidden = self.setup_file(f'UpgradeMode=1\n{class_key}=0', name=f'no-{wine_version}.exe')
                self.assertEqual(self.machine.wine([forbidden, '/S']).returncode, 3)
                self.assertFalse(self.installed().exists())
                others = '\n'.join(f'{key}=0' for key in CLASS_KEYS if key != class_key)
                only = self.setup_file(f'UpgradeMode=1\n{others}', name=f'only-{wine_version}.exe')
                self.assertEqual(self.machine.wine([only, '/S']).returncode, 0)
                self.assertTrue(self.installed().exists())
                self.installed().unlink()

    # In the wizard the refusal names the allowed classes.
    def test_forbidden_class_names_the_allowed_ones(self):
        setup = self.setup_file('UpgradeMode=1\nWin7=0\nWin8=0')
        self.machine.wine(['winecfg', '-v', 'win7'])
        process = self.machine.popen([setup])
        text = self.machine.answer_box(TITLE.format(version='1.0'), IDOK, screenshot='prerequisite-windows-class')
        self.assertEqual(self.machine.wait(process), 3)
        self.assertIn('This installation requires Windows 95/98/ME/NT/2000/XP/Server 2003/Vista.', text)

    # Without a network the Internet demand fails, never hangs (the probe's
    # own bound is checked natively; here a hang would meet the call's guard).
    def test_internet_demand_without_network_fails(self):
        setup = self.setup_file('UpgradeMode=1\nInternet=1')
        result = self.machine.wine([setup, '/S'])
        self.assertEqual(result.returncode, 3)
        self.assertFalse(self.installed().exists())

    # A running program named by CloseAppFile (any folder, any letter case)
    # brings the Retry/Cancel question, silent or not; Cancel ends with 2.
    @unittest.skipUnless(KWDRIVER.exists(), 'kwdriver.exe is not built')
    def test_running_program_must_be_closed(self):
        # kwdriver waiting for a window that never comes is the running program.
        runner = self.machine.popen([KWDRIVER, 'wait-dialog', 'No Such Window', WAIT_MS])
        self.addCleanup(lambda: runner.poll() is None and runner.kill())
        setup = self.setup_file('UpgradeMode=1\nCloseApp=1\nCloseAppFile=C:\\Elsewhere\\KWDRIVER.EXE\n'
                                'CloseAppText=The <AppName> Driver')
        process = self.machine.popen([setup, '/S'])
        text = self.machine.answer_box(TITLE.format(version='1.0'), IDCANCEL, screenshot='prerequisite-close-app')
        self.assertEqual(self.machine.wait(process), 2)
        self.assertIn('"The Checked Tool Driver"', text)
        self.assertFalse(self.installed().exists())

    # An update (UpgradeMode 0, DisableUpdate 1 by default) refuses to run
    # when its product is not installed.
    def test_update_without_installed_product_is_refused(self):
        setup = self.setup_file('')
        self.assertEqual(self.machine.wine([setup, '/S']).returncode, 3)
        self.assertFalse(self.installed().exists())
        process = self.machine.popen([setup])
        text = self.machine.answer_box(TITLE.format(version='1.0'), IDOK)
        self.assertEqual(self.machine.wait(process), 3)
        self.assertIn('Checked Tool is not found on your computer.', text)

    # Version 2 finds version 1, runs its uninstaller (which goes on as
    # KWUninstall.exe in the temporary folder and takes 1.5 s), waits for it,
    # and only then installs: the old file is gone, the new one stays.
    def test_installed_version_removed_before_the_new_one_installs(self):
        uninstaller = (BUILD_WINDOWS / 'kwtestuninstall.exe').read_bytes()
        keys = 'UpgradeMode=0\nDisableUpdate=0\nPromptUninstall=1'
        old = self.setup_file(keys, version='1.0', file='old-only.txt', name='v1.exe', uninstaller=uninstaller)
        new = self.setup_file(keys, version='2.0', file='tool.txt', name='v2.exe', uninstaller=uninstaller)
        self.assertEqual(self.machine.wine([old, '/S']).returncode, 0)
        self.assertTrue(self.installed('old-only.txt').exists())
        marker = self.machine.unix_path(r'C:\kwtest\uninstalled.txt')
        self.assertFalse(marker.exists())

        result = self.machine.wine([new, '/S', '/L'])
        self.assertEqual(result.returncode, 0, self.machine.setup_log())
        self.assertTrue(marker.exists(), 'the old uninstaller ran')
        self.assertIn('key removed', marker.read_text())
        self.assertFalse(self.installed('old-only.txt').exists())
        self.assertEqual(self.installed('tool.txt').read_bytes(), b'2.0')
        self.assertTrue(self.installed('Uninstall.exe').exists())


if __name__ == '__main__':
    unittest.main()
