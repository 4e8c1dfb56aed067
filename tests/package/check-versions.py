#!/usr/bin/env python3
"""Every artefact a user sees must carry the project's one version. Reads each the way a user or host
does, prints a table and fails on any that differs or cannot be read:
    check-versions.py VERSION [--app APP] [--app-man PAGE] [--autosample TOOL] [--man PAGE]
                      [--vst3 BUNDLE] [--lv2 BUNDLE] [--deb PACKAGE] [--windows-dist DIST]
--windows-dist is scripts/build-windows.sh's dist/ folder: the version resources of the .exe files and of
the VST3 module (Properties -> Details), and the installer's name and resource.
"""

import argparse
import ctypes
import glob
import gzip
import os
import re
import shlex
import subprocess
import sys
import zipfile

APP_NAME = "Vantreel Sampler Rado"
COMPANY = "Vantreel"


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, check=True).stdout.strip()


def after_prefix(text, prefix):
    if not text.startswith(prefix):
        raise ValueError(f"expected '{prefix}...', got {text!r}")
    return text[len(prefix):]


# --- Linux artefacts ----------------------------------------------------------------------------------

def vst3_class_versions(bundle):
    """The version of every class in the module's factory (PClassInfo2::version), read through the VST3
    ABI as a host does: GetPluginFactory, then IPluginFactory2::getClassInfo2 (vtable slot 7)."""
    module = glob.glob(os.path.join(bundle, "Contents", "*-linux", "*.so"))
    if len(module) != 1:
        raise ValueError(f"no single module in {bundle}: {module}")
    lib = ctypes.CDLL(module[0])
    lib.GetPluginFactory.restype = ctypes.c_void_p
    factory = lib.GetPluginFactory()
    if not factory:
        raise ValueError("GetPluginFactory returned nothing")

    class PClassInfo2(ctypes.Structure):
        _fields_ = [("cid", ctypes.c_char * 16), ("cardinality", ctypes.c_int32),
                    ("category", ctypes.c_char * 32), ("name", ctypes.c_char * 64),
                    ("classFlags", ctypes.c_uint32), ("subCategories", ctypes.c_char * 128),
                    ("vendor", ctypes.c_char * 64), ("version", ctypes.c_char * 64),
                    ("sdkVersion", ctypes.c_char * 64)]

    vtable = ctypes.cast(ctypes.cast(factory, ctypes.POINTER(ctypes.c_void_p))[0],
                         ctypes.POINTER(ctypes.c_void_p))
    count = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p)(vtable[4])(factory)
    get_info2 = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32,
                                 ctypes.POINTER(PClassInfo2))(vtable[7])
    versions = set()
    for i in range(count):
        info = PClassInfo2()
        if get_info2(factory, i, ctypes.byref(info)) != 0:
            raise ValueError(f"getClassInfo2({i}) failed")
        versions.add(info.version.decode())
    if len(versions) != 1:
        raise ValueError(f"the factory's classes differ: {sorted(versions)}")
    return versions.pop()


def lv2_versions(bundle):
    """The plug-in description's doap:revision, and lv2:minorVersion.lv2:microVersion beside it."""
    text = "".join(open(path).read() for path in glob.glob(os.path.join(bundle, "*.ttl")))
    revision = re.findall(r'doap:revision\s+"([^"]*)"', text)
    minor = re.findall(r"lv2:minorVersion\s+(\d+)", text)
    micro = re.findall(r"lv2:microVersion\s+(\d+)", text)
    if len(revision) != 1 or len(minor) != 1 or len(micro) != 1:
        raise ValueError(f"expected one revision, minor and micro version: {revision} {minor} {micro}")
    return revision[0], f"{minor[0]}.{micro[0]}"


def man_page_version(page, program):
    """The version in the page's footer: the source field of `.TH TITLE SECTION DATE SOURCE MANUAL`."""
    opener = gzip.open if page.endswith(".gz") else open
    with opener(page, "rt") as f:
        header = f.readline()
    fields = shlex.split(header)
    if len(fields) < 5 or fields[0] != ".TH":
        raise ValueError(f"no .TH header: {header!r}")
    return after_prefix(fields[4].replace("\\-", "-"), program + " ")


# --- Windows artefacts --------------------------------------------------------------------------------

def pe_version(path):
    """ProductVersion, FileVersion, ProductName and CompanyName of a PE file's version resource, and its
    fixed (numeric) file version, as Explorer's Details tab shows them."""
    import pefile

    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    strings = {}
    for info in getattr(pe, "FileInfo", None) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    if not strings or not getattr(pe, "VS_FIXEDFILEINFO", None):
        raise ValueError(f"{os.path.basename(path)} has no version resource")
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16)
    return strings, ".".join(map(str, numbers))


def windows_rows(dist, version):
    rows = []
    modules = [(f"{APP_NAME}.exe", os.path.join(dist, f"{APP_NAME}.exe")),
               ("autosample.exe", os.path.join(dist, "autosample.exe")),
               ("VST3 module (Windows)", os.path.join(dist, f"{APP_NAME}.vst3", "Contents", "x86_64-win",
                                                      f"{APP_NAME}.vst3"))]
    installers = glob.glob(os.path.join(dist, "VantreelSamplerRado-*-setup.exe"))
    if len(installers) != 1:
        rows.append(("installer file name", f"expected one installer in {dist}: {installers}"))
    else:
        rows.append(("installer file name",
                     after_prefix(os.path.basename(installers[0]), "VantreelSamplerRado-")[:-len("-setup.exe")]))
        modules.append(("installer", installers[0]))

    # The portable zip carries the very files the installer installs, under a name with the version.
    zips = glob.glob(os.path.join(dist, "VantreelSamplerRado-*-portable.zip"))
    if len(zips) != 1:
        rows.append(("portable zip file name", f"expected one portable zip in {dist}: {zips}"))
    else:
        top = os.path.basename(zips[0])[:-len(".zip")]
        rows.append(("portable zip file name", after_prefix(top, "VantreelSamplerRado-")[:-len("-portable")]))
        with zipfile.ZipFile(zips[0]) as z:
            for label, path in modules[:3]:
                inside = f"{top}/{os.path.relpath(path, dist)}"
                with open(path, "rb") as f:
                    if inside not in z.namelist() or z.read(inside) != f.read():
                        rows.append((f"portable zip: {label}", f"{inside} missing or not the built file"))
            readme = z.read(f"{top}/README.txt").decode() if f"{top}/README.txt" in z.namelist() else ""
            rows.append(("portable zip README.txt",
                         re.sub(r", portable\s*$", "", after_prefix(readme.split("\n")[0], APP_NAME + " "))))
            if "Common Files\\VST3" not in readme:
                rows.append(("portable zip README.txt", "does not say where the VST3 goes"))

    for label, path in modules:
        try:
            strings, fixed = pe_version(path)
        except Exception as e:  # a missing file or resource is a row that fails, not a crash
            rows.append((f"{label}: version resource", f"unreadable: {e}"))
            continue
        for key in ["ProductVersion", "FileVersion"]:
            rows.append((f"{label}: {key}", strings.get(key, "(missing)")))
        rows.append((f"{label}: fixed file version", fixed))
        for key, expected in [("CompanyName", COMPANY), ("ProductName", APP_NAME)]:
            if strings.get(key) != expected:
                rows.append((f"{label}: {key}", f"{strings.get(key)!r}, not {expected!r}"))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("version")
    for option in ["app", "app-man", "autosample", "man", "vst3", "lv2", "deb", "windows-dist"]:
        parser.add_argument("--" + option)
    args = parser.parse_args()
    if not re.fullmatch(r"\d+\.\d+\.\d+", args.version):
        sys.exit(f"the project version {args.version!r} is not MAJOR.MINOR.PATCH")

    rows = [("CMake project", args.version)]
    readers = []
    if args.app:
        readers.append((f"'{APP_NAME} --version'",
                        lambda: after_prefix(run(args.app, "--version"), APP_NAME + " ")))
    if args.autosample:
        readers.append(("'autosample --version'",
                        lambda: after_prefix(run(args.autosample, "--version"), "autosample ")))
    if args.man:
        readers.append(("autosample(1) manual page", lambda: man_page_version(args.man, "autosample")))
    if args.app_man:
        readers.append((f"'{APP_NAME}'(1) manual page", lambda: man_page_version(args.app_man, APP_NAME)))
    if args.vst3:
        readers.append(("VST3 factory classes", lambda: vst3_class_versions(args.vst3)))
    if args.lv2:
        readers.append(("LV2 doap:revision", lambda: lv2_versions(args.lv2)[0]))
        readers.append(("LV2 minor.micro version", lambda: lv2_versions(args.lv2)[1]))
    if args.deb:
        readers.append(("Debian package", lambda: run("dpkg-deb", "--field", args.deb, "Version")))
    for label, read in readers:
        try:
            rows.append((label, read()))
        except Exception as e:
            rows.append((label, f"unreadable: {e}"))
    if args.windows_dist:
        rows += windows_rows(args.windows_dist, args.version)

    # LV2 has no major version: its minor.micro is the project's last two numbers.
    expected = {label: ".".join(args.version.split(".")[1:]) if "minor.micro" in label else args.version
                for label, _ in rows}
    width = max(len(label) for label, _ in rows)
    failed = 0
    for label, value in rows:
        ok = value == expected[label]
        failed += not ok
        print(f"{label:<{width}}  {value}{'' if ok else '   <-- differs'}")
    if failed:
        print(f"FAIL: {failed} of {len(rows)} differ from the project version {args.version}")
        return 1
    print(f"all {len(rows)} read {args.version}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
