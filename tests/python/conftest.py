"""What the Python tests share: qilvo-cli, whose output the package must
match, and the built-in samples.

scripts/test installs the package into a venv and runs these tests with
QILVO_CLI set to the qilvo-cli of its build. By hand:

    QILVO_CLI=build-test/cli/qilvo-cli build-test/python-venv/bin/python -m pytest tests/python
"""
from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path
from typing import Any, Dict, List, Optional, Sequence

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from articles import ROOT  # noqa: E402


class Cli:
    """qilvo-cli, run as a user runs it."""

    def __init__(self, path: Path) -> None:
        self.path = path

    def json_line(self, article: str, title: Optional[str], length: Optional[int], explain: bool) -> str:
        """The line `--format json` prints for one article, given as a UTF-8
        file; no --length for None."""
        args = [str(self.path), "--format", "json"] + ([] if length is None else ["--length", str(length)])
        if title is not None:
            args += ["--title", title]
        if explain:
            args.append("--explain")
        done = subprocess.run(args, input=article.encode("utf-8"), capture_output=True, check=False)
        assert done.returncode in (0, 1), done.stderr.decode()
        return done.stdout.decode("utf-8").rstrip("\n")

    def page_json(self, page: bytes, args: Sequence[str] = ()) -> str:
        """The line `--input html --format json` prints for a page given on
        standard input: its summary, or with "--extract" its article."""
        done = subprocess.run([str(self.path), "--input", "html", "--format", "json", *args], input=page,
                              capture_output=True, check=False)
        assert done.returncode == 0, done.stderr.decode()
        return done.stdout.decode("utf-8").rstrip("\n")

    def jsonl(self, items: Sequence[Dict[str, Any]]) -> List[str]:
        """The output lines of `--jsonl` for these input objects."""
        lines = "".join(json.dumps(item, ensure_ascii=False) + "\n" for item in items)
        done = subprocess.run([str(self.path), "--jsonl", "-j", "2"], input=lines.encode("utf-8"),
                              capture_output=True, check=False)
        assert done.returncode == 0, done.stderr.decode()
        return done.stdout.decode("utf-8").splitlines()


@pytest.fixture(scope="session")
def cli() -> Cli:
    path = Path(os.environ.get("QILVO_CLI", ROOT / "build-test" / "cli" / "qilvo-cli"))
    if not path.is_file():
        pytest.fail(f"no qilvo-cli at {path}: build it, or set QILVO_CLI to its path (scripts/test does)")
    return Cli(path)
