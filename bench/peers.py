"""The installers people would pick instead, built from the same payload:
NSIS installers (makensis: zlib, each file on its own, and solid lzma) and
an MSI (wixl), each installing the same files into the same folder layout as
our setup.exe."""

import os
import shutil
import subprocess
import uuid
from pathlib import Path

# Fixed name space, so that the same payload always gets the same GUIDs.
GUID_SPACE = uuid.UUID('5b0d3f5e-8d61-4c1e-9a57-2f1f0b6c7a11')


class PeerUnavailable(Exception):
    """The peer's tools are missing or its installer cannot be built here."""


def _guid(name):
    return str(uuid.uuid5(GUID_SPACE, name)).upper()


def _run_tool(argv, what, cwd=None):
    try:
        result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=1800, cwd=cwd)
    except FileNotFoundError:
        raise PeerUnavailable(f'{argv[0]} is not installed')
    if result.returncode != 0:
        tail = result.stdout.decode(errors='replace').strip().splitlines()[-5:]
        raise PeerUnavailable(f'{what} failed: ' + ' | '.join(tail))


# How each NSIS installer compresses: zlib file by file, as NSIS does by
# default, and lzma over all files at once, as NSIS products pick for size.
NSIS_COMPRESSORS = {'zlib': 'SetCompressor zlib', 'lzma': 'SetCompressor /SOLID lzma',
                    'lzma-files': 'SetCompressor lzma'}  # lzma file by file, beside our LZX


def nsis_target(bits):
    """The NSIS stub for a prefix of `bits`: the default 32-bit one, or the
    64-bit one where 32-bit code cannot run."""
    return 'amd64-unicode' if bits == 64 else 'x86-ansi'


def build_nsis(files_dir, relatives, install_dir, out, compressor='zlib', target='x86-ansi'):
    """An NSIS installer of `relatives` (paths under `files_dir` with '/')
    into `install_dir`, for the stub `target`, compressed as
    NSIS_COMPRESSORS[compressor] says."""
    if not shutil.which('makensis'):
        raise PeerUnavailable('makensis is not installed (Debian package nsis)')
    lines = [f'Target {target}', 'Name "Bench"', f'OutFile "{out}"', f'InstallDir "{install_dir}"',
             'RequestExecutionLevel admin', NSIS_COMPRESSORS[compressor], 'ShowInstDetails nevershow', 'Section']
    folder = None
    for relative in relatives:
        parent, _, _ = relative.rpartition('/')
        if parent != folder:
            folder = parent
            lines.append('SetOutPath "$INSTDIR' + (('\\' + parent.replace('/', '\\')) if parent else '') + '"')
        lines.append(f'File "{files_dir / relative}"')
    # As an NSIS product ships: an uninstaller and its Add/Remove Programs entry.
    key = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\BenchNsis'
    lines += ['WriteUninstaller "$INSTDIR\\uninstall.exe"', f'WriteRegStr HKLM "{key}" "DisplayName" "Bench"',
              f'WriteRegStr HKLM "{key}" "UninstallString" "$INSTDIR\\uninstall.exe"', 'SectionEnd',
              'Section "Uninstall"', 'RMDir /r "$INSTDIR"', f'DeleteRegKey HKLM "{key}"', 'SectionEnd']
    script = Path(out).with_suffix('.nsi')
    script.write_text('\n'.join(lines) + '\n')
    _run_tool(['makensis', '-V1', str(script)], 'makensis')
    return Path(out)


def nsis_command(setup_win, install_dir):
    return [setup_win, '/S', f'/D={install_dir}']


def build_msi(files_dir, relatives, folder_name, out):
    """An MSI (one component per file, cabinet embedded) that installs
    `relatives` into C:\\<folder_name>; returns (path, product code)."""
    if not shutil.which('wixl'):
        raise PeerUnavailable('wixl is not installed (Debian package wixl, from msitools)')
    product = _guid('product ' + folder_name)
    tree = {}
    for relative in relatives:
        node = tree
        for part in relative.split('/')[:-1]:
            node = node.setdefault(part, {})
        node.setdefault(None, []).append(relative)

    # wixl takes sources relative to the folder of the .wxs file.
    source_dir = Path(out).resolve().parent

    def source_of(relative):
        return os.path.relpath(Path(files_dir).resolve() / relative, source_dir)

    components = []
    counter = [0]
    folders = [0]

    def emit(node, depth):
        out_lines = []
        pad = '  ' * depth
        for relative in node.get(None, []):
            n = counter[0]
            counter[0] += 1
            components.append(f'c{n}')
            name = relative.rsplit('/', 1)[-1]
            out_lines += [f'{pad}<Component Id="c{n}" Guid="{_guid(folder_name + "/" + relative)}">',
                          f'{pad}  <File Id="f{n}" Name="{name}" Source="{source_of(relative)}" KeyPath="yes"/>',
                          f'{pad}</Component>']
        for name, child in node.items():
            if name is None:
                continue
            folders[0] += 1
            ident = f'dir{folders[0]}'
            out_lines.append(f'{pad}<Directory Id="{ident}" Name="{name}">')
            out_lines += emit(child, depth + 1)
            out_lines.append(f'{pad}</Directory>')
        return out_lines

    body = emit(tree, 4)
    wxs = ['<?xml version="1.0" encoding="utf-8"?>',
           '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
           f'  <Product Id="{product}" Name="Bench" Language="1033" Version="1.0.0" Manufacturer="Bench"'
           f' UpgradeCode="{_guid("upgrade " + folder_name)}">',
           '    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>',
           '    <Media Id="1" Cabinet="bench.cab" EmbedCab="yes"/>',
           '    <Directory Id="TARGETDIR" Name="SourceDir">',
           f'      <Directory Id="BENCHDIR" Name="{folder_name}">'] + body + [
           '      </Directory>',
           '    </Directory>',
           '    <Feature Id="All" Level="1">'] + [f'      <ComponentRef Id="{c}"/>' for c in components] + [
           '    </Feature>',
           '  </Product>',
           '</Wix>']
    source = Path(out).with_suffix('.wxs')
    source.write_text('\n'.join(wxs) + '\n')
    _run_tool(['wixl', '-o', str(Path(out).resolve()), str(source.resolve())], 'wixl', cwd=source_dir)
    return Path(out), '{' + product + '}'


def msi_install_command(msi_win):
    return ['msiexec', '/i', msi_win, '/qn']


def msi_remove_command(product_code):
    return ['msiexec', '/x', product_code, '/qn']
