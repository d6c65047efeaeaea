"""Wine prefixes for the end-to-end tests: one template per test run, copied
for every test that needs a clean machine. Every call ends at the hang guard
(hang_guard.py) at the latest; a call that runs out kills the prefix's
wineserver, so nothing hangs."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import route as routes
from hang_guard import CALL_SECONDS, WAIT_MS, WINEBOOT_SECONDS

REPO = Path(__file__).resolve().parents[2]
try:
    ROUTE = routes.choose()
    ROUTE_ERROR = None
except routes.RouteError as error:
    ROUTE, ROUTE_ERROR = None, str(error)
# The Windows build the tests run: build/win32, or build/win64 on machines
# that cannot run 32-bit code (see route.py).
BUILD_WINDOWS = ROUTE.build_dir if ROUTE else REPO / 'build' / 'win32'
KWDRIVER = BUILD_WINDOWS / 'kwdriver.exe'
# Screenshots and other things for people to look at after a run.
ARTIFACTS = REPO / 'build' / 'e2e-artifacts'

BASE_ENV = {
    'WINEDEBUG': '-all',
    # No Mono/Gecko prompts, no menu files in the home folder, no crash dialog.
    'WINEDLLOVERRIDES': 'mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d',
    'LC_ALL': 'C.UTF-8',
}

class WineError(Exception):
    pass


def _loader():
    if ROUTE is None:
        raise WineError(ROUTE_ERROR)
    return ROUTE.loader


def _kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


class Prefix:
    """A Wine prefix with its own HOME. Windows paths on C: map to drive_c."""

    def __init__(self, path, home, temp_win=None):
        self.path = Path(path)
        self.home = Path(home)
        self.temp_win = temp_win  # %TEMP% as Windows path, e.g. C:\users\root\Temp
        self.extra_env = {}  # variables a test adds for the programs it runs

    # --- environment and processes -------------------------------------

    @property
    def env(self):
        env = dict(os.environ)
        env.update(BASE_ENV)
        env['WINEPREFIX'] = str(self.path)
        env['HOME'] = str(self.home)
        if ROUTE:
            env['WINEARCH'] = ROUTE.winearch
            env['WINELOADER'] = ROUTE.loader
        env.update(self.extra_env)
        return env

    def run(self, argv, input=None, timeout=CALL_SECONDS, cwd=None):
        """Runs a command in this prefix's environment (in the host folder
        `cwd`); returns the completed process (bytes output). Kills the
        wineserver when the guard runs out.
        Output goes through files, not pipes: a wineserver started by the
        command inherits them and would keep a pipe open forever."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
                tempfile.TemporaryFile() as feed:
            if input:
                feed.write(input)
                feed.seek(0)
            process = subprocess.Popen(argv, env=self.env, stdin=feed if input else subprocess.DEVNULL,
                                       stdout=out, stderr=err, start_new_session=True, cwd=cwd)
            self._wait_or_kill(process, timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(argv, process.returncode, out.read(), err.read())

    def wine(self, args, input=None, timeout=CALL_SECONDS, folder=None):
        """Runs `wine args...`; `folder` (a Windows path) is its working folder."""
        return self.run([_loader()] + [str(a) for a in args], input=input, timeout=timeout,
                        cwd=self.unix_path(folder) if folder else None)

    def popen(self, args):
        """Starts `wine args...` in the background; output is discarded."""
        return subprocess.Popen([_loader()] + [str(a) for a in args], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def wait(self, process):
        """Waits for a process from popen; its exit code (Wine gives 8 bits)."""
        self._wait_or_kill(process, CALL_SECONDS)
        return process.returncode

    def _wait_or_kill(self, process, timeout):
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            _kill_group(process)
            process.wait()
            self.kill_server()
            raise WineError(f'timed out after {timeout}s: {" ".join(map(str, process.args))}')

    def start_server(self):
        """A persistent wineserver: programs start in ~0.05 s instead of ~0.65 s.
        It lingers 120 s after its last program, not forever, so that a run
        killed before its clean-up leaves no server behind for long."""
        self.run(['wineserver', '-p120'])

    def kill_server(self):
        try:
            subprocess.run(['wineserver', '-k'], env=self.env, timeout=CALL_SECONDS,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass
        # Wait until the server of this prefix is really gone.
        try:
            subprocess.run(['wineserver', '-w'], env=self.env, timeout=CALL_SECONDS,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass

    # --- making prefixes -----------------------------------------------

    @classmethod
    def create_template(cls, root):
        root = Path(root)
        prefix = cls(root / 'template', root / 'template-home')
        prefix.home.mkdir(parents=True, exist_ok=True)
        started = time.monotonic()
        result = prefix.wine(['wineboot', '-i'], timeout=WINEBOOT_SECONDS)
        if result.returncode != 0:
            raise WineError('wineboot -i failed: ' + result.stderr.decode(errors='replace')[-2000:])
        prefix.run(['wineserver', '-w'], timeout=WINEBOOT_SECONDS)
        out = prefix.wine(['cmd', '/c', 'echo', '%TEMP%']).stdout.decode(errors='replace')
        prefix.temp_win = out.strip().splitlines()[-1].strip() if out.strip() else None
        if not prefix.temp_win or '%' in prefix.temp_win:
            raise WineError('cannot read %TEMP% in the new prefix: ' + out)
        prefix.unix_path(prefix.temp_win).mkdir(parents=True, exist_ok=True)
        prefix.kill_server()
        prefix.boot_seconds = time.monotonic() - started
        return prefix

    def copy(self, dest):
        """A clean machine: a copy of this (stopped) prefix with its own HOME."""
        dest = Path(dest)
        dest.mkdir(parents=True)
        copy = Prefix(dest / 'prefix', dest / 'home', self.temp_win)
        subprocess.run(['cp', '-a', str(self.path), str(copy.path)], check=True, timeout=CALL_SECONDS)
        copy.home.mkdir()
        # The user folders (Desktop, Documents...) are links into the
        # template's HOME; give the copy its own.
        old_home = str(self.home)
        for link in (copy.path / 'drive_c' / 'users').glob('*/*'):
            if link.is_symlink():
                target = os.readlink(link)
                if target.startswith(old_home):
                    new_target = Path(str(copy.home) + target[len(old_home):])
                    new_target.mkdir(parents=True, exist_ok=True)
                    link.unlink()
                    link.symlink_to(new_target)
        return copy

    def remove(self):
        self.kill_server()
        shutil.rmtree(self.path.parent, ignore_errors=True)

    # --- files -----------------------------------------------------------

    def unix_path(self, win_path):
        """C:\\x\\y -> <prefix>/drive_c/x/y, matching names without regard to case."""
        m = re.match(r'^([A-Za-z]):\\?(.*)$', win_path)
        if not m:
            raise ValueError('not a drive path: ' + win_path)
        drive, rest = m.group(1).lower(), m.group(2)
        path = Path('/') if drive == 'z' else self.path / f'drive_{drive}'
        for part in [p for p in rest.split('\\') if p]:
            candidate = path / part
            if not candidate.exists() and path.is_dir():
                for entry in path.iterdir():
                    if entry.name.lower() == part.lower():
                        candidate = entry
                        break
            path = candidate
        return path

    @property
    def temp_dir(self):
        return self.unix_path(self.temp_win)

    def put_file(self, source, win_path):
        """Copies a host file into the prefix; returns the Windows path."""
        target = self.unix_path(win_path)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)
        return win_path

    def work_folders(self):
        """KWTMP??? folders left in the temporary folder."""
        return sorted(p.name for p in self.temp_dir.iterdir() if re.fullmatch(r'(?i)KWTMP\d{3}', p.name))

    def setup_log(self):
        """Lines of KWSETUPLOG.TXT in the temporary folder, None when missing."""
        path = self.temp_dir / 'KWSETUPLOG.TXT'
        if not path.exists():
            return None
        return path.read_bytes().decode('cp1252', errors='replace').split('\r\n')

    # --- registry and system ----------------------------------------------

    def reg_query(self, key, value=None):
        """`wine reg query` output, or None when the key or value is missing.
        On the 64-bit route it reads the 64-bit view, the one the x86_64
        build writes without a view flag, whichever `reg` the loader starts
        (a 32-bit one would show the 32-bit view)."""
        args = ['reg', 'query', key] + (['/v', value] if value is not None else [])
        if ROUTE is not None and ROUTE.bits == 64:
            args.append('/reg:64')
        result = self.wine(args)
        if result.returncode != 0:
            return None
        return result.stdout.decode('cp1252', errors='replace')

    def reg_value(self, key, value):
        """(type, data) of one registry value, or None."""
        text = self.reg_query(key, value)
        if text is None:
            return None
        # `reg` separates name, type and data by four blanks; names may hold blanks.
        for line in text.splitlines():
            m = re.match(r'^\s*(.+?) {4}(REG_\w+)(?: {4}(.*))?$', line)
            if m and m.group(1).lower() == (value or '(default)').lower():
                return m.group(2), m.group(3) or ''
        return None

    def uninstaller_list(self):
        """Add/Remove Programs entries as `wine uninstaller --list` shows them."""
        return self.wine(['uninstaller', '--list']).stdout.decode('cp1252', errors='replace')

    def screenshot(self, name):
        """Saves the whole (virtual) screen as build/e2e-artifacts/<name>.png;
        returns the path, or None when there is no display to capture."""
        if not os.environ.get('DISPLAY'):
            return None
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        target = ARTIFACTS / f'{name}.png'
        result = self.run(['import', '-window', 'root', str(target)])
        return target if result.returncode == 0 else None

    # --- our automation program ---------------------------------------------

    def kwdriver(self, args):
        if not KWDRIVER.exists():
            raise WineError(f'{KWDRIVER} is not built')
        return self.wine([KWDRIVER] + list(args))

    def answer_box(self, title, button_id, screenshot=None):
        """Waits for a message box titled `title`, returns its text, presses
        the button (after a screenshot of that name, if given). Raises when no
        such box appears."""
        shown = self.kwdriver(['wait-dialog', title, WAIT_MS])
        if shown.returncode != 0:
            raise WineError(f'no dialog "{title}": ' + shown.stderr.decode(errors='replace').strip())
        text = shown.stdout.decode('cp1252', errors='replace')
        if screenshot:
            self.screenshot(screenshot)
        clicked = self.kwdriver(['click', title, str(button_id)])
        if clicked.returncode != 0:
            raise WineError(f'cannot click {button_id} in "{title}": ' + clicked.stderr.decode(errors='replace'))
        return text


def make_root():
    return Path(tempfile.mkdtemp(prefix='kw-e2e-'))


# --- one template per test run ------------------------------------------------

_session = {}


def template():
    """The run's template prefix, made on first use and removed at exit."""
    if 'template' not in _session:
        import atexit
        root = make_root()
        _session['root'] = root
        _session['count'] = 0
        atexit.register(_end_session)
        # A run stopped from outside (timeout, Ctrl+C) still ends its servers.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        try:
            _session['template'] = Prefix.create_template(root)
        except WineError as error:
            # Every test needs Wine: say why once and end the stage, rather
            # than trying again for each test until the time budget is gone.
            print(f'\nEnd-to-end stage stopped: Wine cannot start here: {error}', file=sys.stderr, flush=True)
            _end_session()
            os._exit(1)
    return _session['template']


def fresh_machine():
    """A copy of the template with its wineserver running; call remove() after."""
    base = template()
    _session['count'] += 1
    machine = base.copy(_session['root'] / f'machine-{_session["count"]}')
    machine.start_server()
    return machine


def _end_session():
    base = _session.get('template')
    if base:
        base.kill_server()
    shutil.rmtree(_session['root'], ignore_errors=True)
