"""Benchmark of packing (not a test): mksetup against makensis (zlib, each
file compressed on its own) on the benchmark's payloads, 2,000 small files
and 5 files of 40 MB. Prints the median of several runs of each packer, its
CPU seconds (user + system, median) and mksetup's time as a ratio to
makensis's (below 1: mksetup is faster). With --before, another mksetup (an
earlier build) is timed the same way, right before this one, for a
comparison on the same machine load.

    python3 bench/pack_bench.py [--runs N] [--keep] [--before OTHER_MKSETUP]
"""

import argparse
import resource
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


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def median_seconds(command, runs):
    """(wall seconds, CPU seconds of the child processes), medians."""
    times, cpu = [], []
    for _ in range(runs):
        cpu_before = children_cpu()
        started = time.monotonic()
        command()
        times.append(time.monotonic() - started)
        cpu.append(children_cpu() - cpu_before)
    return statistics.median(times), statistics.median(cpu)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--keep', action='store_true', help='keep the work folder')
    parser.add_argument('--before', type=Path, help='another mksetup to time the same way (an earlier build)')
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
            packers = ([('before', args.before)] if args.before else []) + [('mksetup', MKSETUP)]
            ours = {}
            for label, program in packers:
                setup = work / f'{kind}-{label}.exe'

                def pack(program=program, setup=setup):
                    subprocess.run([str(program), str(product), str(setup), '--engine', str(ENGINE)], check=True,
                                   stdout=subprocess.DEVNULL, timeout=1800)

                ours[label] = median_seconds(pack, args.runs) + (setup.stat().st_size,)

            def nsis():
                peers.build_nsis(product / 'files', list(payload), 'C:\\BenchNsis', work / f'{kind}-nsis.exe')

            try:
                nsis_s = median_seconds(nsis, args.runs)
                nsis_size = (work / f'{kind}-nsis.exe').stat().st_size
            except peers.PeerUnavailable as error:
                print(f'{name}: makensis not measured: {error}', file=sys.stderr)
                nsis_s, nsis_size = None, None
            for label, (ours_s, ours_cpu, ours_size) in ours.items():
                rows.append((name, label, ours_s, ours_cpu, ours_size, nsis_s, nsis_size))
    finally:
        if args.keep:
            print(f'work folder: {work}')
        else:
            shutil.rmtree(work, ignore_errors=True)

    print(f'Packing, median of {args.runs} runs (mksetup {MKSETUP.relative_to(REPO)}'
          + (f', before {args.before}' if args.before else '') + ')')
    print(f'{"payload":<18} {"packer":<8} {"s":>7} {"CPU s":>7} {"makensis s":>11} {"CPU s":>7} {"ratio":>6} '
          f'{"CPU ratio":>9} {"MB":>7} {"makensis MB":>12}')
    for name, label, ours_s, ours_cpu, ours_size, nsis, nsis_size in rows:
        nsis_s, nsis_cpu = nsis if nsis else (None, None)
        print(f'{name:<18} {label:<8} {ours_s:>7.2f} {ours_cpu:>7.2f} '
              f'{f"{nsis_s:.2f}" if nsis else "-":>11} {f"{nsis_cpu:.2f}" if nsis else "-":>7} '
              f'{f"{ours_s / nsis_s:.2f}" if nsis else "-":>6} {f"{ours_cpu / nsis_cpu:.2f}" if nsis else "-":>9} '
              f'{ours_size / 1e6:>7.1f} {f"{nsis_size / 1e6:.1f}" if nsis_size else "-":>12}')


if __name__ == '__main__':
    main()
