"""A sample of the mutation run under Wine: damaged copies of the demo setup
file, made by the same program with the same seed as the run on the fake
machine, each started silently. Each ends with a documented exit code (a
crash shows as 5 under Wine: only where the fake also ended with 5), without
a hang, leaves no work folder and writes nothing outside the folders the
demo installs into. The demo carries the integrity block, so a damaged copy
changes nothing at all: no file or folder outside the temporary folder, none
of the demo's registry values. Boxes that appear (the corrupt-setup message,
the box of a failed extraction) are answered: OK, and Abort."""

import re
import subprocess
import time
from pathlib import Path

from hang_guard import CALL_SECONDS
from product import REPO, pack, stage_demo
from wine_case import WineTestCase

MUTATION_RUN = REPO / 'build' / 'host' / 'mutation_run'
SAMPLE = 30
# Where a silent demo install may write, below drive_c (lower case).
ALLOWED = re.compile(r'^(kwtest/|program files[^/]*/|programdata/microsoft/windows/start menu/|windows/|'
                     r'users/[^/]+/(desktop|temp|appdata/roaming/microsoft/windows/start menu)/)')


DEMO_KEYS = (r'HKCU\Software\Example Software\Demo Notes',
             r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6F1C2A4E-3B7D-4E2A-9C51-8D0F7A2B4C61}',
             r'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6F1C2A4E-3B7D-4E2A-9C51-8D0F7A2B4C61}')


def files_below(folder):
    return {str(p.relative_to(folder)).lower() for p in folder.rglob('*') if p.is_file()}


def entries_below(folder, leave_out):
    """Every file and folder below `folder` but under `leave_out`, with size and time of the files."""
    entries = {}
    for p in folder.rglob('*'):
        name = str(p.relative_to(folder)).lower()
        if name.startswith(leave_out):
            continue
        entries[name] = None if p.is_dir() else (p.stat().st_size, p.stat().st_mtime_ns)
    return entries


class MutationSample(WineTestCase):
    def test_damaged_demo_copies_end_cleanly_under_wine(self):
        if not MUTATION_RUN.exists():
            self.fail(f'{MUTATION_RUN} is not built')
        demo = pack(stage_demo(self.scratch / 'demo'), self.scratch / 'demo-setup.exe')
        sample = self.scratch / 'sample'
        made = subprocess.run([str(MUTATION_RUN), str(demo), '--count', str(SAMPLE), '--sample', str(sample),
                               '--sample-count', str(SAMPLE)], capture_output=True)  # it guards its variants itself
        self.assertEqual(made.returncode, 0, made.stdout.decode(errors='replace'))
        variants = sorted(sample.glob('variant-*.exe'))
        self.assertEqual(len(variants), SAMPLE)
        drive = self.machine.unix_path('C:\\')
        temp = str(self.machine.temp_dir.relative_to(drive)).lower()
        sound = demo.read_bytes()
        for variant in variants:
            fake_code = int(re.search(r'code-(-?\d+)', variant.name).group(1))
            with self.subTest(variant.name):
                setup = self.place(variant, r'C:\kwtest\setup.exe')
                before = files_below(drive)
                (self.machine.temp_dir / 'KWSETUPLOG.TXT').unlink(missing_ok=True)
                machine_before = entries_below(drive, temp)
                registry_before = [self.machine.reg_query(key) for key in DEMO_KEYS]
                code = self.run_answering_boxes(setup)
                self.assertIn(code, range(6))
                if code == 5:
                    # A crash also shows as 5; a run that reached its end wrote its log.
                    self.assertIsNotNone(self.machine.setup_log(), f'code 5 without a log (the fake ended with {fake_code})')
                self.assertEqual(self.machine.work_folders(), [])
                outside = [f for f in files_below(drive) - before if not ALLOWED.match(f)]
                self.assertEqual(outside, [])
                if variant.read_bytes() == sound:
                    continue  # not damaged after all: it installed
                after = entries_below(drive, temp)
                changed = sorted(n for n in set(machine_before) | set(after)
                                 if machine_before.get(n, 'missing') != after.get(n, 'missing'))
                self.assertEqual(changed, [], f'a damaged copy (code {code}) changed the machine')
                self.assertEqual([self.machine.reg_query(key) for key in DEMO_KEYS], registry_before)

    def run_answering_boxes(self, setup):
        process = self.machine.popen([setup, '/S', '/L'])
        deadline = time.monotonic() + CALL_SECONDS
        try:
            while process.poll() is None:
                self.assertLess(time.monotonic(), deadline, 'the setup did not end')
                for title, button in (('Error', '1'), ('Setup', '3')):
                    shown = self.machine.kwdriver(['wait-dialog', title, '300'])  # a look, not a wait
                    if shown.returncode == 0:
                        self.machine.kwdriver(['click', title, button])
        finally:
            code = self.machine.wait(process)
        return code
