"""The package as pip installs it and as its wheel holds it: typed, and
standing alone (the engine inside the module, no libqilvo beside it)."""
from __future__ import annotations

import os
import subprocess
import zipfile
from pathlib import Path

import pytest

import qilvo


def test_installed_module_stands_alone():
    package = Path(qilvo.__file__).parent
    assert (package / "py.typed").is_file() and (package / "_qilvo.pyi").is_file()
    needed = subprocess.run(["ldd", qilvo._qilvo.__file__], capture_output=True, text=True, check=True).stdout
    assert "libqilvo" not in needed and "not found" not in needed, needed


def test_wheel_holds_the_package():
    folder = os.environ.get("QILVO_WHEEL_DIR")
    if not folder:
        pytest.skip("no wheel built: set QILVO_WHEEL_DIR to the folder python3 -m build wrote it to (scripts/test does)")
    wheels = sorted(Path(folder).glob(f"qilvo-{qilvo.__version__}-*.whl"))
    assert len(wheels) == 1, wheels
    names = zipfile.ZipFile(wheels[0]).namelist()
    for name in ["qilvo/__init__.py", "qilvo/dask.py", "qilvo/py.typed", "qilvo/_qilvo.pyi"]:
        assert name in names
    assert [n for n in names if n.startswith("qilvo/_qilvo.") and n.endswith(".so")]
