"""A build backend for the zq5082 package that needs nothing but Python.

The package is pure Python (it loads the driver's shared library at run
time), so a wheel is the package's files, its metadata and a RECORD. `make
wheel` names a built library, simulator and command line
(ZQ5082_WHEEL_LIBRARY, ZQ5082_WHEEL_SIM, ZQ5082_WHEEL_CLI, and the shell's
line-editing module ZQ5082_WHEEL_EDIT where it was built): the wheel then
carries them next to the package, where it finds them, is tagged for this
platform, and its entry points put `zq5082` and `zq5082-sim` on the PATH of
the environment it is installed into.
"""
import base64
import hashlib
import io
import os
import stat
import sysconfig
import tarfile
import zipfile

NAME = "zq5082"
VERSION = "0.1.0"
SUMMARY = "Python interface of the ZQ5082drive signal generator driver"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PURE_TAG = "py3-none-any"


def _binaries():
    """(path, name in the wheel, mode) of the built files a self-contained wheel carries."""
    out = []
    for variable, name, mode in (("ZQ5082_WHEEL_LIBRARY", "libZQ5082drive.so.0", 0o644),
                                 ("ZQ5082_WHEEL_SIM", "zq5082-sim", 0o755),
                                 ("ZQ5082_WHEEL_CLI", "zq5082", 0o755),
                                 ("ZQ5082_WHEEL_EDIT", "zq5082-edit.so", 0o644)):
        path = os.environ.get(variable)
        if path:
            if not os.path.isfile(path):
                raise FileNotFoundError(f"{variable}={path}: no such file")
            out.append((path, f"{NAME}/{name}", mode))
    return out


def _tag():
    if not _binaries():
        return PURE_TAG
    return "py3-none-" + sysconfig.get_platform().replace("-", "_").replace(".", "_")


def _package_files():
    base = os.path.join(ROOT, NAME)
    for folder, _, files in os.walk(base):
        for name in sorted(files):
            if name.endswith((".pyc", ".pyo")):
                continue
            path = os.path.join(folder, name)
            yield path, os.path.relpath(path, ROOT).replace(os.sep, "/")


def _metadata():
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {VERSION}\nSummary: {SUMMARY}\n"
            "Requires-Python: >=3.8\n")


def _digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def _dist_info():
    return f"{NAME}-{VERSION}.dist-info"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    path = os.path.join(metadata_directory, _dist_info())
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata())
    with open(os.path.join(path, "WHEEL"), "w", encoding="utf-8") as f:
        f.write(_wheel_text())
    if _entry_points():
        with open(os.path.join(path, "entry_points.txt"), "w", encoding="utf-8") as f:
            f.write(_entry_points())
    return _dist_info()


def _entry_points():
    """The programs the wheel carries, as console scripts (zq5082/_commands.py)."""
    names = [os.path.basename(arcname) for _, arcname, _ in _binaries()]
    lines = [f"{name} = {NAME}._commands:{function}"
             for name, function in (("zq5082", "cli"), ("zq5082-sim", "sim")) if name in names]
    return "[console_scripts]\n" + "\n".join(lines) + "\n" if lines else ""


def _wheel_text():
    pure = "true" if _tag() == PURE_TAG else "false"
    return f"Wheel-Version: 1.0\nGenerator: zq5082_build\nRoot-Is-Purelib: {pure}\nTag: {_tag()}\n"


def _write_wheel(wheel_directory, entries):
    filename = f"{NAME}-{VERSION}-{_tag()}.whl"
    record = []
    with zipfile.ZipFile(os.path.join(wheel_directory, filename), "w", zipfile.ZIP_DEFLATED) as wheel:
        for arcname, data, *mode in entries:
            info = zipfile.ZipInfo(arcname, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (stat.S_IFREG | (mode[0] if mode else 0o644)) << 16
            wheel.writestr(info, data)
            record.append(f"{arcname},{_digest(data)},{len(data)}")
        info = _dist_info()
        for name, text in (("METADATA", _metadata()), ("WHEEL", _wheel_text()),
                           ("entry_points.txt", _entry_points())):
            if not text:
                continue
            data = text.encode()
            wheel.writestr(f"{info}/{name}", data)
            record.append(f"{info}/{name},{_digest(data)},{len(data)}")
        record.append(f"{info}/RECORD,,")
        wheel.writestr(f"{info}/RECORD", "\n".join(record) + "\n")
    return filename


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    entries = []
    for path, arcname in _package_files():
        with open(path, "rb") as f:
            entries.append((arcname, f.read()))
    for path, arcname, mode in _binaries():
        with open(path, "rb") as f:
            entries.append((arcname, f.read(), mode))
    return _write_wheel(wheel_directory, entries)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, [(f"__editable__.{NAME}.pth", (ROOT + "\n").encode())])


def build_sdist(sdist_directory, config_settings=None):
    filename = f"{NAME}-{VERSION}.tar.gz"
    top = f"{NAME}-{VERSION}"
    with tarfile.open(os.path.join(sdist_directory, filename), "w:gz") as sdist:
        for relative in ("pyproject.toml", "_build/zq5082_build.py"):
            sdist.add(os.path.join(ROOT, relative), f"{top}/{relative}")
        for path, arcname in _package_files():
            sdist.add(path, f"{top}/{arcname}")
        data = _metadata().encode()
        info = tarfile.TarInfo(f"{top}/PKG-INFO")
        info.size = len(data)
        sdist.addfile(info, io.BytesIO(data))
    return filename
