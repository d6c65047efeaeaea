"""Benchmark of packing (not a test): mksetup against makensis (zlib, each
file compressed on its own) on the benchmark's payloads, 2,000 small files
and 5 files of 40 MB. Prints the median of several runs of each packer and
mksetup's time as a ratio to makensis's (below 1: mksetup is faster).

    python3 bench/pack_bench.py [--runs N] [--keep]
"""

import argparse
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
from install_bench import LARGE, SMALL, make_our_product, make_payload  # noqa: E402
from product import ENGINE, MKSETUP  # noqa: E402


def median_seconds(command, runs):
    times = []
    for _ in range(runs):
        started = time.monotonic()
        command()
        times.append(time.monotonic() - started)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--keep', action='store_true', help='keep the work folder')
    args = parser.parse_args()
    for needed in (MKSETUP, ENGINE):
        if not needed.exists():
            raise SystemExit(f'{needed} is not built (scripts/build)')
    work = Path(tempfile.mkdtemp(prefix='kw-packbench-'))
    rows = []
    try:
        for name, count, kind in (SMALL, LARGE):
            payload = make_payload(count, kind)
            product = make_our_product(work / kind, payload, 'C:\\Bench')
            setup = work / f'{kind}.exe'

            def ours():
                subprocess.run([str(MKSETUP), str(product), str(setup), '--engine', str(ENGINE)], check=True,
                               stdout=subprocess.DEVNULL, timeout=1800)

            def nsis():
                peers.build_nsis(product / 'files', list(payload), 'C:\\BenchNsis', work / f'{kind}-nsis.exe')

            ours_s = median_seconds(ours, args.runs)
            try:
                nsis_s = median_seconds(nsis, args.runs)
            except peers.PeerUnavailable as error:
                print(f'{name}: makensis not measured: {error}', file=sys.stderr)
                nsis_s = None
            rows.append((name, ours_s, nsis_s, setup.stat().st_size,
                         (work / f'{kind}-nsis.exe').stat().st_size if nsis_s else None))
    finally:
        if args.keep:
            print(f'work folder: {work}')
        else:
            shutil.rmtree(work, ignore_errors=True)

    print(f'Packing, median of {args.runs} runs (mksetup {MKSETUP.relative_to(REPO)})')
    print(f'{"payload":<20} {"mksetup s":>10} {"makensis s":>11} {"ratio":>6} {"mksetup MB":>11} {"makensis MB":>12}')
    for name, ours_s, nsis_s, ours_size, nsis_size in rows:
        ratio = f'{ours_s / nsis_s:.2f}' if nsis_s else '-'
        nsis_text = f'{nsis_s:.2f}' if nsis_s else '-'
        nsis_mb = f'{nsis_size / 1e6:.1f}' if nsis_size else '-'
        print(f'{name:<20} {ours_s:>10.2f} {nsis_text:>11} {ratio:>6} {ours_size / 1e6:>11.1f} {nsis_mb:>12}')


if __name__ == '__main__':
    main()
