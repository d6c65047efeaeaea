"""Installs the packed sample product silently in a throw-away Wine prefix
and prints what happened. Used by scripts/demo; reports, never judges."""

import sys
from pathlib import Path

from wine import ROUTE, ROUTE_ERROR, Prefix, WineError, make_root

SETUP_WIN = r'C:\kwdemo\demo-setup.exe'
APP_NAME = 'Demo Notes'
GUID = '{6F1C2A4E-3B7D-4E2A-9C51-8D0F7A2B4C61}'
# What the sample's registry and association records write.
SETTINGS_KEYS = [r'HKCU\Software\Example Software\Demo Notes', r'HKCR\.dnote',
                 r'HKCR\dnotefile\shell\open\command']
UNINSTALL_KEY = r'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' + '\\' + GUID


def read_lines(path):
    return path.read_bytes().decode('cp1252', errors='replace').splitlines() if path.exists() else []


def section(title):
    print(f'\n== {title}')


def show_text(path):
    if path.exists():
        print(path.read_bytes().decode('cp1252', errors='replace').rstrip())
    else:
        print('(none)')


def main(package, keep):
    root = make_root()
    print(f'Wine prefix under {root}')
    prefix = None
    try:
        if ROUTE is None:
            raise WineError(ROUTE_ERROR)
        if ROUTE.name == 'win32':
            print('Route: the shipped 32-bit setup.exe in a 32-bit Wine prefix: ' + ROUTE.reason)
        else:
            print('Route: the x86_64 build of setup.exe in a 64-bit Wine prefix: ' + ROUTE.reason)
        section(f'Making a fresh {ROUTE.bits}-bit Wine prefix (wineboot -i)')
        prefix = Prefix.create_template(root)
        print(f'done in {prefix.boot_seconds:.0f} s; temporary folder {prefix.temp_win}')
        prefix.start_server()
        prefix.put_file(package, SETUP_WIN)

        section(f'Running {SETUP_WIN} /S /L')
        result = prefix.wine([SETUP_WIN, '/S', '/L'])
        print(f'exit code: {result.returncode}')
        codes = {0: 'success', 1: 'damaged setup file', 2: 'cancelled', 3: 'requirement not met',
                 4: 'fatal error in the file stage', 5: 'installed with errors'}
        print(f'meaning:   {codes.get(result.returncode, "unknown (a crash under Wine ends with 5 too)")}')

        install_win = r'C:\Program Files' + '\\' + APP_NAME
        install_dir = prefix.unix_path(install_win)
        section(f'Installed files in {install_win}')
        files = sorted(p for p in install_dir.rglob('*') if p.is_file()) if install_dir.exists() else []
        for p in files:
            print(f'  {p.relative_to(install_dir)}  ({p.stat().st_size} bytes)')
        if not files:
            print('(nothing installed)')

        section('Setup log KWSETUPLOG.TXT')
        lines = prefix.setup_log()
        print('\n'.join(lines).rstrip() if lines is not None else '(none)')

        section('Uninstall.ini')
        show_text(install_dir / 'Uninstall.ini')

        section('Add/Remove Programs (wine uninstaller --list)')
        print(prefix.uninstaller_list().rstrip() or '(no entries)')
        section(f'Registry {UNINSTALL_KEY}')
        print((prefix.reg_query(UNINSTALL_KEY) or '(no such key)').strip())

        section('Shortcuts (the .lnk files of Uninstall.ini [Files])')
        links = [line.split('=', 1)[1] for line in read_lines(install_dir / 'Uninstall.ini')
                 if line.lower().endswith('.lnk')]
        for link in links:
            print(f'  {link}  ({"present" if prefix.unix_path(link).is_file() else "MISSING"})')
        if not links:
            print('(none)')
        for key in SETTINGS_KEYS:
            section(f'Registry {key}')
            print((prefix.reg_query(key) or '(no such key)').strip())

        section('Work folders left in the temporary folder')
        print(', '.join(prefix.work_folders()) or '(none)')

        if (install_dir / 'DemoNotes.exe').exists():
            section('Running the installed DemoNotes.exe')
            out = prefix.wine([install_win + r'\DemoNotes.exe'])
            print(out.stdout.decode('cp1252', errors='replace').rstrip())
        return 0
    except WineError as error:
        print(f'\nWine problem: {error}')
        return 1
    finally:
        if prefix:
            prefix.kill_server()
        if keep:
            print(f'\nPrefix kept: WINEPREFIX={root / "template"}')
        else:
            import shutil
            shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    args = [a for a in sys.argv[1:] if a != '--keep']
    if len(args) != 1:
        print('usage: demo.py PACKAGE [--keep]', file=sys.stderr)
        sys.exit(2)
    sys.exit(main(Path(args[0]).resolve(), '--keep' in sys.argv))
