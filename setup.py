# The compiled part of the Python package, raffletest._core, built by
# setuptools with pybind11's helpers from the core's own sources (the static
# part of the package's metadata is in pyproject.toml).
#
# The version is CMakeLists.txt's project version, read here, so that the
# package, the program and the Debian packages share it. The sources are
# every file of src/ that the program's POSIX build compiles, but main.cpp and
# the MPI ranks (the module runs alone), with the flags of that build where
# they decide the bits: each floating-point operation rounds once, as written
# (-ffp-contract=off -fno-fast-math), at -O3 without debugging information as
# its release build. On x86-64 the vector kernels (*_avx2.cpp, *_avx512.cpp)
# are compiled each with its own instruction set alone, and the dispatch
# chooses the widest the processor runs, as in the program; elsewhere, or
# with RAFFLE_SCALAR_KERNEL_ONLY set in the environment, the plain kernels
# alone, which give the same bits.
#
# RAFFLETEST_BUILD_JOBS sets how many files are compiled at once (default:
# one per processor). Every object is compiled and linked afresh on each
# build, so that an edited header, other flags or RAFFLE_SCALAR_KERNEL_ONLY
# never leave an object or a module of the former build behind (in a
# checkout, `pip install .` builds in build/setuptools).
import os
import pathlib
import platform
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

# The sources are named relative to this directory, as setuptools wants them.
os.chdir(pathlib.Path(__file__).resolve().parent)

CORE_FLAGS = ["-O3", "-g0", "-ffp-contract=off", "-fno-fast-math", "-pthread"]
# Each AVX2 kernel starts on a 64-byte boundary, as CMakeLists.txt has it (a
# matter of speed alone); GCC 12's AVX-512 header trips its own warnings of
# uninitialised values, which are noise here.
KERNEL_FLAGS = {
    "avx2": ["-mavx2", "-falign-functions=64"],
    "avx512": ["-mavx512f", "-mavx512dq", "-Wno-maybe-uninitialized", "-Wno-uninitialized"],
}


def project_version():
    found = re.search(r"^project\(raffletest VERSION ([0-9.]+)", pathlib.Path("CMakeLists.txt").read_text(),
                      re.MULTILINE)
    if found is None:
        raise SystemExit("CMakeLists.txt names no project version")
    return found.group(1)


def builds_vector_kernels():
    return platform.machine().lower() in ("x86_64", "amd64") and not os.environ.get("RAFFLE_SCALAR_KERNEL_ONLY")


def kernel_set(source):
    for name in KERNEL_FLAGS:
        if source.endswith(f"_{name}.cpp"):
            return name
    return None


def core_sources():
    """The program's sources the module links, sorted: the plain ones, and
    the vector kernels by instruction set."""
    plain, kernels = [], {name: [] for name in KERNEL_FLAGS}
    for path in sorted(pathlib.Path("src").glob("*/*.cpp")):
        source = path.as_posix()
        if source == "src/run/main.cpp" or source.endswith("_windows.cpp") or source.endswith("_mpi.cpp"):
            continue
        kernel = kernel_set(source)
        if kernel is None:
            plain.append(source)
        elif builds_vector_kernels():
            kernels[kernel].append(source)
    return plain, kernels


class BuildWithKernels(build_ext):
    """build_ext that first compiles the vector kernels, each set's files
    with its own flags added to the extension's, and links them in."""

    def build_extension(self, ext):
        objects = []
        for name, sources in ext.kernel_sources.items():
            objects += self.compiler.compile(sources, output_dir=self.build_temp, macros=ext.define_macros,
                                             include_dirs=ext.include_dirs,
                                             extra_postargs=ext.extra_compile_args + KERNEL_FLAGS[name])
        ext.extra_objects = list(ext.extra_objects or []) + objects
        # Linked afresh too: setuptools would keep a module newer than its
        # sources, though built with other flags or kernels.
        self.force = True
        super().build_extension(ext)


version = project_version()
plain_sources, kernel_sources = core_sources()
macros = [("RAFFLE_VERSION", f'"{version}"')]
if any(kernel_sources.values()):
    # The one statement that the vector kernels are built (estimate/instruction_set.h).
    macros.append(("RAFFLE_VECTOR_KERNELS", None))
core = Pybind11Extension(
    "raffletest._core",
    sources=["python/core_module.cpp", *plain_sources],
    include_dirs=["src"],
    define_macros=macros,
    extra_compile_args=CORE_FLAGS,
    extra_link_args=["-pthread"],
    cxx_std=20,
)
core.kernel_sources = kernel_sources

ParallelCompile("RAFFLETEST_BUILD_JOBS", needs_recompile=lambda obj, src: True).install()
setup(
    version=version,
    packages=["raffletest"],
    package_dir={"": "python"},
    package_data={"raffletest": ["py.typed"]},
    ext_modules=[core],
    cmdclass={"build_ext": BuildWithKernels},
    # Beside CMake's builds in build/, where `pip install .` in a checkout leaves it.
    options={"build": {"build_base": "build/setuptools"}},
)
