"""Product folders for the end-to-end tests and packing them with mksetup."""

import shutil
import subprocess
import sys
from pathlib import Path

from hang_guard import CALL_SECONDS
from wine import BUILD_WINDOWS, REPO

sys.path.insert(0, str(REPO / 'examples' / 'demo' / 'fonts'))
import make_font  # noqa: E402

MKSETUP = REPO / 'build' / 'host' / 'mksetup'
ENGINE = BUILD_WINDOWS / 'setup.exe'
DEMO = REPO / 'examples' / 'demo'
UNINSTALLER = BUILD_WINDOWS / 'KWUninstall.exe'


class PackError(Exception):
    pass


def make_product(folder, script, payload=None, config=None, defaults=True):
    """Writes a product folder: kwsetup.ini (`script`, CRLF line ends),
    payload files {'docs/a.txt': bytes} under files/, configuration files
    {'name': bytes}. With `defaults`, the sample product's language files and
    pictures and the uninstaller come too (unless `config` names them, with
    None to leave one out)."""
    folder = Path(folder)
    (folder / 'files').mkdir(parents=True, exist_ok=True)
    (folder / 'kwsetup.ini').write_bytes(script.replace('\r\n', '\n').replace('\n', '\r\n').encode('cp1252'))
    for relative, data in (payload or {}).items():
        target = folder / 'files' / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
    config = dict(config or {})
    if defaults:
        for source in sorted(DEMO.glob('*kw.lng')) + [DEMO / 'kwwizard.bmp', DEMO / 'kwheader.bmp']:
            config.setdefault(source.name, source.read_bytes())
        if UNINSTALLER.exists():
            config.setdefault('KWUninstall.exe', UNINSTALLER.read_bytes())
    for name, data in config.items():
        if data is not None:
            (folder / name).write_bytes(data)
    return folder


def pack(product, out, engine=ENGINE, extra_args=()):
    """Runs mksetup; returns the output path. Raises PackError with its message."""
    result = subprocess.run([str(MKSETUP), str(product), str(out), '--engine', str(engine), *extra_args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=CALL_SECONDS)
    if result.returncode != 0:
        raise PackError(result.stderr.decode(errors='replace').strip())
    return Path(out)


def stage_demo(folder):
    """The sample product as scripts/demo packs it: examples/demo plus the
    programs built for Windows (sample program and COM server), its type
    library and its font,
    made from DejaVu Sans; mksetup adds the uninstaller."""
    folder = Path(folder)
    if folder.exists():
        shutil.rmtree(folder)
    shutil.copytree(DEMO, folder, copy_function=shutil.copy2)
    shutil.copy2(BUILD_WINDOWS / 'DemoNotes.exe', folder / 'files' / 'DemoNotes.exe')
    shutil.copy2(BUILD_WINDOWS / 'DemoServer.dll', folder / 'files' / 'DemoServer.dll')
    shutil.copy2(BUILD_WINDOWS / 'DemoNotes.tlb', folder / 'files' / 'DemoNotes.tlb')
    (folder / 'files' / 'fonts').mkdir(exist_ok=True)
    (folder / 'files' / 'fonts' / 'DemoNotesSans.ttf').write_bytes(make_font.demo_font())
    return folder
