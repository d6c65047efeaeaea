"""The wizard as a person meets it, under Wine: the sample product installed
page by page (in English and in German), Cancel with its question, and the
control rectangles of every page. kwdriver reads and drives the real window;
a screenshot of every page goes to build/e2e-artifacts/."""

import hashlib
import struct
import time
import unittest

from hang_guard import CALL_SECONDS, WAIT_MS
from product import pack, stage_demo
from wine import fresh_machine
from wine_case import WineTestCase

TITLE = 'Setup - Demo Notes 1.0'
DEMO_DIR = r'C:\Program Files\Demo Notes'
EXIT_SUCCESS, EXIT_CANCELLED = 0, 2
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
BROWSER = 'Browse for Folder'
BROWSER_STATUS = '0x3743'

# The window's outline: (x, y, width, height) relative to the parent's client
# area, None where the outline leaves a size open. Checked on every page for
# the controls that page shows.
OUTLINE = {
    'Form': (0, 0, 500, 362),
    'Panel1': (0, 0, 500, 314), 'Panel2': (0, 0, 500, 314),
    'Bevel1': (0, 314, None, None),
    'BtnBack': (256, 328, 75, 23), 'BtnNext': (331, 328, 75, 23), 'BtnCancel': (415, 328, 75, 23),
    'Label1': (178, 18, 308, 71), 'Label2': (178, 88, 308, 226), 'ComboLng': (178, 110, 308, None),
    'CheckLaunchFile': (178, 184, 308, None), 'CheckViewReadme': (178, 208, 308, None),
    'CheckCustomRun': (178, 232, 308, None), 'RadioGroup1': (178, 184, 308, 73),
    'Text1': (24, 5, None, None), 'Text2': (40, 26, None, None),
    **{f'P{i}': (0, 65, 500, 240) for i in range(1, 8)},
    'RichEdit1': (40, None, 420, 161), 'RichEdit2': (40, None, 420, 193),
    'Edit1': (None, None, 304, None),
    **{name: (40, None, 420, None) for name in (
        'Label4', 'Label11', 'CheckBox1', 'Label18', 'Label5', 'LUser', 'EUser', 'LCompany', 'ECompany',
        'LCustomInfo', 'ECustomInfo', 'Label6', 'GroupBox1', 'LSpaceRequired', 'LSpaceFree', 'ComboBox1',
        'CheckBox2', 'CheckDesktop', 'CheckQuick', 'CheckAssociate', 'Label7', 'Memo1', 'LTask', 'LFile',
        'ProgressBar1')},
}

# The controls Tab visits on each page of the demo, top to bottom and then
# along the button row (the licence with its box ticked).
TAB_ORDER = {
    1: ['ComboLng', 'BtnNext', 'BtnCancel'],
    2: ['BtnBack', 'BtnNext', 'BtnCancel'],
    3: ['RichEdit1', 'CheckBox1', 'BtnBack', 'BtnNext', 'BtnCancel'],
    5: ['EUser', 'ECompany', 'BtnBack', 'BtnNext', 'BtnCancel'],
    6: ['Edit1', 'Button4', 'BtnBack', 'BtnNext', 'BtnCancel'],
    7: ['ComboBox1', 'CheckBox2', 'CheckDesktop', 'CheckAssociate', 'BtnBack', 'BtnNext', 'BtnCancel'],
    8: ['Memo1', 'BtnBack', 'BtnNext', 'BtnCancel'],
    10: ['CheckLaunchFile', 'BtnNext'],
}

# What identifies each page among the visible controls.
SUB_PAGES = {f'P{i}': i + 2 for i in range(1, 8)}


def unescape(text):
    """A text as kwdriver escapes it back into its own characters."""
    out, i = [], 0
    while i < len(text):
        if text[i] == '\\' and i + 1 < len(text):
            out.append({'t': '\t', 'r': '\r', 'n': '\n'}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return ''.join(out)


class Control:
    def __init__(self, line):
        parts = line.split('\t')
        self.name = parts[0]
        self.rect = tuple(int(v) for v in parts[1:5])
        self.flags = parts[5].split()
        self.text = unescape(parts[6]) if len(parts) > 6 else ''

    @property
    def enabled(self):
        return 'enabled' in self.flags

    @property
    def checked(self):
        return 'checked' in self.flags

    @property
    def focused(self):
        return 'focused' in self.flags


class Wizard:
    """The running setup's window as kwdriver sees it."""

    def __init__(self, machine, prefix):
        self.machine = machine
        self.prefix = prefix  # screenshot names
        self.shots = []

    def controls(self):
        result = self.machine.kwdriver(['controls', TITLE])
        if result.returncode != 0:
            return {}
        lines = result.stdout.decode('cp1252', errors='replace').split('\n')
        return {c.name: c for c in (Control(line) for line in lines if line.count('\t') >= 5)}

    @staticmethod
    def page_of(controls):
        for name, page in SUB_PAGES.items():
            if name in controls:
                return page
        if 'Panel1' in controls:
            if 'ComboLng' in controls:
                return 1
            return 10 if 'BtnCancel' not in controls else 2
        return None

    def wait(self, condition, what):
        """Polls the window until `condition(controls)` holds; returns the controls."""
        deadline = time.monotonic() + CALL_SECONDS
        while True:
            controls = self.controls()
            if controls and condition(controls):
                return controls
            if time.monotonic() > deadline:
                raise AssertionError(f'waiting for {what}; window shows: '
                                     + repr({n: c.text for n, c in controls.items()}))
            time.sleep(0.2)

    def wait_page(self, page):
        return self.wait(lambda c: self.page_of(c) == page, f'page {page}')

    def shot(self, name):
        path = self.machine.screenshot(f'{self.prefix}-{name}')
        if path:
            self.shots.append(path)

    def drive(self, *args):
        result = self.machine.kwdriver(list(args))
        if result.returncode != 0:
            raise AssertionError(f'kwdriver {args}: exit {result.returncode} '
                                 + result.stderr.decode(errors='replace'))
        return result.stdout.decode('cp1252', errors='replace')

    def click(self, control):
        self.drive('click', TITLE, control)

    def advance_to(self, page):
        """Goes on with Next until `page` shows, giving each page on the way
        only what it asks for: the licence accepted, a name where the name is
        required. Returns the controls of `page`."""
        deadline = time.monotonic() + CALL_SECONDS
        while True:
            c = self.wait(lambda c: self.page_of(c) is not None, 'a page')
            shown = self.page_of(c)
            if shown == page:
                return c
            if time.monotonic() > deadline:
                raise AssertionError(f'page {page} not reached; the wizard stays on page {shown}')
            if shown == 3 and not c['CheckBox1'].checked:
                self.click('CheckBox1')
            elif shown == 5 and c['LUser'].text.endswith('*') and not c['EUser'].text:
                self.type('EUser', 'Ann Example')
            elif shown == 9 or not c['BtnNext'].enabled:
                time.sleep(0.5)  # installing, or the tick not seen yet
            else:
                self.click('BtnNext')
                self.wait(lambda c: self.page_of(c) != shown, f'the page after {shown}')

    def type(self, control, text):
        self.drive('set-text', TITLE, control, text)

    @staticmethod
    def focused(controls):
        return next((n for n, c in controls.items() if c.focused), None)

    def colors(self, x, y, width, height):
        """{(r, g, b): pixel count} of a rectangle of the window's client area."""
        out = self.drive('colors', TITLE, str(x), str(y), str(width), str(height))
        pairs = (line.split() for line in out.split('\n') if line)
        return {tuple(bytes.fromhex(rgb)): int(count) for rgb, count in pairs}


def tree(root):
    """{relative path: sha256} of every file under a host folder."""
    return {str(p.relative_to(root)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(root.rglob('*')) if p.is_file()}


def two_colour_bitmap(width, height, first, second, rows_first):
    """A Windows bitmap of one bit per pixel: its top `rows_first` rows in
    colour `first`, the rest in `second` ((r, g, b) each)."""
    stride = (width + 31) // 32 * 4
    rows = [(b'\xff' if y < rows_first else b'\x00') * stride for y in range(height)]
    pixels = b''.join(reversed(rows))  # bottom row first
    palette = bytes([second[2], second[1], second[0], 0, first[2], first[1], first[0], 0])
    offset = 14 + 40 + len(palette)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
    return b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + info + palette + pixels


def start_wizard(test, setup_file, prefix):
    """Starts a setup without /S in the test's machine; returns the process
    and its window once it shows."""
    process = test.machine.popen([setup_file])
    shown = test.machine.kwdriver(['wait-window', TITLE, WAIT_MS])
    test.assertEqual(shown.returncode, 0, 'the wizard window did not appear')
    return process, Wizard(test.machine, prefix)


class WizardRuns(WineTestCase):
    def setUp(self):
        super().setUp()
        product = stage_demo(self.scratch / 'demo')
        self.setup_file = self.place(pack(product, self.scratch / 'demo-setup.exe'))

    def start(self, prefix):
        return start_wizard(self, self.setup_file, prefix)

    def check_outline(self, controls, page):
        for name, control in controls.items():
            expected = OUTLINE.get(name)
            if expected is None:
                continue
            for axis, want, got in zip('xywh', expected, control.rect):
                if want is not None:
                    self.assertEqual(got, want, f'page {page}: {name}.{axis} is {control.rect}')

    def silent_result(self):
        """The installation folder after `/S` on another clean machine."""
        other = fresh_machine()
        try:
            other.put_file(self.machine.unix_path(self.setup_file), self.setup_file)
            self.assertEqual(other.wine([self.setup_file, '/S']).returncode, EXIT_SUCCESS)
            return tree(other.unix_path(DEMO_DIR))
        finally:
            other.remove()

    # Every page in turn, with the input a person gives: the licence accepted
    # by its check box, a required name left empty first, a folder typed and
    # then browsed, the launch ticked on the finish page. The result on disk
    # equals the silent installation's, and the program was launched.
    def test_english_run_through_every_page(self):
        process, w = self.start('wizard-en')

        c = w.wait_page(1)
        self.assertEqual(c['ComboLng'].text, 'English')
        self.assertEqual(c['Label2'].text, 'Select the setup language:')
        self.assertNotIn('BtnBack', c)
        self.check_outline(c, 1)
        w.shot('1-language')
        w.click('BtnNext')

        c = w.wait_page(2)
        self.assertEqual(c['Label1'].text, 'Welcome to the Demo Notes Setup Wizard')
        self.assertIn('BtnBack', c)
        self.check_outline(c, 2)
        w.shot('2-welcome')
        w.click('BtnNext')

        c = w.wait_page(3)
        self.assertEqual(c['Text1'].text, 'License Agreement')
        self.assertFalse(c['BtnNext'].enabled, 'Next waits for the acceptance')
        self.assertTrue(c['CheckBox1'].focused)
        self.check_outline(c, 3)
        w.click('CheckBox1')
        c = w.wait(lambda c: c['BtnNext'].enabled, 'Next enabled by the check box')
        self.assertTrue(c['CheckBox1'].checked)
        w.shot('3-licence')
        w.click('BtnNext')

        c = w.wait_page(5)
        self.assertEqual(c['LUser'].text, 'Name:*')
        self.assertEqual(c['LCompany'].text, 'Company:')
        self.check_outline(c, 5)
        w.type('EUser', '')
        w.click('BtnNext')
        time.sleep(1)
        c = w.wait(lambda c: c['EUser'].focused, 'the focus in the empty name')
        self.assertEqual(w.page_of(c), 5, 'an empty required name keeps the page')
        w.type('EUser', 'Ann Example')
        w.type('ECompany', 'Example Ltd')
        w.shot('5-user-information')
        w.click('BtnNext')

        c = w.wait_page(6)
        self.assertEqual(c['Edit1'].text, DEMO_DIR)
        self.assertRegex(c['LSpaceRequired'].text, r'^Required free space: \d+\.\d\d [KMG]B$')
        self.assertRegex(c['LSpaceFree'].text, r'^Available free space: \d+\.\d\d [KMG]B$')
        self.check_outline(c, 6)
        # Typed under a folder that does not exist: the browser opens one
        # level up, and OK puts the application's folder under the pick.
        w.type('Edit1', r'C:\Program Files\Elsewhere\Demo Notes')
        w.click('Button4')
        shown = self.machine.kwdriver(['wait-dialog', BROWSER, WAIT_MS])
        self.assertEqual(shown.returncode, 0, 'no folder browser')
        time.sleep(1)
        self.assertEqual(w.drive('text', BROWSER, BROWSER_STATUS).strip(), r'C:\Program Files')
        w.shot('6-browse')
        w.drive('click', BROWSER, str(IDOK))
        c = w.wait(lambda c: c['Edit1'].text == DEMO_DIR, 'the browsed folder')
        w.shot('6-destination')
        w.click('BtnNext')

        c = w.wait_page(7)
        self.assertEqual(c['ComboBox1'].text, 'Demo Notes')
        self.check_outline(c, 7)
        w.shot('7-program-menu')
        w.click('BtnNext')

        c = w.wait_page(8)
        self.assertEqual(c['BtnNext'].text, '&Install')
        self.assertEqual(c['Memo1'].text.replace('\r\n', '\n'),
                         f'Destination directory:\n\t{DEMO_DIR}\n\nStart Menu folder:\n\tDemo Notes\n\n'
                         'Additional tasks:\n\tCreate shortcuts on the Desktop\n'
                         '\tAssociate program with file type:  .dnote .dnlist\n')
        self.check_outline(c, 8)
        w.shot('8-ready')
        w.click('BtnNext')

        c = w.wait_page(10)
        self.assertEqual(c['Label1'].text, 'Completing the Demo Notes Setup Wizard')
        self.assertIn('Click Finish to exit Setup.', c['Label2'].text)
        self.assertEqual(c['BtnNext'].text, '&Finish')
        self.assertNotIn('BtnBack', c)
        self.assertFalse(c['CheckLaunchFile'].checked)
        self.check_outline(c, 10)
        w.click('CheckLaunchFile')
        w.wait(lambda c: c['CheckLaunchFile'].checked, 'the launch ticked')
        w.shot('10-finish')
        w.click('BtnNext')
        self.assertEqual(self.machine.wait(process), EXIT_SUCCESS)
        self.assertEqual(self.machine.work_folders(), [])

        installed = tree(self.machine.unix_path(DEMO_DIR))
        self.assertEqual(installed, self.silent_result())
        log = self.machine.temp_dir / 'DemoNotes.log'
        deadline = time.monotonic() + CALL_SECONDS
        while not log.exists() and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertIn('Running from ' + DEMO_DIR + r'\DemoNotes.exe', log.read_bytes().decode('cp1252'))

    # The keyboard alone: on every page Tab goes round the controls from top
    # to bottom, then Back, Next and Cancel, and back to the first (also out
    # of the licence and the summary boxes); Alt and the underlined letter
    # tick a box (I &accept) and press a button (&Browse).
    def test_keyboard(self):
        process, w = self.start('wizard-keys')
        for page, order in TAB_ORDER.items():
            w.advance_to(page)
            if page == 3:
                w.drive('key', TITLE, 'alt+a')
                w.wait(lambda c: c['CheckBox1'].checked and c['BtnNext'].enabled, 'the box ticked by Alt+A')
            first = w.wait(lambda c: w.focused(c) in order, f'the focus on page {page}')
            start = order.index(w.focused(first))
            walked = w.drive('tabs', TITLE, str(len(order))).split()
            with self.subTest(page=page):
                self.assertEqual(walked, order[start + 1:] + order[:start + 1])
            if page == 6:
                w.drive('key', TITLE, 'alt+b')
                self.assertEqual(self.machine.kwdriver(['wait-dialog', BROWSER, WAIT_MS]).returncode, 0,
                                 'Alt+B opened no folder browser')
                time.sleep(1)
                w.drive('click', BROWSER, str(IDCANCEL))
                self.assertEqual(self.machine.kwdriver(['wait-gone', BROWSER, WAIT_MS]).returncode, 0)
        w.click('BtnNext')
        self.assertEqual(self.machine.wait(process), EXIT_SUCCESS)

    # The two small pictures of the inner pages are drawn beside their texts,
    # with the page's background around them: the yellow folder on the
    # destination page, the folder with a program window on the program-menu
    # page.
    def test_small_pictures(self):
        process, w = self.start('wizard-pictures')
        # Image5 and Image3 in the window's client area (page frame at y = 65).
        for page, (x, y, width, height) in ((6, (40, 73, 37, 37)), (7, (40, 73, 45, 39))):
            w.advance_to(page)
            time.sleep(0.5)
            w.shot(f'{page}-picture')
            colors = w.colors(x, y, width, height)
            yellow = sum(n for (r, g, b), n in colors.items() if r > 200 and g > 150 and b < 120)
            blue = sum(n for (r, g, b), n in colors.items() if b > 150 and r < 60 and g < 110)
            with self.subTest(page=page):
                self.assertEqual(w.colors(x, y, 1, 1), w.colors(x - 10, y, 1, 1), 'a corner shows the page')
                self.assertGreater(yellow, width * height // 5, colors)
                if page == 7:
                    self.assertGreater(blue, 40, colors)
                else:
                    self.assertEqual(blue, 0, colors)
        w.click('BtnCancel')
        self.machine.answer_box('Exit Setup', IDYES)
        self.assertEqual(self.machine.wait(process), EXIT_CANCELLED)

    # The wizard and header pictures are drawn where they belong, in the
    # colours of their files: two-colour pictures, whose plain areas keep
    # their exact colours when stretched: red over blue (the wizard's, top
    # half and bottom half) and green (the header's).
    def test_pictures_drawn_in_their_colours(self):
        product = stage_demo(self.scratch / 'two-colour')
        (product / 'kwwizard.bmp').write_bytes(two_colour_bitmap(164, 314, (255, 0, 0), (0, 0, 255), 157))
        (product / 'kwheader.bmp').write_bytes(two_colour_bitmap(55, 55, (0, 160, 0), (0, 160, 0), 0))
        setup_file = self.place(pack(product, self.scratch / 'two-colour-setup.exe'))
        process, w = start_wizard(self, setup_file, 'two-colour')
        w.wait_page(1)
        time.sleep(0.5)
        w.shot('1-two-colour')
        # The picture column of the first page, left of its texts.
        top, bottom = w.colors(0, 0, 170, 150), w.colors(0, 164, 170, 150)
        self.assertEqual(set(top), {(255, 0, 0)}, top)
        self.assertEqual(set(bottom), {(0, 0, 255)}, bottom)
        c = w.advance_to(3)
        time.sleep(0.5)
        w.shot('3-two-colour')
        # The header band right of its titles.
        band = w.colors(484, 2, 12, 50)
        self.assertEqual(set(band), {(0, 160, 0)}, band)
        w.click('BtnCancel')
        self.machine.answer_box('Exit Setup', IDYES)
        self.assertEqual(self.machine.wait(process), EXIT_CANCELLED)

    # German chosen on the first page: the following pages speak German, and
    # the installation ends as in English.
    def test_german_run(self):
        process, w = self.start('wizard-de')
        w.wait_page(1)
        w.drive('choose', TITLE, 'ComboLng', '1')
        c = w.wait(lambda c: c['BtnNext'].text == '&Weiter >', 'the German buttons')
        self.assertEqual(c['ComboLng'].text, 'German')
        self.assertEqual(c['BtnCancel'].text, 'Abbrechen')
        w.shot('1-language')
        w.click('BtnNext')

        c = w.wait_page(2)
        self.assertEqual(c['Label1'].text, 'Willkommen beim Setup-Assistenten von Demo Notes')
        w.shot('2-welcome')
        w.click('BtnNext')
        c = w.wait_page(3)
        self.assertEqual(c['Text1'].text, 'Lizenzvereinbarung')
        self.assertEqual(c['CheckBox1'].text, 'Ich stimme der Vereinbarung zu')
        w.click('CheckBox1')
        w.wait(lambda c: c['BtnNext'].enabled, 'Next enabled by the check box')
        w.shot('3-licence')
        w.click('BtnNext')
        c = w.wait_page(5)
        self.assertEqual(c['Text1'].text, 'Benutzerinformationen')
        self.assertEqual(c['LCompany'].text, 'Firma:')
        w.type('EUser', 'Anna Beispiel')
        w.shot('5-user-information')
        w.click('BtnNext')
        c = w.wait_page(6)
        self.assertEqual(c['GroupBox1'].text, 'Zielordner')
        self.assertEqual(c['Button4'].text, '&Durchsuchen...')
        w.shot('6-destination')
        w.click('BtnNext')
        c = w.wait_page(7)
        self.assertEqual(c['CheckBox2'].text, 'Keine Programmgruppe anlegen')
        w.shot('7-program-menu')
        w.click('BtnNext')
        c = w.wait_page(8)
        self.assertEqual(c['Text1'].text, 'Bereit zur Installation')
        self.assertEqual(c['BtnNext'].text, '&Installieren')
        self.assertTrue(c['Memo1'].text.startswith('Zielverzeichnis:'))
        w.shot('8-ready')
        w.click('BtnNext')
        c = w.wait_page(10)
        self.assertEqual(c['Label1'].text, 'Fertigstellen des Setup-Assistenten von Demo Notes')
        self.assertEqual(c['BtnNext'].text, '&Fertigstellen')
        w.shot('10-finish')
        w.click('BtnNext')
        self.assertEqual(self.machine.wait(process), EXIT_SUCCESS)
        self.assertTrue(self.machine.unix_path(DEMO_DIR + r'\DemoNotes.exe').exists())

    # Cancel on the destination page asks first: No keeps the page and the
    # typed folder; Esc asks the same, and Yes ends the setup as cancelled
    # with nothing installed.
    def test_cancel_asks_and_keeps_the_input(self):
        process, w = self.start('wizard-cancel')
        # Alt and the underlined letter press a button.
        w.wait_page(1)
        w.drive('key', TITLE, 'alt+n')
        w.wait_page(2)
        w.click('BtnNext')
        w.wait_page(3)
        w.click('CheckBox1')
        w.wait(lambda c: c['BtnNext'].enabled, 'Next enabled by the check box')
        w.click('BtnNext')
        c = w.wait_page(5)
        self.assertTrue(c['EUser'].focused, 'the first field takes the focus')
        # Tab goes down the page.
        w.drive('key', TITLE, 'tab')
        w.wait(lambda c: c['ECompany'].focused, 'the focus in the company field')
        w.type('EUser', 'Ann')
        w.click('BtnNext')
        w.wait_page(6)
        w.type('Edit1', r'C:\Typed\Folder')
        w.click('BtnCancel')
        text = self.machine.answer_box('Exit Setup', IDNO, screenshot='wizard-cancel-question')
        self.assertEqual(text.strip(), 'Are you sure you want to abort the installation?')
        c = w.wait_page(6)
        self.assertEqual(c['Edit1'].text, r'C:\Typed\Folder')
        # Esc is Cancel too.
        w.drive('key', TITLE, 'escape')
        self.machine.answer_box('Exit Setup', IDYES)
        self.assertEqual(self.machine.wait(process), EXIT_CANCELLED)
        self.assertFalse(self.machine.unix_path(DEMO_DIR).exists())
        self.assertFalse(self.machine.unix_path(r'C:\Typed\Folder').exists())
        self.assertEqual(self.machine.work_folders(), [])


if __name__ == '__main__':
    unittest.main()
