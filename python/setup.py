# Builds the module from the project's own sources, one folder up: the
# library's files (src/library/), the decoder, the encoder and the kernels,
# which choose the CPU's instructions at run time, as the program does.
import os
import pathlib
import platform
import re

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

HERE = pathlib.Path(__file__).resolve().parent
PROJECT = HERE.parent
SRC = PROJECT / "src"
VERSION = re.search(r"project\(hexloom VERSION ([0-9.]+)",
                    (PROJECT / "CMakeLists.txt").read_text()).group(1)

# The library's sources, as CMakeLists.txt gives them to hexloom_library.
sources = [
    "library/api.cpp", "library/c_api.cpp", "library/decoder.cpp",
    "convert/kernel_sets.cpp", "check/blocks.cpp", "check/check.cpp", "convert/byte_writer.cpp",
    "convert/convert.cpp", "convert/portable/portable_canonical.cpp",
    "convert/portable/portable_window.cpp", "dump_input.cpp", "read/dump_reader.cpp",
    "line_scanner.cpp",
    "checksum/crc32.cpp", "cpu/cpu_features.cpp", "names/names.cpp", "encode/hex_dump.cpp",
    "repair/forms.cpp", "repair/repair.cpp", "repair/report_text.cpp",
]
macros = [("HEXLOOM_VERSION", f'"{VERSION}"')]
machine = platform.machine().lower()
if machine in ("x86_64", "amd64"):
    sources += ["convert/avx2/avx2_canonical.cpp", "convert/avx2/avx2_window.cpp",
                "convert/avx512/avx512_window.cpp", "checksum/x86/crc32_clmul.cpp"]
    macros += [("HEXLOOM_HAVE_AVX2", None), ("HEXLOOM_CRC32_CLMUL", None)]
elif machine in ("aarch64", "arm64"):
    sources += ["convert/neon/neon_canonical.cpp", "convert/neon/neon_window.cpp",
                "checksum/arm/crc32_arm.cpp"]
    macros += [("HEXLOOM_HAVE_NEON", None), ("HEXLOOM_CRC32_ARM", None)]

# The version header CMake makes, made here too.
generated = HERE / "build" / "include" / "hexloom"
generated.mkdir(parents=True, exist_ok=True)
major, minor, patch = VERSION.split(".")
(generated / "version.h").write_text(
    "#ifndef HEXLOOM_VERSION_H\n#define HEXLOOM_VERSION_H\n"
    f"#define HEXLOOM_VERSION_MAJOR {major}\n#define HEXLOOM_VERSION_MINOR {minor}\n"
    f"#define HEXLOOM_VERSION_PATCH {patch}\n#endif\n")

module = Pybind11Extension(
    "hexloom._hexloom",
    # Relative to this folder, as setuptools wants them.
    ["hexloom/_hexloom.cpp"] + [os.path.relpath(SRC / name, HERE) for name in sources],
    include_dirs=[str(SRC), str(PROJECT / "include"), str(HERE / "build" / "include")],
    define_macros=macros,
    cxx_std=20,
)

setup(version=VERSION, ext_modules=[module], cmdclass={"build_ext": build_ext})
