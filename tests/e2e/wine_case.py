"""Base class of the tests that run programs under Wine."""

import shutil
import tempfile
import unittest
from pathlib import Path

from product import ENGINE, make_product, pack
from wine import ROUTE, fresh_machine


def only_on_route(name, why):
    """Marks a test that means something only for one build: 'win32' (the
    32-bit engine, in a 32-bit prefix) or 'win64' (see route.py)."""
    here = ROUTE.name if ROUTE else 'none'
    return unittest.skipUnless(here == name, f'only on the {name} route ({why}); this run is on {here}')


class WineTestCase(unittest.TestCase):
    """Every test gets a clean machine (a copy of the run's template prefix)
    and a scratch folder on the host."""

    def setUp(self):
        if not ENGINE.exists():
            self.fail(f'{ENGINE} is not built')
        self.machine = fresh_machine()
        self.addCleanup(self.machine.remove)
        self.scratch = Path(tempfile.mkdtemp(prefix='kw-e2e-host-'))
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def build_setup(self, script, payload=None, config=None, name='setup.exe', pack_args=()):
        """Packs a product into the scratch folder; returns the host path."""
        product = make_product(self.scratch / (name + '.product'), script, payload, config)
        return pack(product, self.scratch / name, extra_args=pack_args)

    def place(self, host_file, win_path=None):
        """Copies a setup file into the machine; returns its Windows path."""
        win_path = win_path or r'C:\kwtest' + '\\' + Path(host_file).name
        return self.machine.put_file(host_file, win_path)
