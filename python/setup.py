# Builds the module with CMake, from the project's own files: the library as
# its CMakeLists.txt makes it, and the module over it (CMakeLists.txt here).
# Everything is built in a temporary folder; the source tree is only read.
import atexit
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

HELP = """\
On Debian or Ubuntu, with no package index needed:
    apt install python3-pybind11 python3-setuptools python3-wheel python3-dev cmake g++
    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation ./python
Elsewhere, with a package index: pip install ./python, which fetches
setuptools and pybind11 itself (or pip install setuptools wheel pybind11 first,
then pip install --no-build-isolation ./python)."""

try:
    from setuptools import Extension, setup
    from setuptools.command.build_ext import build_ext
    from setuptools.command.sdist import sdist
except ImportError:
    sys.exit("hexloom's Python module builds with setuptools, which this Python cannot "
             "import.\n" + HELP)

try:
    import wheel  # noqa: F401
except ImportError:
    import setuptools
    # Before 70.1 setuptools makes wheels with the wheel package alone, and
    # says no more than "invalid command 'bdist_wheel'".
    if tuple(map(int, re.findall(r"\d+", setuptools.__version__)[:2])) < (70, 1):
        print("hexloom's Python module: this setuptools makes wheels with the wheel "
              "package, which this Python cannot import.\n" + HELP, file=sys.stderr)

HERE = pathlib.Path(__file__).resolve().parent
# The project's files: one folder up in the project's tree, in project/ in a
# source distribution, which holds what the build reads of them.
PACKED = HERE / "project"
ROOT = PACKED if (PACKED / "CMakeLists.txt").is_file() else HERE.parent
PROJECT_PARTS = ["CMakeLists.txt", "LICENSE", "cmake", "include", "src"]
VERSION = re.search(r"project\(hexloom VERSION ([0-9.]+)",
                    (ROOT / "CMakeLists.txt").read_text()).group(1)

# Outside the source tree, whoever runs the build; --build-base and
# --egg-base still choose another place.
SCRATCH = tempfile.mkdtemp(prefix="hexloom-python-")
atexit.register(shutil.rmtree, SCRATCH, ignore_errors=True)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    def build_extension(self, ext):
        try:
            import pybind11
        except ImportError:
            sys.exit("hexloom's Python module builds with pybind11 2.10 or later, which "
                     "this Python cannot import.\n" + HELP)
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("hexloom's Python module builds with CMake 3.20 or later, which is "
                     "not on PATH.\n" + HELP)
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        config = "Debug" if self.debug else "Release"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(
            self.parallel or os.cpu_count() or 1)
        subprocess.run([cmake, "-S", str(HERE), "-B", str(build),
                        f"-DCMAKE_BUILD_TYPE={config}",
                        f"-DHEXLOOM_SOURCE_DIR={ROOT}",
                        f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
                        "-DPYBIND11_FINDPYTHON=ON",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run([cmake, "--build", str(build), "--config", config,
                        "--parallel", jobs], check=True)
        subprocess.run([cmake, "--install", str(build), "--config", config,
                        "--prefix", str(target.parent)], check=True)
        if not target.is_file():
            sys.exit(f"CMake built no {target.name} in {target.parent}")


class SourceWithProject(sdist):
    # What the build reads of the project goes in with the module's files.
    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        packed = pathlib.Path(base_dir) / "project"
        for part in PROJECT_PARTS:
            source = ROOT / part
            if source.is_dir():
                shutil.copytree(source, packed / part)
            else:
                packed.mkdir(exist_ok=True)
                shutil.copy2(source, packed / part)
        shutil.copy2(ROOT / "LICENSE", pathlib.Path(base_dir) / "LICENSE")


setup(
    version=VERSION,
    ext_modules=[CMakeExtension("hexloom._hexloom")],
    cmdclass={"build_ext": BuildWithCMake, "sdist": SourceWithProject},
    options={"build": {"build_base": os.path.join(SCRATCH, "build")},
             "egg_info": {"egg_base": SCRATCH}},
)
