"""The README's curl examples, run as written (from docs/examples/, as the
README says) against a real server on 127.0.0.1: every one must work on a
fresh machine with nothing but the repository."""
from __future__ import annotations

import re
import shlex
import subprocess
from pathlib import Path

from conftest import HOST

ROOT = Path(__file__).resolve().parents[2]


def readme_examples():
    """The curl commands of the README's block that starts qilvo-server."""
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    block = re.search(r"```sh\nqilvo-server --port 8080 &\n(.*?)```", text, re.S).group(1)
    block = block.replace("\\\n", " ")
    commands = []
    for line in block.splitlines():
        words = shlex.split(line, comments=True)
        if words and words[0] == "curl":
            commands.append(words)
    return commands


def test_every_curl_example_runs(server):
    commands = readme_examples()
    assert len(commands) >= 8
    for words in commands:
        argv = [w.replace("localhost:8080", f"{HOST}:{server.port}") for w in words]
        # -f: an HTTP error fails; a bound on each.
        done = subprocess.run([argv[0], "-f", "--max-time", "30", *argv[1:]], cwd=ROOT / "docs" / "examples",
                              capture_output=True, timeout=60, check=False)
        assert done.returncode == 0 and done.stdout, (words, done.returncode, done.stderr.decode())
