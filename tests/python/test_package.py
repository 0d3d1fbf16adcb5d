# The package as installed: its metadata (the version that CMakeLists.txt
# gives the program, numpy required, pandas optional), the vector kernels
# built and chosen as the program chooses them, type hints that resolve, and
# help that shows an example. The metadata exist only where pip installed it
# (scripts/test-python.sh), and are skipped in the build tree.
import importlib.metadata
import pathlib
import platform
import pydoc
import re
import subprocess
import typing

import pytest

import raffletest
from conftest import INSTALLED_IN, SOURCE_DIR

PUBLIC_FUNCTIONS = [raffletest.test, raffletest.test_groups, raffletest.read_data]


def project_version():
    return re.search(r"^project\(raffletest VERSION ([0-9.]+)", (SOURCE_DIR / "CMakeLists.txt").read_text(),
                     re.MULTILINE).group(1)


def test_the_version_is_the_programs(program):
    shown = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=60).stdout
    assert raffletest.__version__ == project_version() and shown.split() == ["raffletest", project_version()]


def test_the_installed_metadata():
    if INSTALLED_IN is None:
        pytest.skip("not installed by pip (scripts/test-python.sh installs the wheel)")
    metadata = importlib.metadata.metadata("raffletest")
    assert metadata["Version"] == project_version() == importlib.metadata.version("raffletest")
    assert metadata["License"] == "MIT" and metadata["Requires-Python"] == ">=3.9"
    assert metadata["Summary"].startswith("Monte Carlo likelihood test of the fair raffle model")
    assert sorted(importlib.metadata.requires("raffletest")) == ["numpy", "pandas ; extra == 'pandas'"]
    files = {str(file) for file in importlib.metadata.files("raffletest")}
    assert {"raffletest/__init__.py", "raffletest/py.typed"} <= files
    assert any(re.fullmatch(r"raffletest/_core\..*\.so", file) for file in files)
    assert pathlib.Path(INSTALLED_IN).resolve() in pathlib.Path(raffletest.__file__).resolve().parents


def processor_flags():
    for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("flags"):
            return set(line.split(":", 1)[1].split())
    return set()


@pytest.mark.skipif(platform.machine() != "x86_64", reason="the vector kernels are built for x86-64")
def test_the_vector_kernels_are_built_and_the_widest_the_processor_runs_is_taken():
    flags = processor_flags()
    expected = ["scalar"] + ["avx2"] * ("avx2" in flags) + ["avx512"] * ({"avx512f", "avx512dq"} <= flags)
    assert raffletest._core.instruction_sets() == expected


@pytest.mark.parametrize("function", PUBLIC_FUNCTIONS, ids=lambda function: function.__name__)
def test_type_hints_resolve_and_help_shows_an_example(function):
    # The names a type checker sees (pandas only for it).
    pandas = pytest.importorskip("pandas")
    hints = typing.get_type_hints(function, {**function.__globals__, "pandas": pandas})
    assert "return" in hints and set(hints) - {"return"} == set(function.__code__.co_varnames[
        :function.__code__.co_argcount + function.__code__.co_kwonlyargcount])
    shown = pydoc.render_doc(function, renderer=pydoc.plaintext)
    assert "Example:" in shown and ">>> " in shown and f"raffletest.{function.__name__}(" in shown


def test_help_of_the_package_and_the_result_shows_an_example():
    for subject in (raffletest, raffletest.Result):
        shown = pydoc.render_doc(subject, renderer=pydoc.plaintext)
        assert ">>> result = raffletest.test(" in shown and "to_frame()" in shown
