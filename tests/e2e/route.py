"""Which build of setup.exe the end-to-end tests run, and in which Wine.

The product is the 32-bit setup.exe, and where this machine runs 32-bit code
natively the tests run exactly that, in a 32-bit prefix. Some machines
cannot execute 32-bit x86 code at all ("Exec format error"): there the same
sources built for x86_64 run in a 64-bit prefix. 32-bit code that would only
run through an emulator registered in binfmt_misc is no route: Wine crashes
and takes minutes per program there.

KW_E2E_ROUTE=win32 or KW_E2E_ROUTE=win64 forces a route.

Run as a program it prints the route line ("run"; "ran" with --done), or
the reason there is none (exit code 1); with --name only the route's name."""

import os
import subprocess
import sys
from pathlib import Path

from hang_guard import CALL_SECONDS

REPO = Path(__file__).resolve().parents[2]
WINE32_LOADER = Path('/usr/lib/wine/wine')
WINE64_LOADER = Path('/usr/lib/wine/wine64')
BINFMT_MISC = Path('/proc/sys/fs/binfmt_misc')
FORCE_VARIABLE = 'KW_E2E_ROUTE'


class RouteError(Exception):
    pass


class Route:
    """name: 'win32' or 'win64'; loader: the Wine loader that starts Windows
    programs (Debian's `wine` wrapper always picks the 32-bit loader when it
    is installed, so the 64-bit route names its loader directly)."""

    def __init__(self, name, reason):
        self.name = name
        self.reason = reason
        self.loader = str(WINE32_LOADER if name == 'win32' else WINE64_LOADER)
        self.winearch = name
        self.build_dir = REPO / 'build' / name

    @property
    def bits(self):
        return 32 if self.name == 'win32' else 64

    def describe(self, done=True):
        verb = 'ran' if done else 'run'
        if self.name == 'win32':
            return (f'End-to-end tests {verb} on the shipped 32-bit setup.exe in a 32-bit Wine prefix: '
                    + self.reason)
        return (f'End-to-end tests {verb} on the x86_64 build in a 64-bit Wine prefix: ' + self.reason
                + '; the shipped 32-bit setup.exe was built and import-checked but not run')


def i386_emulator(header):
    """The interpreter of an enabled binfmt_misc entry that takes over i386
    programs like `header` (the first bytes of one), or None."""
    try:
        entries = [p for p in BINFMT_MISC.iterdir() if p.name not in ('register', 'status')]
    except OSError:
        return None
    for entry in entries:
        try:
            lines = entry.read_text().splitlines()
        except OSError:
            continue
        fields = dict(line.split(' ', 1) for line in lines if ' ' in line)
        if 'enabled' not in lines or 'magic' not in fields:
            continue
        offset = int(fields.get('offset', '0'))
        magic = bytes.fromhex(fields['magic'])
        mask = bytes.fromhex(fields['mask']) if 'mask' in fields else b'\xff' * len(magic)
        sample = header[offset:offset + len(magic)]
        if len(sample) == len(magic) and all((s & m) == (g & m) for s, m, g in zip(sample, mask, magic)):
            return fields.get('interpreter', entry.name)
    return None


def why_not_32bit():
    """None when 32-bit Wine runs natively here; otherwise the reason."""
    if not WINE32_LOADER.exists():
        return f'32-bit Wine is not installed ({WINE32_LOADER} is missing)'
    try:
        probe = subprocess.run([str(WINE32_LOADER), '--version'], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=CALL_SECONDS)
    except OSError as error:
        return f'this machine cannot run 32-bit code ({WINE32_LOADER}: {error.strerror})'
    except subprocess.TimeoutExpired:
        return f'this machine cannot run 32-bit code ({WINE32_LOADER} --version did not answer in {CALL_SECONDS} s)'
    if probe.returncode != 0:
        said = (probe.stderr or probe.stdout).decode(errors='replace').strip().splitlines()
        detail = said[-1] if said else f'exit code {probe.returncode}'
        return f'this machine cannot run 32-bit code ({detail})'
    emulator = i386_emulator(WINE32_LOADER.read_bytes()[:128])
    if emulator:
        return f'32-bit programs would run through the emulator {emulator} registered in binfmt_misc'
    return None


def choose():
    """The route for this machine; raises RouteError when there is none."""
    forced = os.environ.get(FORCE_VARIABLE, '')
    if forced:
        if forced not in ('win32', 'win64'):
            raise RouteError(f'{FORCE_VARIABLE}={forced}: expected win32 or win64')
        loader = WINE32_LOADER if forced == 'win32' else WINE64_LOADER
        if not loader.exists():
            raise RouteError(f'{FORCE_VARIABLE}={forced}, but {loader} is not installed')
        return Route(forced, f'chosen by {FORCE_VARIABLE}={forced}')
    problem = why_not_32bit()
    if problem is None:
        return Route('win32', 'this machine runs 32-bit code natively')
    if not WINE64_LOADER.exists():
        raise RouteError(f'no end-to-end route: {problem}, and 64-bit Wine is not installed '
                         f'({WINE64_LOADER} is missing)')
    return Route('win64', problem)


def main(argv):
    try:
        route = choose()
    except RouteError as error:
        print(f'End-to-end tests cannot run: {error}', file=sys.stderr)
        return 1
    print(route.name if '--name' in argv else route.describe(done='--done' in argv))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
