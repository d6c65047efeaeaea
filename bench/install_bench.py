"""Benchmark of the silent installation (not a test).

Packs two payloads with mksetup, 2,000 small files (about 60 MB) and 5 files
of 40 MB, installs each with `setup.exe /S` in a throw-away 32-bit Wine
prefix, and extracts the same per-file cabinets natively with cabextract.
Prints the median wall time of each and their ratio (ours / cabextract).

    python3 bench/install_bench.py [--runs N] [--keep]
"""

import argparse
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

from product import ENGINE, make_product, pack  # noqa: E402
from wine import Prefix  # noqa: E402

INSTALL_DIR = r'C:\Bench'
SETUP_WIN = r'C:\kwbench\setup.exe'
PAYLOADS = [
    # name, file count, bytes per file
    ('2000 small files', 2000, 30 * 1024),
    ('5 files of 40 MB', 5, 40 * 1024 * 1024),
]


def file_bytes(rng, size):
    """Half random, half repeated text: cabinets compress it somewhat, as
    they would real programs and documents."""
    half = size // 2
    text = b'The quick brown fox jumps over the lazy dog. 0123456789\r\n'
    return rng.randbytes(half) + (text * (size // len(text) + 1))[:size - half]


def make_bench_product(folder, count, size):
    rng = random.Random(count * 7919 + size)
    payload = {}
    records = []
    for i in range(count):
        relative = f'd{i // 100:02d}/f{i:04d}.bin'
        payload[relative] = file_bytes(rng, size)
        records.append(f'{i}=<InstallDir>\\{relative.replace("/", chr(92))}?0?OVERWRITE?NO')
    script = '\n'.join(['[Setup]', 'AppName=Bench', 'AppVersion=1.0', f'InstallationPath={INSTALL_DIR}',
                        'Uninstall=0', '[Files]'] + records) + '\n'
    return make_product(folder, script, payload)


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


def time_setup(prefix, runs):
    times = []
    target = prefix.unix_path('C:\\') / 'Bench'
    for _ in range(runs):
        shutil.rmtree(target, ignore_errors=True)
        started = time.monotonic()
        result = prefix.wine([SETUP_WIN, '/S'], timeout=3600)
        times.append(time.monotonic() - started)
        if result.returncode != 0:
            raise SystemExit(f'setup.exe ended with {result.returncode}')
    return times


def time_cabextract(cabinets, out_dir, runs):
    times = []
    for _ in range(runs):
        shutil.rmtree(out_dir, ignore_errors=True)
        out_dir.mkdir()
        started = time.monotonic()
        subprocess.run(['cabextract', '-q', '-d', str(out_dir)] + [str(c) for c in cabinets], check=True,
                       stdout=subprocess.DEVNULL)
        times.append(time.monotonic() - started)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--runs', type=int, default=3, help='runs of each measurement (default 3)')
    parser.add_argument('--keep', action='store_true', help='keep the scratch folder')
    args = parser.parse_args()
    if not ENGINE.exists():
        raise SystemExit(f'{ENGINE} is not built (scripts/build)')
    if not shutil.which('cabextract'):
        raise SystemExit('cabextract is not installed')

    root = Path(tempfile.mkdtemp(prefix='kw-bench-'))
    prefix = None
    try:
        print(f'scratch folder {root}; making a 32-bit Wine prefix...', flush=True)
        prefix = Prefix.create_template(root / 'wine')
        prefix.start_server()
        rows = []
        for name, count, size in PAYLOADS:
            print(f'\n{name}: packing...', flush=True)
            work = root / name.replace(' ', '-')
            product = make_bench_product(work / 'product', count, size)
            setup = pack(product, work / 'setup.exe')
            cab_dir = work / 'cabinets'
            cab_dir.mkdir()
            cabinets = payload_cabinets(setup, count, cab_dir)
            prefix.put_file(setup, SETUP_WIN)
            ours = time_setup(prefix, args.runs)
            theirs = time_cabextract(cabinets, work / 'extracted', args.runs)
            installed = sum(p.stat().st_size for p in (prefix.unix_path('C:\\') / 'Bench').rglob('*') if p.is_file())
            rows.append((name, count * size, setup.stat().st_size, statistics.median(ours),
                         statistics.median(theirs), installed))
            print(f'  setup.exe /S runs: {", ".join(f"{t:.2f}" for t in ours)} s', flush=True)
            print(f'  cabextract runs:   {", ".join(f"{t:.2f}" for t in theirs)} s', flush=True)
            shutil.rmtree(work / 'extracted', ignore_errors=True)

        print(f'\nMedian wall time of {args.runs} runs')
        print(f'{"payload":<18} {"payload MB":>10} {"setup MB":>9} {"setup.exe /S":>13} {"cabextract":>11} '
              f'{"ratio":>7}')
        for name, payload_bytes, setup_bytes, ours, theirs, installed in rows:
            if installed != payload_bytes:
                print(f'  warning: {installed} bytes installed, {payload_bytes} expected')
            print(f'{name:<18} {payload_bytes / 2**20:>10.1f} {setup_bytes / 2**20:>9.1f} {ours:>12.2f}s '
                  f'{theirs:>10.2f}s {ours / theirs:>6.2f}x')
    finally:
        if prefix is not None:
            prefix.kill_server()
        if args.keep:
            print(f'kept {root}')
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    main()
