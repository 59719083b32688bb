"""Builds the Python package qilvo: the pure-Python part in python/qilvo and
its native module qilvo._qilvo, which CMake builds from this repository (the
engine and the public API linked in statically, so the module stands alone).

    pip install --no-build-isolation .          # into the current environment
    python3 -m build --no-isolation --wheel     # a wheel in dist/

Everything the build needs comes from Debian: cmake, g++, libicu-dev,
libmodest-dev and nlohmann-json3-dev (web pages), pybind11-dev,
python3-pybind11, python3-setuptools, python3-wheel.
CMAKE_BUILD_PARALLEL_LEVEL sets the compile jobs (default: one per core);
the build goes to build-python/ beside this file, or to
QILVO_PYTHON_BUILD_DIR, and is kept there so the next build compiles only
what changed.
"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version() -> str:
    """The version CMakeLists.txt gives the project, so there is one."""
    found = re.search(r"project\(Qilvo VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


class CMakeExtension(Extension):
    """A native module that a CMake target of this project builds."""

    def __init__(self, name: str, target: str):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    """Configures the project with only the Python module on and builds that
    one target in build_temp, which keeps it between runs, so a second
    install compiles only what changed."""

    def build_extension(self, ext):
        if not isinstance(ext, CMakeExtension):
            return super().build_extension(ext)
        destination = Path(self.get_ext_fullpath(ext.name)).resolve()
        build_dir = Path(self.build_temp).resolve() / "cmake"
        module_dir = build_dir / "module"
        config = "Debug" if self.debug else "Release"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            f"-DCMAKE_BUILD_TYPE={config}",
            "-DQILVO_BUILD_PYTHON=ON",
            "-DQILVO_BUILD_APP=OFF",
            "-DQILVO_BUILD_CLI=OFF",
            "-DQILVO_BUILD_TESTS=OFF",
            "-DQILVO_BUILD_BENCH=OFF",
            f"-DCMAKE_LIBRARY_OUTPUT_DIRECTORY={module_dir}",
            # The interpreter this build is for, not whichever python3 is
            # first on the PATH.
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        try:
            import pybind11

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # pybind11-dev's CMake package, found by CMake itself
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(self.parallel or os.cpu_count() or 1)
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", ext.target, "--config", config,
                        "-j", jobs], check=True)
        built = sorted(module_dir.glob(ext.target + ".*"))
        if len(built) != 1:
            raise RuntimeError(f"expected one {ext.target} module in {module_dir}, found {built}")
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], destination)


setup(
    version=project_version(),
    package_dir={"": "python"},
    packages=["qilvo"],
    package_data={"qilvo": ["py.typed", "*.pyi"]},
    zip_safe=False,
    options={"build": {"build_base": os.environ.get("QILVO_PYTHON_BUILD_DIR", str(ROOT / "build-python"))}},
    ext_modules=[CMakeExtension("qilvo._qilvo", target="_qilvo")],
    cmdclass={"build_ext": CMakeBuild},
)
