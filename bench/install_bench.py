"""Benchmark of the silent installation against its peers (not a test).

In one run, on the same payloads (2,000 small files of 1-64 KB in 20 folders;
5 files of 40 MB, half random, half text), times the silent install under
Wine of our setup.exe, of an NSIS installer (makensis, zlib, not solid) and of
an MSI (wixl, `msiexec /qn`), and natively cabextract on our cabinets. Prints
medians of several runs after a warm-up, our time as a ratio to each peer,
the peak memory of our process (also for 4,000 small files), and the
start-up of setup.exe against Wine's empty process.

Each installer does what a shipped one does besides copying: ours records
every file for its uninstaller, places the uninstaller and writes the
Add/Remove Programs entry; the NSIS one writes its uninstaller and entry; the
MSI registers the product as msiexec always does.

    python3 bench/install_bench.py [--runs N] [--keep] [--before ENGINE]
"""

import argparse
import os
import random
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
from product import ENGINE, MKSETUP, make_product  # noqa: E402
from wine import BUILD_WINDOWS, ROUTE, Prefix, _loader as wine_loader  # noqa: E402

STARTCLOCK = BUILD_WINDOWS / 'startclock.exe'
BENCH_WIN = 'C:\\kwbench'
OURS_DIR = 'C:\\Bench'
NSIS_DIR = 'C:\\BenchNsis'
MSI_FOLDER = 'BenchMsi'  # under the MSI's TARGETDIR, the root of C:
RUN_TIMEOUT = 1800

SMALL = ('2000 small files', 2000, 'small')
LARGE = ('5 files of 40 MB', 5, 'large')
DOUBLE = ('4000 small files', 4000, 'small')
PEER_NAMES = ['NSIS', 'MSI', 'cabextract']


def file_bytes(rng, size):
    """Half random, half repeated text: cabinets compress it somewhat, as
    they would real programs and documents."""
    half = size // 2
    text = b'The quick brown fox jumps over the lazy dog. 0123456789\r\n'
    return rng.randbytes(half) + (text * (size // len(text) + 1))[:size - half]


def make_payload(count, kind):
    """{relative path: bytes}: small files of 1-64 KB, 100 per folder, or
    files of 40 MB."""
    rng = random.Random(count * 7919 + len(kind))
    payload = {}
    for i in range(count):
        size = rng.randint(1024, 64 * 1024) if kind == 'small' else 40 * 1024 * 1024
        payload[f'd{i // 100:02d}/f{i:04d}.bin'] = file_bytes(rng, size)
    return payload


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


def pack(product, out, engine=ENGINE):
    """mksetup with room for thousands of files (the tests' helper allows 2 minutes)."""
    subprocess.run([str(MKSETUP), str(product), str(out), '--engine', str(engine)], check=True, timeout=RUN_TIMEOUT,
                   stdout=subprocess.DEVNULL)
    return Path(out)


def payload_cabinets(setup, count, out_dir):
    """Cuts the per-file cabinets out of the setup file (they follow the engine
    back to back) into `out_dir`; returns their paths."""
    data = setup.read_bytes()
    offset = ENGINE.stat().st_size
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


class Contender:
    """One installer of one payload: how to prepare a run, run it, check it."""

    def __init__(self, name, run, target, prepare=None, placed=None):
        self.name = name
        self.run = run  # () -> seconds; raises RuntimeError when the install failed
        self.target = target  # Unix folder the files land in
        self.prepare = prepare or (lambda: None)
        self.placed = placed or (lambda relative: relative)  # where a payload file lands under target
        self.times = []
        self.problem = None


def wine_contender(name, prefix, args, target_win, prepare=None):
    target = prefix.unix_path('C:\\') / target_win[3:]

    def run():
        seconds, code, _ = run_measured(prefix, args)
        if code != 0:
            raise RuntimeError(f'exit code {code}')
        return seconds

    def clean():
        if prepare:
            prepare()
        shutil.rmtree(target, ignore_errors=True)

    return Contender(name, run, target, clean)


def cabextract_contender(cabinets, out_dir):
    def run():
        started = time.monotonic()
        subprocess.run(['cabextract', '-q', '-d', str(out_dir)] + [str(c) for c in cabinets], check=True,
                       stdout=subprocess.DEVNULL)
        return time.monotonic() - started

    def clean():
        shutil.rmtree(out_dir, ignore_errors=True)
        out_dir.mkdir()

    # A cabinet holds its file under the bare name.
    return Contender('cabextract', run, out_dir, clean, lambda relative: relative.rpartition('/')[2])


def build_contenders(prefix, work, name, payload, before=None):
    """Our setup file and the peers' installers of one payload; with
    `before`, the same setup file made with that other engine too."""
    count = len(payload)
    product = make_our_product(work / 'product', payload, OURS_DIR)
    setup = pack(product, work / 'setup.exe')
    setup_win = prefix.put_file(setup, f'{BENCH_WIN}\\{work.name}\\setup.exe')
    contenders = {'ours': wine_contender('setup.exe', prefix, [setup_win, '/S'], OURS_DIR)}
    if before:
        other = pack(product, work / 'before-setup.exe', before)
        other_win = prefix.put_file(other, f'{BENCH_WIN}\\{work.name}\\before-setup.exe')
        contenders['before'] = wine_contender('before', prefix, [other_win, '/S'], OURS_DIR)
    relatives = list(payload)
    files_dir = product / 'files'

    try:
        nsis = peers.build_nsis(files_dir, relatives, NSIS_DIR, work / 'nsis-setup.exe')
        nsis_win = prefix.put_file(nsis, f'{BENCH_WIN}\\{work.name}\\nsis-setup.exe')
        contenders['NSIS'] = wine_contender('NSIS', prefix, peers.nsis_command(nsis_win, NSIS_DIR), NSIS_DIR)
    except peers.PeerUnavailable as e:
        contenders['NSIS'] = str(e)

    try:
        msi, product_code = peers.build_msi(files_dir, relatives, MSI_FOLDER, work / 'bench.msi')
        msi_win = prefix.put_file(msi, f'{BENCH_WIN}\\{work.name}\\bench.msi')
        target_win = 'C:\\' + MSI_FOLDER

        def remove_msi():
            # Untimed: the product must be gone before the next install.
            prefix.wine(peers.msi_remove_command(product_code), timeout=RUN_TIMEOUT)

        contenders['MSI'] = wine_contender('MSI', prefix, peers.msi_install_command(msi_win), target_win,
                                           remove_msi)
    except peers.PeerUnavailable as e:
        contenders['MSI'] = str(e)

    if shutil.which('cabextract'):
        cab_dir = work / 'cabinets'
        cab_dir.mkdir()
        cabinets = payload_cabinets(setup, count, cab_dir)
        contenders['cabextract'] = cabextract_contender(cabinets, work / 'extracted')
    else:
        contenders['cabextract'] = 'cabextract is not installed'
    return setup_win, contenders


def time_contenders(contenders, runs, expected, relatives):
    """A warm-up, then `runs` rounds; every contender runs once per round,
    so that a noisy moment of the machine hits all of them alike."""
    active = [c for c in contenders.values() if isinstance(c, Contender)]
    for round_number in range(runs + 1):
        for contender in active:
            if contender.problem:
                continue
            contender.prepare()
            try:
                seconds = contender.run()
            except (RuntimeError, subprocess.CalledProcessError) as e:
                contender.problem = f'cannot run here ({e})'
                continue
            got = installed_bytes(contender.target, [contender.placed(r) for r in relatives])
            if got != expected:
                contender.problem = f'installed {got[0]} files, {got[1]} bytes; expected {expected[0]}, {expected[1]}'
                continue
            if round_number > 0:
                contender.times.append(seconds)
        done = ', '.join(f'{c.name} {c.times[-1]:.2f}s' for c in active if c.times and not c.problem)
        print(f'  {"warm-up" if round_number == 0 else f"run {round_number}"}: {done}', flush=True)
    for contender in active:
        contender.prepare()


def peak_memory(prefix, setup_win, target_win):
    shutil.rmtree(prefix.unix_path('C:\\') / target_win[3:], ignore_errors=True)
    _, code, peak = run_measured(prefix, [setup_win, '/S'])
    return peak if code == 0 else None


def median_ms(prefix, argv, runs, before=None):
    """Median of startclock's first figure over `runs` runs (after a warm-up)."""
    figures = []
    label = ''
    for i in range(runs + 1):
        if before:
            before()
        result = prefix.wine([f'{BENCH_WIN}\\startclock.exe'] + argv, timeout=120)
        words = result.stdout.decode(errors='replace').split(maxsplit=1)
        if result.returncode != 0 or not words:
            return None, result.stderr.decode(errors='replace').strip()
        if i > 0:
            figures.append(float(words[0]))
        label = words[1].strip() if len(words) > 1 else ''
    return statistics.median(figures), label


def measure_start_up(prefix, root, runs):
    """Empty process, one-file package to the first wizard page and to the end of its silent run."""
    if not STARTCLOCK.exists():
        return [('start-up', None, f'{STARTCLOCK} is not built')], None
    prefix.put_file(STARTCLOCK, f'{BENCH_WIN}\\startclock.exe')
    product = make_our_product(root / 'one-file' / 'product', {'one.txt': b'one file\r\n'}, 'C:\\BenchOne')
    setup = pack(product, root / 'one-file' / 'setup.exe')
    setup_win = prefix.put_file(setup, f'{BENCH_WIN}\\one-file\\setup.exe')
    target = prefix.unix_path('C:\\') / 'BenchOne'

    def clean():
        shutil.rmtree(target, ignore_errors=True)

    empty, _ = median_ms(prefix, ['exit', f'{BENCH_WIN}\\startclock.exe', 'nothing'], runs)
    page, title = median_ms(prefix, ['window', setup_win], runs, clean)
    silent, _ = median_ms(prefix, ['exit', setup_win, '/S'], runs, clean)
    return [('Wine empty process', empty, ''), (f'setup.exe to its first window ("{title}")', page, ''),
            ('setup.exe /S of a one-file package', silent, '')], empty


def print_tables(rows, memory, start_up, runs, before):
    print(f'\nInstall time, median of {runs} runs after a warm-up (s); ours as a ratio to each peer')
    names = (['before'] if before else []) + PEER_NAMES
    header = f'{"payload":<18} {"MB":>6} {"setup.exe":>10} ' + ' '.join(f'{p:>10}' for p in names) + \
        '  ' + ' '.join(f'{"vs " + p:>13}' for p in names)
    print(header)
    problems = []
    for name, megabytes, contenders in rows:
        ours = contenders['ours']
        ours_time = statistics.median(ours.times) if isinstance(ours, Contender) and ours.times else None
        cells, ratios = [], []
        for peer in names:
            c = contenders[peer]
            if isinstance(c, Contender) and c.times and not c.problem:
                t = statistics.median(c.times)
                cells.append(f'{t:>10.2f}')
                ratios.append(f'{ours_time / t:>12.2f}x' if ours_time else f'{"-":>13}')
            else:
                cells.append(f'{"n/a":>10}')
                ratios.append(f'{"-":>13}')
                problems.append(f'{name}, {peer}: {c if isinstance(c, str) else c.problem or "no run"}')
        ours_cell = f'{ours_time:>10.2f}' if ours_time else f'{"n/a":>10}'
        if not ours_time:
            problems.append(f'{name}, setup.exe: {ours.problem}')
        print(f'{name:<18} {megabytes:>6.1f} {ours_cell} ' + ' '.join(cells) + '  ' + ' '.join(ratios))
    for problem in problems:
        print(f'  not measured: {problem}')

    print('\nPeak memory (resident set) of setup.exe /S')
    for name, megabytes in memory:
        print(f'  {name:<34} {"n/a" if megabytes is None else f"{megabytes:.1f} MB"}')

    print(f'\nStart-up, median of {runs} runs after a warm-up, timed inside Wine from CreateProcess (ms)')
    entries, empty = start_up
    for name, ms, problem in entries:
        if ms is None:
            print(f'  {name:<48} n/a {problem}')
        else:
            ratio = f'  {ms / empty:.1f}x the empty process' if empty and name != entries[0][0] else ''
            print(f'  {name:<48} {ms:>8.1f}{ratio}')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--runs', type=int, default=5, help='timed runs of each measurement (default 5)')
    parser.add_argument('--keep', action='store_true', help='keep the scratch folder')
    parser.add_argument('--before', type=Path, metavar='ENGINE',
                        help='another build of setup.exe (an earlier one) to time beside ours, column "before"')
    args = parser.parse_args()
    if not ENGINE.exists():
        raise SystemExit(f'{ENGINE} is not built (scripts/build)')

    root = Path(tempfile.mkdtemp(prefix='kw-bench-'))
    prefix = None
    try:
        if ROUTE is None:
            raise SystemExit('no way to run Windows programs here')
        print(f'{ENGINE} in a {ROUTE.bits}-bit Wine prefix; scratch folder {root}; making the prefix...',
              flush=True)
        prefix = Prefix.create_template(root / 'wine')
        prefix.start_server()
        rows, memory = [], []
        for name, count, kind in (SMALL, LARGE):
            print(f'\n{name}: making the payload and the installers...', flush=True)
            work = root / kind
            payload = make_payload(count, kind)
            expected = (len(payload), sum(len(d) for d in payload.values()))
            setup_win, contenders = build_contenders(prefix, work, name, payload, args.before)
            relatives = list(payload)
            del payload
            time_contenders(contenders, args.runs, expected, relatives)
            rows.append((name, expected[1] / 2**20, contenders))
            memory.append((name, peak_memory(prefix, setup_win, OURS_DIR)))
            shutil.rmtree(work / 'extracted', ignore_errors=True)

        name, count, kind = DOUBLE
        print(f'\n{name}: peak memory...', flush=True)
        work = root / 'double'
        product = make_our_product(work / 'product', make_payload(count, kind), OURS_DIR)
        setup_win = prefix.put_file(pack(product, work / 'setup.exe'), f'{BENCH_WIN}\\double\\setup.exe')
        memory.insert(1, (name, peak_memory(prefix, setup_win, OURS_DIR)))
        if STARTCLOCK.exists():
            clock_win = prefix.put_file(STARTCLOCK, f'{BENCH_WIN}\\startclock.exe')
            memory.append(('Wine empty process (for scale)', run_measured(prefix, [clock_win, 'nothing'])[2]))
        shutil.rmtree(prefix.unix_path('C:\\') / OURS_DIR[3:], ignore_errors=True)

        print('\nstart-up...', flush=True)
        start_up = measure_start_up(prefix, root, args.runs)
        print_tables(rows, memory, start_up, args.runs, args.before)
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


if __name__ == '__main__':
    main()
