"""Benchmark of the silent installation against its peers (not a test).

In one run, on the same payloads (2,000 small files of 1-64 KB in 20 folders;
5 files of 40 MB, half random, half text), times the silent install under
Wine of our setup.exe, of NSIS installers (makensis: zlib file by file, and
solid lzma), of an MSI (wixl, `msiexec /qn`), natively cabextract on our
cabinets, and the floor: fdicopy.exe, one process that only calls FDICopy on
the same cabinets. Then the start-up of setup.exe (to its first window, and
a silent run of one file) against Wine's empty process, and the peak memory
of our process.

Every contender runs once per round, in an order that rotates from round to
round, after a warm-up round; the tables show medians, the size of each
package beside its time, and our time as a ratio to each contender's.

Wine starts a desktop process when a program first needs a window and ends
it about a second after the last such program ended; setup.exe, NSIS and
msiexec need it, console programs do not. `--desktop held` (the default)
keeps it running for the whole run with deskhold.exe, as the desktop always
runs on Windows; `--desktop none` waits before every timed run until it has
ended; `--desktop both` measures both ways, one after the other.

Each installer does what a shipped one does besides copying: ours records
every file for its uninstaller, places the uninstaller and writes the
Add/Remove Programs entry; the NSIS ones write their uninstaller and entry;
the MSI registers the product as msiexec always does.

A measurement is one more entry in PAYLOAD_CONTENDERS (an installer of the
payloads), in START_UP (a startclock measurement), or a section of its own
called from main().

    python3 bench/install_bench.py [--runs N] [--start-up-runs N] [--desktop held|none|both]
                                   [--without KEY] [--payload KIND] [--keep] [--before ENGINE]
"""

import argparse
import hashlib
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / 'tests' / 'e2e'))
sys.path.insert(0, str(REPO / 'bench'))

import peers  # noqa: E402
from product import ENGINE, MKSETUP, UNINSTALLER, make_product  # noqa: E402
from wine import BUILD_WINDOWS, ROUTE, Prefix, _loader as wine_loader  # noqa: E402

STARTCLOCK = BUILD_WINDOWS / 'startclock.exe'
DESKHOLD = BUILD_WINDOWS / 'deskhold.exe'
FDICOPY = BUILD_WINDOWS / 'fdicopy.exe'
NOOP = BUILD_WINDOWS / 'noop.exe'
BENCH_WIN = 'C:\\kwbench'
OURS_DIR = 'C:\\Bench'
NSIS_DIR = 'C:\\BenchNsis'
FLOOR_DIR = 'C:\\BenchFloor'
MSI_FOLDER = 'BenchMsi'  # under the MSI's TARGETDIR, the root of C:
RUN_TIMEOUT = 1800
DESKTOP_WAIT = 60  # seconds Wine's desktop may take to start or to end

SMALL = ('2,000 small files', 2000, 'small')
LARGE = ('5 files of 40 MB', 5, 'large')
PROGRAMS = ('program files', None, 'programs')
PAYLOADS = (SMALL, LARGE, PROGRAMS)
DOUBLE = ('4,000 small files', 4000, 'small')


def file_bytes(rng, size):
    """Half random, half repeated text: cabinets compress it somewhat, as
    they would real programs and documents."""
    half = size // 2
    text = b'The quick brown fox jumps over the lazy dog. 0123456789\r\n'
    return rng.randbytes(half) + (text * (size // len(text) + 1))[:size - half]


def make_payload(count, kind):
    """{relative path: bytes}: small files of 1-64 KB, 100 per folder,
    files of 40 MB, or the realistic program files."""
    if kind == 'programs':
        return make_realistic_payload()
    rng = random.Random(count * 7919 + len(kind))
    payload = {}
    for i in range(count):
        size = rng.randint(1024, 64 * 1024) if kind == 'small' else 40 * 1024 * 1024
        payload[f'd{i // 100:02d}/f{i:04d}.bin'] = file_bytes(rng, size)
    return payload


# The realistic payload: program files as they ship, taken from what is
# installed here, so it depends on the machine's packages (and on the
# project's build), and the same machine always gives the same files.
WINE_PROGRAMS = Path('/usr/lib/x86_64-linux-gnu/wine/x86_64-windows')
MINGW_FOLDERS = (Path('/usr/lib/gcc/x86_64-w64-mingw32'), Path('/usr/x86_64-w64-mingw32/lib'))
DOCS = Path('/usr/share/doc')
STRIP = 'x86_64-w64-mingw32-strip'
WINE_EVERY = 4          # every 4th of Wine's programs in name order
DOCS_BUDGET = 6 << 20   # bytes of text documentation
SAFE_NAME = re.compile(r'^[A-Za-z0-9][A-Za-z0-9._+-]*$')


def pe_checksum(data):
    """The PE header's checksum of `data` (whose checksum field is zero)."""
    total = 0
    for i in range(0, len(data) - 1, 2):
        total += data[i] | (data[i + 1] << 8)
        total = (total & 0xFFFF) + (total >> 16)
    if len(data) % 2:
        total += data[-1]
        total = (total & 0xFFFF) + (total >> 16)
    return ((total & 0xFFFF) + len(data)) & 0xFFFFFFFF


def shipped_program(path):
    """A Windows program or library as it ships: without the debug sections
    and symbols Debian's build leaves in (stripped when the mingw-w64 strip
    is there), with the link time of the original, so the bytes do not
    depend on the day."""
    data = path.read_bytes()
    if data[:2] != b'MZ' or not shutil.which(STRIP):
        return data
    with tempfile.TemporaryDirectory(prefix='kw-strip-') as scratch:
        out = Path(scratch) / path.name
        if subprocess.run([STRIP, '-o', str(out), str(path)], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            return data
        stripped = bytearray(out.read_bytes())
    header = int.from_bytes(data[0x3C:0x40], 'little')
    new_header = int.from_bytes(stripped[0x3C:0x40], 'little')
    if stripped[new_header:new_header + 4] != b'PE\0\0' or data[header:header + 4] != b'PE\0\0':
        return data
    stripped[new_header + 8:new_header + 12] = data[header + 8:header + 12]  # the link time
    checksum = new_header + 24 + 64
    stripped[checksum:checksum + 4] = bytes(4)
    stripped[checksum:checksum + 4] = pe_checksum(stripped).to_bytes(4, 'little')
    return bytes(stripped)


def is_text(data):
    return b'\0' not in data[:8192]


def make_realistic_payload():
    """{relative path: bytes}, about 50 MB of program files: the project's
    own Windows programs (the engine and the uninstaller), every 4th of Wine's
    64-bit DLLs and programs in name order, the mingw-w64 run-time DLLs (one
    compiler version) and text documentation from /usr/share/doc (in path
    order, up to 6 MB). Programs are stripped as shipped ones are. A file
    whose bytes were taken already is left out: Debian repeats one
    copyright text in many packages, which no product would ship."""
    payload = {}
    seen = set()

    def take(relative, data):
        digest = hashlib.sha256(data).digest()
        if digest in seen:
            return False
        seen.add(digest)
        payload[relative] = data
        return True

    own = [BUILD_WINDOWS / 'setup.exe', BUILD_WINDOWS / 'KWUninstall.exe']
    for path in own:
        if path.is_file():
            take(f'own/{path.name}', shipped_program(path))
    if WINE_PROGRAMS.is_dir():
        programs = sorted(p for p in WINE_PROGRAMS.iterdir()
                          if p.is_file() and p.suffix in ('.dll', '.exe') and SAFE_NAME.match(p.name))
        for path in programs[::WINE_EVERY]:
            take(f'wine/{path.name}', shipped_program(path))
    for root in MINGW_FOLDERS:
        if not root.is_dir():
            continue
        # One compiler version's folder (posix and win32 threads hold the same DLLs).
        versions = sorted(p for p in root.iterdir() if p.is_dir() and p.name[:1].isdigit())
        folder = versions[0] if versions else root
        for path in sorted(folder.rglob('*.dll')):
            if path.is_file() and SAFE_NAME.match(path.name) and f'mingw/{path.name}' not in payload:
                take(f'mingw/{path.name}', shipped_program(path))
    taken = 0
    for path in sorted(DOCS.rglob('*')):
        relative = path.relative_to(DOCS)
        if (taken >= DOCS_BUDGET or path.is_symlink() or not path.is_file() or path.suffix == '.gz' or
                len(relative.parts) != 2 or not all(SAFE_NAME.match(part) for part in relative.parts)):
            continue
        data = path.read_bytes()
        if not data or len(data) > 1 << 20 or not is_text(data):
            continue
        if take(f'doc/{relative.parts[0]}/{relative.parts[1]}', data):
            taken += len(data)
    # In the order mksetup expands the wildcard: by path component.
    return dict(sorted(payload.items(), key=lambda item: item[0].split('/')))


def describe_payload(payload):
    """'595 files, 49.6 MB: doc 420 files 5.0 MB, ...' by top folder."""
    parts = {}
    for relative, data in payload.items():
        top = relative.partition('/')[0] if '/' in relative else '.'
        count, size = parts.get(top, (0, 0))
        parts[top] = (count + 1, size + len(data))
    total = sum(len(d) for d in payload.values())
    if len(parts) > 5:
        return f'{len(payload)} files, {total / 2**20:.1f} MB'
    return f'{len(payload)} files, {total / 2**20:.1f} MB: ' + ', '.join(
        f'{top} {count} files {size / 2**20:.1f} MB' for top, (count, size) in parts.items())


def make_our_product(folder, payload, install_dir):
    """As a product ships: every file recorded for the uninstaller, which is
    placed with its data, and an Add/Remove Programs entry. One wildcard
    record packs the whole tree, in the order of `payload` (its relative
    paths are in sorted order, as mksetup expands them)."""
    records = ['0=<InstallDir>\\**?0?OVERWRITE?YES']
    # UpgradeMode=1: a new installation, no previous version demanded.
    script = '\n'.join(['[Setup]', 'AppName=Bench', 'AppVersion=1.0', f'InstallationPath={install_dir}',
                        'GUID={2B7E51C4-9A0D-4F3B-8E61-5C2D7A9B0E14}', 'Uninstall=1', 'ShowAddRemove=1',
                        'UpgradeMode=1', '[Files]'] + records) + '\n'
    return make_product(folder, script, payload)


def pack(product, out, engine=ENGINE, compression='mszip'):
    """mksetup with room for thousands of files (the tests' helper allows 2 minutes)."""
    subprocess.run([str(MKSETUP), str(product), str(out), '--engine', str(engine), '--compression', compression],
                   check=True, timeout=RUN_TIMEOUT, stdout=subprocess.DEVNULL)
    return Path(out)


def payload_cabinets(setup, count, out_dir, engine=ENGINE):
    """Cuts the per-file cabinets out of the setup file (they follow the engine
    back to back) into `out_dir`; returns their paths."""
    data = setup.read_bytes()
    offset = engine.stat().st_size
    cabinets = []
    for i in range(count):
        if data[offset:offset + 4] != b'MSCF':
            raise SystemExit(f'no cabinet at {offset} for file {i}')
        size = int.from_bytes(data[offset + 8:offset + 12], 'little')
        path = out_dir / f'{i:04d}.cab'
        path.write_bytes(data[offset:offset + size])
        cabinets.append(path)
        offset += size
    return cabinets


# Starts the program from a fresh, small interpreter and reports the peak
# resident set of that child. A child forked by the benchmark itself would
# inherit the benchmark's own high-water mark (its payloads are held in
# memory), which the kernel keeps across exec: every program measured so
# would seem to need hundreds of MB. The small starter puts a floor of its
# own size (about 10 MB) under the figure.
PEAK_STARTER = """
import os, sys, time
started = time.monotonic()
pid = os.fork()
if pid == 0:
    os.execvpe(sys.argv[2], sys.argv[2:], os.environ)
_, status, usage = os.wait4(pid, 0)
with open(sys.argv[1], 'w') as out:
    out.write(f'{usage.ru_maxrss} {time.monotonic() - started}')
sys.exit(os.waitstatus_to_exitcode(status))
"""


def run_measured(prefix, args):
    """Runs `wine args...` to its end; (wall seconds, exit code, peak resident
    set in MB of the process and the processes it waited for)."""
    with tempfile.NamedTemporaryFile(prefix='kw-peak-', delete=False) as peak_file:
        peak_path = Path(peak_file.name)
    process = subprocess.Popen([sys.executable, '-c', PEAK_STARTER, str(peak_path), wine_loader()] +
                               [str(a) for a in args], env=prefix.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        process.wait(RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, 9)
        process.wait()
        prefix.kill_server()
        raise SystemExit(f'timed out: {args}')
    # The starter times the program itself, without its own start.
    figures = peak_path.read_text().split()
    peak_path.unlink()
    if len(figures) != 2:
        raise RuntimeError(f'no figures from the starter of {args}')
    peak, seconds = int(figures[0]) / 1024, float(figures[1])
    return seconds, process.returncode, peak


def installed_bytes(folder, relatives):
    """(files of the payload that are there, their bytes); an installer's
    own uninstaller beside them is not counted."""
    files = [folder / r for r in relatives if (folder / r).is_file()]
    return len(files), sum(p.stat().st_size for p in files)


def kind_of_machine():
    return 'a machine that runs 32-bit code' if ROUTE.bits == 32 else 'a machine that cannot run 32-bit code'


# --- Wine's desktop ------------------------------------------------------


class Desktop:
    """Wine's desktop process of one prefix: held running by deskhold.exe
    for a whole measurement ('held'), or waited for to end before every
    timed run ('none')."""

    def __init__(self, prefix, mode):
        self.prefix = prefix
        self.mode = mode
        self.holder = None

    def describe(self):
        if self.mode == 'held':
            return "desktop held (deskhold.exe keeps Wine's desktop running, as on Windows)"
        return "no desktop (every run starts after Wine's desktop has ended)"

    def running(self):
        """Whether the desktop process (explorer.exe) of this prefix runs."""
        wanted = f'WINEPREFIX={self.prefix.path}'.encode()
        for entry in Path('/proc').iterdir():
            if not entry.name.isdigit():
                continue
            try:
                if b'explorer.exe' not in (entry / 'cmdline').read_bytes():
                    continue
                if wanted in (entry / 'environ').read_bytes().split(b'\0'):
                    return True
            except OSError:
                continue
        return False

    def _wait(self, running):
        deadline = time.monotonic() + DESKTOP_WAIT
        while self.running() != running:
            if time.monotonic() > deadline:
                raise SystemExit(f"Wine's desktop did not {'start' if running else 'end'} within {DESKTOP_WAIT} s")
            time.sleep(0.05)

    def __enter__(self):
        if self.mode == 'held':
            holder = self.prefix.put_file(DESKHOLD, f'{BENCH_WIN}\\deskhold.exe')
            self.holder = self.prefix.popen([holder])
            self._wait(True)
        return self

    def before_run(self):
        if self.mode == 'held':
            if self.holder.poll() is not None:
                raise SystemExit(f'deskhold.exe ended during the run (exit code {self.holder.returncode})')
        else:
            self._wait(False)

    def __exit__(self, *exc):
        if self.holder is not None:
            os.killpg(self.holder.pid, 9)
            self.holder.wait()
            self.holder = None


# --- contenders ----------------------------------------------------------


class Contender:
    """One measured program: how to prepare a run, run it (seconds; raises
    RuntimeError when it failed) and check what it did (a problem or None).
    `size` is the package's bytes, `note` says what it is."""

    def __init__(self, name, run, prepare=None, check=None, size=None, note=''):
        self.name = name
        self.run = run
        self.prepare = prepare or (lambda: None)
        self.check = check or (lambda: None)
        self.size = size
        self.note = note
        self.times = []
        self.problem = None

    def median(self):
        return statistics.median(self.times) if self.times and not self.problem else None


def install_check(target, relatives, expected):
    """The check of an installer: every payload file under `target` (at the
    place `relatives` name), with the payload's bytes."""
    def check():
        got = installed_bytes(target, relatives)
        if got != expected:
            return f'installed {got[0]} files, {got[1]} bytes; expected {expected[0]}, {expected[1]}'
        return None
    return check


def wine_installer(name, bench, args, target_win, package, prepare=None, note=''):
    target = bench.prefix.unix_path('C:\\') / target_win[3:]

    def run():
        seconds, code, _ = run_measured(bench.prefix, args)
        if code != 0:
            raise RuntimeError(f'exit code {code}')
        return seconds

    def clean():
        if prepare:
            prepare()
        shutil.rmtree(target, ignore_errors=True)

    return Contender(name, run, clean, install_check(target, bench.relatives, bench.expected),
                     Path(package).stat().st_size, note)


class PayloadBench:
    """What the contenders of one payload are made from: the prefix, the
    scratch folder, the payload's files (product/files/<relative>), our
    setup file and its per-file cabinets."""

    def __init__(self, prefix, work, payload):
        self.prefix = prefix
        self.work = work
        self.relatives = list(payload)
        self.expected = (len(payload), sum(len(d) for d in payload.values()))
        self.product = make_our_product(work / 'product', payload, OURS_DIR)
        self.files_dir = self.product / 'files'
        self.setup = pack(self.product, work / 'setup.exe')
        self._cabinets = None
        self._lzx_setup = None
        self._lzx_cabinets = None

    def lzx_setup(self):
        """The same product packed with LZX cabinets (window 2^21), once."""
        if self._lzx_setup is None:
            self._lzx_setup = pack(self.product, self.work / 'setup-lzx.exe', compression='lzx:21')
        return self._lzx_setup

    def put(self, path):
        """The file copied into the prefix; its Windows path."""
        return self.prefix.put_file(path, f'{BENCH_WIN}\\{self.work.name}\\{Path(path).name}')

    def cabinets(self, lzx=False):
        """The per-file cabinets of our setup file (MSZIP, or the LZX one),
        cut out once."""
        if lzx:
            if self._lzx_cabinets is None:
                folder = self.work / 'cabinets-lzx'
                folder.mkdir(exist_ok=True)
                self._lzx_cabinets = payload_cabinets(self.lzx_setup(), len(self.relatives), folder)
            return self._lzx_cabinets
        if self._cabinets is None:
            folder = self.work / 'cabinets'
            folder.mkdir(exist_ok=True)
            self._cabinets = payload_cabinets(self.setup, len(self.relatives), folder)
        return self._cabinets


def ours(bench):
    return wine_installer('setup.exe (ours)', bench, [bench.put(bench.setup), '/S'], OURS_DIR, bench.setup)


def ours_lzx(bench):
    """The same product packed with LZX cabinets (window 2^21)."""
    return wine_installer('setup.exe LZX (ours)', bench, [bench.put(bench.lzx_setup()), '/S'], OURS_DIR,
                          bench.lzx_setup(), note='mksetup --compression lzx:21')


def nsis(compressor):
    def build(bench):
        target = peers.nsis_target(ROUTE.bits)
        out = bench.work / f'nsis-{compressor}-setup.exe'
        peers.build_nsis(bench.files_dir, bench.relatives, NSIS_DIR, out, compressor, target)
        return wine_installer(f'NSIS {compressor}', bench, peers.nsis_command(bench.put(out), NSIS_DIR), NSIS_DIR,
                              out, note=f'{peers.NSIS_COMPRESSORS[compressor]}, Target {target}')
    return build


def msi(bench):
    out, product_code = peers.build_msi(bench.files_dir, bench.relatives, MSI_FOLDER, bench.work / 'bench.msi')

    def remove():
        # Untimed: the product must be gone before the next install.
        bench.prefix.wine(peers.msi_remove_command(product_code), timeout=RUN_TIMEOUT)

    return wine_installer('MSI', bench, peers.msi_install_command(bench.put(out)), 'C:\\' + MSI_FOLDER, out, remove,
                          'wixl, msiexec /qn')


def cabextract(bench):
    if not shutil.which('cabextract'):
        raise peers.PeerUnavailable('cabextract is not installed')
    cabinets = bench.cabinets()
    out_dir = bench.work / 'extracted'
    # A cabinet holds its file under the bare name: one cabextract per folder
    # of the payload, so that equal names in different folders stay apart.
    folders = {}
    for cabinet, relative in zip(cabinets, bench.relatives):
        folders.setdefault(relative.rpartition('/')[0], []).append(str(cabinet))

    def run():
        started = time.monotonic()
        for folder, listed in folders.items():
            subprocess.run(['cabextract', '-q', '-d', str(out_dir / folder)] + listed, check=True,
                           stdout=subprocess.DEVNULL)
        return time.monotonic() - started

    def clean():
        shutil.rmtree(out_dir, ignore_errors=True)
        out_dir.mkdir()

    check = install_check(out_dir, bench.relatives, bench.expected)
    return Contender('cabextract', run, clean, check, sum(c.stat().st_size for c in cabinets),
                     'native Linux, our cabinets, one call per folder')


def fdicopy_floor(bench, lzx=False):
    """fdicopy.exe on our cabinets (MSZIP, or those of the LZX setup file),
    each into the folder of its file."""
    if not FDICOPY.exists():
        raise peers.PeerUnavailable(f'{FDICOPY} is not built')
    program = bench.prefix.put_file(FDICOPY, f'{BENCH_WIN}\\fdicopy.exe')
    cabinets = bench.cabinets(lzx)
    lines = []
    for cabinet, relative in zip(cabinets, bench.relatives):
        folder = relative.rpartition('/')[0].replace('/', '\\')
        cabinet_win = f'{BENCH_WIN}\\{bench.work.name}\\{cabinet.parent.name}\\{cabinet.name}'
        lines.append(f'{cabinet_win}\t{FLOOR_DIR}\\{folder}' if folder else f'{cabinet_win}\t{FLOOR_DIR}')
    for cabinet in cabinets:
        bench.prefix.put_file(cabinet, f'{BENCH_WIN}\\{bench.work.name}\\{cabinet.parent.name}\\{cabinet.name}')
    listing = bench.work / ('floor-lzx.txt' if lzx else 'floor.txt')
    listing.write_text('\r\n'.join(lines) + '\r\n')
    contender = wine_installer('FDICopy floor, LZX' if lzx else 'FDICopy floor', bench, [program, bench.put(listing)],
                               FLOOR_DIR, listing,
                               note=f'fdicopy.exe: FDICopy per cabinet, one process{", our LZX cabinets" if lzx else ""}')
    contender.size = sum(c.stat().st_size for c in cabinets)
    return contender


def fdicopy_floor_lzx(bench):
    return fdicopy_floor(bench, lzx=True)


# The contenders of every payload, in the tables' order; a builder that
# raises PeerUnavailable gets a row that says why it is not measured.
PAYLOAD_CONTENDERS = [('ours', ours), ('ours LZX', ours_lzx), ('NSIS zlib', nsis('zlib')),
                      ('NSIS lzma files', nsis('lzma-files')), ('NSIS lzma', nsis('lzma')), ('MSI', msi),
                      ('cabextract', cabextract), ('floor', fdicopy_floor), ('floor LZX', fdicopy_floor_lzx)]


def build_contenders(bench, before=None, without=()):
    """{key: Contender or the reason it is missing}; with `before`, our
    setup file made with that other engine too; the keys in `without` are
    left out (and say so)."""
    contenders = {}
    for key, builder in PAYLOAD_CONTENDERS:
        if key in without:
            contenders[key] = 'left out of this run (--without)'
            continue
        try:
            contenders[key] = builder(bench)
        except peers.PeerUnavailable as e:
            contenders[key] = str(e)
        if key == 'ours' and before:
            other = pack(bench.product, bench.work / 'before-setup.exe', before)
            contenders['before'] = wine_installer('before', bench, [bench.put(other), '/S'], OURS_DIR, other,
                                                  note=str(before))
    return contenders


# --- timing ----------------------------------------------------------------


def time_contenders(contenders, runs, desktop, load):
    """A warm-up, then `runs` rounds; every contender runs once per round,
    in an order rotated by one each round, so that neither a noisy moment
    of the machine nor the place after another program favours one."""
    active = [c for c in contenders.values() if isinstance(c, Contender)]
    for round_number in range(runs + 1):
        order = active[round_number % len(active):] + active[:round_number % len(active)] if active else []
        for contender in order:
            if contender.problem:
                continue
            contender.prepare()
            desktop.before_run()
            try:
                seconds = contender.run()
            except (RuntimeError, subprocess.CalledProcessError) as e:
                contender.problem = f'cannot run here ({e})'
                continue
            contender.problem = contender.check()
            if round_number > 0 and not contender.problem:
                contender.times.append(seconds)
        load.append(os.getloadavg()[0])
        done = ', '.join(f'{c.name} {c.times[-1]:.3f}' for c in order if c.times and not c.problem)
        print(f'  {"warm-up" if round_number == 0 else f"round {round_number}"}: {done}', flush=True)
    for contender in active:
        contender.prepare()


def startclock_contender(prefix, name, argv, clean=None):
    """A startclock measurement: its first figure (ms) as seconds."""
    def run():
        result = prefix.wine([f'{BENCH_WIN}\\startclock.exe'] + argv, timeout=120)
        words = result.stdout.decode(errors='replace').split(maxsplit=1)
        if result.returncode != 0 or not words:
            raise RuntimeError(result.stderr.decode(errors='replace').strip() or f'exit code {result.returncode}')
        if argv[0] == 'exit' and words[1:] and words[1].strip() != '0':
            raise RuntimeError(f'exit code {words[1].strip()}')
        return float(words[0]) / 1000
    return Contender(name, run, clean)


def start_up_contenders(prefix, root, before=None):
    """Wine's empty process, and a one-file package to its first window and
    to the end of its silent run (with `before`, also made with that engine)."""
    if not STARTCLOCK.exists():
        return {'start-up': f'{STARTCLOCK} is not built'}
    prefix.put_file(STARTCLOCK, f'{BENCH_WIN}\\startclock.exe')
    product = make_our_product(root / 'one-file' / 'product', {'one.txt': b'one file\r\n'}, 'C:\\BenchOne')
    target = prefix.unix_path('C:\\') / 'BenchOne'

    def clean():
        shutil.rmtree(target, ignore_errors=True)

    contenders = {'empty': startclock_contender(prefix, 'Wine empty process',
                                                ['exit', f'{BENCH_WIN}\\startclock.exe', 'nothing'])}
    # For scale: a program that does not load user32 starts without the
    # window system and the font list, which the empty process above loads.
    if NOOP.exists():
        noop = prefix.put_file(NOOP, f'{BENCH_WIN}\\noop.exe')
        contenders['noop'] = startclock_contender(prefix, 'console program, kernel32 only (for scale)', ['exit', noop])
    for label, engine in [('setup.exe', ENGINE)] + ([('before', before)] if before else []):
        setup = pack(product, root / 'one-file' / f'{label}-one.exe', engine)
        setup_win = prefix.put_file(setup, f'{BENCH_WIN}\\one-file\\{setup.name}')
        contenders[f'{label} window'] = startclock_contender(prefix, f'{label} to its first window',
                                                             ['window', setup_win], clean)
        contenders[f'{label} silent'] = startclock_contender(prefix, f'{label} /S of one file',
                                                             ['exit', setup_win, '/S'], clean)
    return contenders


def peak_memory(prefix, setup_win, target_win):
    shutil.rmtree(prefix.unix_path('C:\\') / target_win[3:], ignore_errors=True)
    _, code, peak = run_measured(prefix, [setup_win, '/S'])
    return peak if code == 0 else None


def check_cost(prefix, setup_win, runs, desktop):
    """The payload check's share of our silent install: its own time, from
    the log's "Setup file checked" line, as a ratio to the whole run's time
    in the same run; medians of `runs` runs."""
    checked = re.compile(r'Setup file checked: \d+ payload cabinets, \d+ bytes, (\d+) ms')
    ratios, checks, totals = [], [], []
    for _ in range(runs):
        shutil.rmtree(prefix.unix_path('C:\\') / OURS_DIR[3:], ignore_errors=True)
        desktop.before_run()
        seconds, code, _ = run_measured(prefix, [setup_win, '/S', '/L'])
        log = prefix.setup_log() or []
        found = [checked.search(line) for line in log if checked.search(line)]
        if code != 0 or not found:
            return None
        checks.append(int(found[0].group(1)) / 1000)
        totals.append(seconds)
        ratios.append(checks[-1] / seconds)
    return statistics.median(checks), statistics.median(totals), statistics.median(ratios)


# --- tables ------------------------------------------------------------------


def megabytes(size):
    return f'{size / 2**20:.1f}' if size is not None else '-'


def print_install_table(name, payload_bytes, contenders):
    ours_time = contenders['ours'].median() if isinstance(contenders['ours'], Contender) else None
    print(f'\n| {name} ({payload_bytes / 2**20:.1f} MB) | package MB | median s | ours vs it | what |')
    print('|---|---:|---:|---:|---|')
    problems = []
    for key, c in contenders.items():
        if not isinstance(c, Contender):
            print(f'| {key} | - | n/a | - | not measured: {c} |')
            continue
        t = c.median()
        if t is None:
            problems.append(f'{c.name}: {c.problem or "no run"}')
        ratio = f'{ours_time / t:.2f}x' if t and ours_time else '-'
        time_cell = f'{t:.3f}' if t is not None else 'n/a'
        print(f'| {c.name} | {megabytes(c.size)} | {time_cell} | {ratio} | {c.note} |')
    for problem in problems:
        print(f'  not measured: {problem}')
    # Our two compressions against each other, and LZX against the peer it is meant to match.
    pairs = [('ours LZX', 'ours', 'LZX against MSZIP, ours'), ('floor LZX', 'floor', 'LZX against MSZIP, FDICopy alone'),
             ('ours LZX', 'NSIS lzma files', 'ours LZX against NSIS lzma file by file')]
    for key, base, what in pairs:
        a, b = contenders.get(key), contenders.get(base)
        if not isinstance(a, Contender) or not isinstance(b, Contender):
            continue
        ta, tb = a.median(), b.median()
        times = f', time {ta / tb:.2f}x' if ta and tb else ''
        print(f'  {what}: size {a.size / b.size:.3f}x ({a.size:,} / {b.size:,} bytes){times}')


def print_start_up_table(contenders):
    print('\n| start-up | median ms | vs empty process |')
    print('|---|---:|---:|')
    empty = contenders.get('empty')
    empty_time = empty.median() if isinstance(empty, Contender) else None
    for key, c in contenders.items():
        if not isinstance(c, Contender):
            print(f'| {key} | n/a | {c} |')
            continue
        t = c.median()
        ratio = f'{t / empty_time:.2f}x' if t and empty_time and c is not empty else '-'
        print(f'| {c.name} | {f"{t * 1000:.1f}" if t else "n/a " + (c.problem or "")} | {ratio} |')


def describe_load(load):
    if not load:
        return ''
    return (f'load average (1 min) over the rounds: median {statistics.median(load):.1f}, '
            f'highest {max(load):.1f}, on {os.cpu_count()} cores')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--runs', type=int, default=5, help='timed rounds of each measurement (default 5)')
    parser.add_argument('--start-up-runs', type=int, metavar='N',
                        help='timed rounds of the start-up measurements (default three times --runs: '
                             'each takes well under a second, and the figures are small enough for noise to matter)')
    parser.add_argument('--desktop', choices=['held', 'none', 'both'], default='held',
                        help="Wine's desktop: kept running (default), ended before every run, or both")
    parser.add_argument('--without', action='append', default=[], metavar='KEY',
                        choices=[key for key, _ in PAYLOAD_CONTENDERS if key != 'ours'],
                        help='leave out a peer (for example "NSIS lzma", whose 200 MB package takes long to make)')
    parser.add_argument('--payload', action='append', choices=[kind for _, _, kind in PAYLOADS], metavar='KIND',
                        help='measure only this payload: small, large or programs (repeatable; default all)')
    parser.add_argument('--keep', action='store_true', help='keep the scratch folder')
    parser.add_argument('--before', type=Path, metavar='ENGINE',
                        help='another build of setup.exe (an earlier one) to time beside ours, row "before"')
    args = parser.parse_args()
    for needed in (ENGINE, DESKHOLD):
        if not needed.exists():
            raise SystemExit(f'{needed} is not built (bench/run builds it)')
    modes = ['held', 'none'] if args.desktop == 'both' else [args.desktop]
    start_up_runs = args.start_up_runs or 3 * args.runs

    root = Path(tempfile.mkdtemp(prefix='kw-bench-'))
    prefix = None
    try:
        if ROUTE is None:
            raise SystemExit('no way to run Windows programs here')
        print(f'{ENGINE} in a {ROUTE.bits}-bit Wine prefix, on {kind_of_machine()}; scratch folder {root}; '
              'making the prefix...', flush=True)
        prefix = Prefix.create_template(root / 'wine')
        prefix.start_server()
        sections = []
        for name, count, kind in PAYLOADS:
            if args.payload and kind not in args.payload:
                continue
            print(f'\n{name}: making the payload and the installers...', flush=True)
            payload = make_payload(count, kind)
            bench = PayloadBench(prefix, root / kind, payload)
            print(f'  {describe_payload(payload)}', flush=True)
            del payload
            sections.append((name, bench, build_contenders(bench, args.before, args.without)))
        start_up = start_up_contenders(prefix, root, args.before)

        results = []
        cost = None
        for mode in modes:
            load = []
            with Desktop(prefix, mode) as desktop:
                installs = []
                for name, bench, contenders in sections:
                    print(f'\n{name}, {desktop.describe()}:', flush=True)
                    for c in contenders.values():
                        if isinstance(c, Contender):
                            c.times, c.problem = [], None
                    time_contenders(contenders, args.runs, desktop, load)
                    installs.append((name, bench.expected[1],
                                     {k: (c if not isinstance(c, Contender) else _frozen(c))
                                      for k, c in contenders.items()}))
                large = next((bench for name, bench, _ in sections if name == LARGE[0]), None)
                if not results and large:
                    print(f'\npayload check, {desktop.describe()}:', flush=True)
                    cost = check_cost(prefix, large.put(large.setup), args.runs, desktop)
                print(f'\nstart-up, {desktop.describe()}:', flush=True)
                for c in start_up.values():
                    if isinstance(c, Contender):
                        c.times, c.problem = [], None
                time_contenders(start_up, start_up_runs, desktop, load)
                results.append((desktop.describe(), installs,
                                {k: (c if not isinstance(c, Contender) else _frozen(c)) for k, c in start_up.items()},
                                describe_load(load)))

        memory = []
        for name, bench, _ in sections:
            memory.append((name, peak_memory(prefix, bench.put(bench.setup), OURS_DIR)))
        if any(name == SMALL[0] for name, _, _ in sections):
            print(f'\n{DOUBLE[0]}: peak memory...', flush=True)
            name, count, kind = DOUBLE
            work = root / 'double'
            product = make_our_product(work / 'product', make_payload(count, kind), OURS_DIR)
            setup_win = prefix.put_file(pack(product, work / 'setup.exe'), f'{BENCH_WIN}\\double\\setup.exe')
            memory.insert(1, (name, peak_memory(prefix, setup_win, OURS_DIR)))
        if STARTCLOCK.exists():
            clock_win = prefix.put_file(STARTCLOCK, f'{BENCH_WIN}\\startclock.exe')
            memory.append(('Wine empty process (for scale)', run_measured(prefix, [clock_win, 'nothing'])[2]))
        shutil.rmtree(prefix.unix_path('C:\\') / OURS_DIR[3:], ignore_errors=True)

        print(f'\n{ENGINE.name} in a {ROUTE.bits}-bit prefix, on {kind_of_machine()}; '
              f'median of {args.runs} rounds after a warm-up ({start_up_runs} for the start-up), '
              'contenders in rotating order.')
        uninstaller = f'{UNINSTALLER.stat().st_size:,} bytes' if UNINSTALLER.exists() else 'not built'
        print(f'Engine {ENGINE.name} {ENGINE.stat().st_size:,} bytes; uninstaller {UNINSTALLER.name} {uninstaller}')
        for described, installs, start, load_text in results:
            print(f'\n### {described}')
            print(load_text)
            for name, payload_bytes, contenders in installs:
                print_install_table(name, payload_bytes, contenders)
            print_start_up_table(start)
        print('\nPeak memory (resident set) of setup.exe /S')
        for name, size in memory:
            print(f'  {name:<34} {"n/a" if size is None else f"{size:.1f} MB"}')
        if not any(name == LARGE[0] for name, _, _ in sections):
            pass
        elif cost:
            print(f'\nPayload check ({LARGE[0]}): {cost[0]:.3f} s of a {cost[1]:.2f} s silent install, '
                  f'ratio {cost[2]:.3f} (medians of {args.runs} runs, each with its log)')
        else:
            print(f'\nPayload check ({LARGE[0]}): not measured (no log line of the check)')
        if args.before:
            print(f'before: {args.before}')
        print('\nThe machine may be shared: compare figures of one run only.')
    finally:
        if prefix is not None:
            prefix.kill_server()
        if args.keep:
            print(f'kept {root}')
        else:
            shutil.rmtree(root, ignore_errors=True)


def _frozen(contender):
    """A copy of a contender's results, so that the next desktop mode can
    time it afresh."""
    copy = Contender(contender.name, contender.run, size=contender.size, note=contender.note)
    copy.times, copy.problem = list(contender.times), contender.problem
    return copy


if __name__ == '__main__':
    main()
