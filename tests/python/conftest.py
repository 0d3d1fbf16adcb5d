# What the Python module's tests share: the real command line program built
# beside the module (build/python/raffletest, or RAFFLETEST_PROGRAM), run on
# data files in a temporary directory, and the example data. With
# RAFFLETEST_INSTALLED_IN naming a virtual environment (scripts/test-python.sh),
# the package tested must be the one installed there.
import json
import os
import pathlib
import subprocess
import sys

import pytest

import raffletest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = SOURCE_DIR / "examples" / "raffledata.txt"
INSTALLED_IN = os.environ.get("RAFFLETEST_INSTALLED_IN")


def pytest_report_header(config):
    return f"raffletest {raffletest.__version__} from {pathlib.Path(raffletest.__file__).parent}"


def pytest_sessionstart(session):
    if INSTALLED_IN is None:
        return
    environment = pathlib.Path(INSTALLED_IN).resolve()
    package = pathlib.Path(raffletest.__file__).resolve()
    if pathlib.Path(sys.prefix).resolve() != environment or environment not in package.parents:
        pytest.exit(f"raffletest is imported from {package} by the python of {sys.prefix}, not from the "
                    f"environment {environment}", returncode=1)


@pytest.fixture(scope="session")
def program():
    path = pathlib.Path(os.environ.get("RAFFLETEST_PROGRAM", SOURCE_DIR / "build" / "python" / "raffletest"))
    if not path.is_file():
        pytest.fail(f"{path} is not built: cmake --build --preset python builds it beside the module")
    return path


@pytest.fixture
def run_program(program, tmp_path):
    """Runs the program on a data file of the given text, named `data`, with
    the options; its JSON document, console output and standard error."""

    def run(text, *options):
        directory = tmp_path / "program"
        directory.mkdir(exist_ok=True)
        (directory / "raffledata.txt").write_text(text)
        completed = subprocess.run([program, "--no-wait", "--json", "run.json", *options], cwd=directory,
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
        assert completed.returncode == 0, completed.stderr
        return json.loads((directory / "run.json").read_text()), completed.stdout, completed.stderr

    return run


@pytest.fixture
def data_file(tmp_path):
    """A data file of the given text in the temporary directory."""

    def write(text, name="raffledata.txt"):
        path = tmp_path / name
        path.write_text(text)
        return path

    return write


def without_wall_time(document):
    """The document without what differs between two runs of the same test:
    the time taken, and the memory planned, which from Python counts the
    NumPy arrays the samples are copied into."""
    document = dict(document)
    del document["wall_time_seconds"]
    document["plan"] = {key: value for key, value in document["plan"].items() if key != "memory_bytes"}
    return document
