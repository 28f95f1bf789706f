#!/usr/bin/env python3
"""The layering check itself, on small trees made for it: each case is one include in one file of
an otherwise sound tree, and whether the check must report it."""
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import layers  # noqa: E402

# Headers every tree has, one in each place an include may reach.
HEADERS = [
    "contract/wire.h",
    "contract/detail/frame.h",
    "src/panel/names.h",
    "src/driver/channels.h",
    "server/core/driver.h",
    "server/daemon/listener.h",
    "tests/support/driver_process.h",
]

# (the file, the line it holds, reported)
CASES = [
    ("server/core/a.cpp", '#include "contract/wire.h"', False),
    ("server/core/a.cpp", '#include "core/driver.h"', False),
    ("server/daemon/a.cpp", '#include "listener.h"', False),
    ("server/core/a.cpp", "#include <QString>", False),  # only the contract is kept from Qt
    ("server/core/a.cpp", '#include "panel/names.h"', True),
    ("server/core/a.cpp", '#include "src/panel/names.h"', True),
    ("server/core/a.cpp", '#include "../../src/driver/channels.h"', True),
    ("server/core/a.cpp", '#include "tests/support/driver_process.h"', True),
    ("server/core/a.cpp", '  #  include "driver/channels.h"', True),
    ("src/panel/a.cpp", '#include "contract/wire.h"', False),
    ("src/panel/a.cpp", '#include "panel/names.h"', False),
    ("src/panel/a.cpp", "#include <QString>", False),
    ("src/panel/a.cpp", '#include "core/driver.h"', True),
    ("src/panel/a.cpp", '#include "server/daemon/listener.h"', True),
    ("contract/a.cpp", '#include "contract/wire.h"', False),
    ("contract/a.cpp", '#include "detail/frame.h"', False),
    ("contract/a.cpp", '#include "wire.h"', False),
    ("contract/a.cpp", "#include <string>", False),
    ("contract/a.cpp", '#include "panel/names.h"', True),
    ("contract/a.cpp", '#include "core/driver.h"', True),
    ("contract/a.h", '#include "src/driver/channels.h"', True),
    ("contract/a.cpp", "#include <QString>", True),
    ("contract/a.cpp", "#include <pipewire/pipewire.h>", True),
    ("contract/a.cpp", "#include <spa/utils/defs.h>", True),
    ("tests/a.cpp", '#include "core/driver.h"', False),  # the tests are no layer
]


def check(file, line):
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        for header in HEADERS:
            (root / header).parent.mkdir(parents=True, exist_ok=True)
            (root / header).write_text("#pragma once\n")
        (root / file).parent.mkdir(parents=True, exist_ok=True)
        (root / file).write_text(f"// a source\n{line}\nint x;\n")
        return layers.breaches(root)


def main():
    failures = 0
    for file, line, reported in CASES:
        found = check(file, line)
        expected = [(Path(file), 2)] if reported else []
        if [(where, number) for where, number, _, _ in found] != expected:
            print(f"{file}: {line!r}: expected {'a report' if reported else 'none'}, got {found}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
