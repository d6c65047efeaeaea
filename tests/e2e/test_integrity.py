"""The integrity block under Wine: a setup file with a flipped byte in its last
payload cabinet changes nothing; a setup file code-signed after packing (by
Debian's osslsigncode, which appends the signature) still verifies and
installs, and its block is still found."""

import random
import struct
import subprocess
import unittest

from wine_case import WineTestCase

SCRIPT = r"""
[Setup]
UpgradeMode=1
AppName=Checked
AppVersion=1.0
InstallationPath=<ProgramFiles>\Checked
Uninstall=1
ShowAddRemove=1
GUID={5B0E8C31-7A44-4F0B-9D2A-1C6E3F8A9B10}
[Files]
0=<InstallDir>\first.txt?0?OVERWRITE?YES
1=<InstallDir>\sub\second.txt?0?OVERWRITE?YES
2=<InstallDir>\last.bin?0?OVERWRITE?YES
[Registry]
0=HKCU\Software\Checked*?Path*?REG_SZ*?<InstallDir>*?YES*?YES
"""
PAYLOAD = {'first.txt': b'first\r\n', 'sub/second.txt': b'second\r\n', 'last.bin': bytes(range(256)) * 64}
FOLDER = r'C:\Program Files\Checked'
KEY = r'HKCU\Software\Checked'


def integrity_block_start(data):
    """Where the integrity block before the configuration cabinet starts."""
    config_size = int(data[-10:])
    config_offset = len(data) - 13 - config_size
    footer = data[config_offset - 24:config_offset]
    assert footer[:8] == b'KWSUMS01', 'no integrity block'
    block_size = struct.unpack('<I', footer[12:16])[0]
    return config_offset - block_size


class IntegrityUnderWine(WineTestCase):
    def test_flipped_byte_in_the_last_payload_cabinet_changes_nothing(self):
        host = self.build_setup(SCRIPT, PAYLOAD)
        data = bytearray(host.read_bytes())
        data[integrity_block_start(data) - 10] ^= 0x01  # inside the last payload cabinet
        damaged = self.scratch / 'damaged.exe'
        damaged.write_bytes(data)
        result = self.machine.wine([self.place(damaged), '/S', '/L'])
        self.assertEqual(result.returncode, 1)
        self.assertFalse(self.machine.unix_path(FOLDER).exists(), 'nothing installed, no folder made')
        self.assertIsNone(self.machine.reg_query(KEY))
        self.assertEqual(self.machine.work_folders(), [])
        self.assertIn(r'Error checksum: payload cabinet of [Files] 2 (<InstallDir>\last.bin)',
                      self.machine.setup_log())

    # A payload of 17 MB is checked on a thread of its own while the start
    # goes on; the command that runs before the installation waits for it.
    # The Programs menu folder of the uninstall data is looked up beside the
    # file stage.
    def test_large_payload_checked_beside_the_start(self):
        script = SCRIPT + ('[Commands]\n0=<SystemDir>\\cmd.exe*?/c echo ran> C:\\command-ran.txt*?HIDE*?'
                           'BEFORE INSTALLATION*?YES*?ANY\n')
        payload = dict(PAYLOAD, **{'last.bin': random.Random(5).randbytes(17 << 20)})
        host = self.build_setup(script, payload)
        marker = self.machine.unix_path(r'C:\command-ran.txt')
        for damaged in (True, False):
            with self.subTest(damaged=damaged):
                data = bytearray(host.read_bytes())
                if damaged:
                    data[integrity_block_start(data) - 10] ^= 0x01  # inside the last payload cabinet
                setup = self.scratch / f'large-{damaged}.exe'
                setup.write_bytes(data)
                result = self.machine.wine([self.place(setup), '/S', '/L'])
                self.assertEqual(result.returncode, 1 if damaged else 0)
                self.assertEqual(marker.exists(), not damaged, 'the command runs only after a sound check')
                self.assertEqual(self.machine.unix_path(FOLDER).exists(), not damaged)
                if not damaged:
                    installed = self.machine.unix_path(FOLDER + r'\last.bin').read_bytes()
                    self.assertEqual(installed, payload['last.bin'])
                    data = self.machine.unix_path(FOLDER + r'\Uninstall.ini').read_text(errors='replace')
                    self.assertRegex(data, r'\nInstallDir=C:\\Program Files\\Checked\r?\n'
                                           r'ProgramGroupDir=C:\\ProgramData\\.+\\Programs\\\r?\n')
                    self.assertRegex('\n'.join(self.machine.setup_log()),
                                     r'Setup file checked: 3 payload cabinets, \d+ bytes, \d+ ms')

    def test_code_signed_setup_file_verifies_and_installs(self):
        host = self.build_setup(SCRIPT, PAYLOAD)
        key, cert = self.scratch / 'key.pem', self.scratch / 'cert.pem'
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', str(key), '-out',
                        str(cert), '-subj', '/CN=Integrity Test', '-days', '2'], check=True, capture_output=True)
        signed = self.scratch / 'signed.exe'
        subprocess.run(['osslsigncode', 'sign', '-certs', str(cert), '-key', str(key), '-in', str(host), '-out',
                        str(signed)], check=True, capture_output=True)
        verified = subprocess.run(['osslsigncode', 'verify', '-CAfile', str(cert), '-in', str(signed)],
                                  capture_output=True)
        self.assertEqual(verified.returncode, 0, verified.stdout.decode(errors='replace'))
        self.assertGreater(signed.stat().st_size, host.stat().st_size, 'the signature is appended')

        # Sound, it installs; damaged in its payload, it ends before any change:
        # the block is found behind the signature's bytes.
        data = bytearray(signed.read_bytes())
        data[integrity_block_start(host.read_bytes()) - 10] ^= 0x01  # inside the last payload cabinet
        damaged = self.scratch / 'signed-damaged.exe'
        damaged.write_bytes(data)
        result = self.machine.wine([self.place(damaged), '/S'])
        self.assertEqual(result.returncode, 1)
        self.assertFalse(self.machine.unix_path(FOLDER).exists())

        result = self.machine.wine([self.place(signed), '/S', '/L'])
        self.assertEqual(result.returncode, 0, self.machine.setup_log())
        folder = self.machine.unix_path(FOLDER)
        for name, data in PAYLOAD.items():
            self.assertEqual((folder / name).read_bytes(), data, name)
        self.assertEqual(self.machine.work_folders(), [])


if __name__ == '__main__':
    unittest.main()
