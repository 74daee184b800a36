#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The walls the build keeps between its libraries.

check.py SOURCE BUILD

1. Every include in app/, game/, screens/ and platform/ names its file from
   a library's root: none leaves its folder by "../", and none reaches into
   another folder's private/.
2. The compiler refuses what breaks a wall. A probe source is put where the
   build compiles a library's files from (its folder of links in BUILD/layers)
   and compiled with that library's own command line from
   compile_commands.json; a probe that breaks a wall must fail because the
   header it names is not found, and one that keeps to the walls must build,
   which shows the command line itself works.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

LIBRARY_FOLDERS = ["app", "game", "screens", "platform"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)

# (folder the probe sits in, header it includes, whether the compiler takes it)
PROBES = [
    ("game", "platform/elements/Form.h", True),
    ("game", "platform/store/KeptFile.h", True),
    ("game", "platform/base/Translation.h", True),
    ("screens", "game/Unit2.h", True),
    ("game", "platform/audio/AudioEngine.h", False),
    ("game", "platform/audio/private/Mixer.h", False),
    ("game", "platform/input/KeyMap.h", False),
    ("game", "platform/media/Bitmap.h", False),
    ("game", "platform/loader/DeviceThread.h", False),
    ("game", "platform/view/FormView.h", False),
    ("game", "platform/program/Application.h", False),
    ("screens", "platform/audio/AudioEngine.h", False),
    ("game", "../screens/Unit1.h", False),
    ("platform/view", "platform/view/private/FormWindow.h", True),
    ("platform/view", "platform/elements/Form.h", True),
    ("platform/view", "platform/audio/private/Mixer.h", False),
    ("platform/view", "platform/audio/AudioEngine.h", False),
    ("platform/view", "platform/program/Screens.h", False),
    ("platform/audio", "platform/audio/private/Mixer.h", True),
    ("platform/audio", "platform/loader/Libraries.h", True),
    ("platform/audio", "platform/loader/SoundMessages.h", True),
    ("platform/audio", "../program/Screens.h", False),
    ("platform/audio", "../base/Clock.h", False),
    ("platform/audio", "../../platform/base/Clock.h", False),
    ("platform/audio", "platform/elements/Form.h", False),
    ("platform/elements", "platform/view/FormView.h", False),
    ("platform/elements", "platform/audio/AudioEngine.h", False),
    ("platform/elements", "platform/media/private/BmpDecoder.h", False),
    ("platform/program", "platform/audio/AudioEngine.h", True),
    ("platform/program", "platform/audio/private/Mixer.h", False),
    ("platform/program", "platform/view/private/FormWindow.h", False),
    ("platform/program", "platform/media/Fonts.h", False),
    ("platform/input", "platform/audio/AudioEngine.h", False),
    ("platform/store", "platform/media/Bitmap.h", False),
    ("platform/media", "platform/store/KeptFile.h", False),
    ("platform/loader", "platform/base/Clock.h", False),
    ("platform/base", "platform/store/KeptFile.h", False),
    ("platform/base", "platform/base/private/Languages.h", True),
    ("game", "platform/base/private/Languages.h", False),
    ("app", "platform/base/private/Languages.h", False),
    ("platform/view", "platform/loader/SoundMessages.h", False),
]


def library_folder(relative: Path) -> str:
    parts = relative.parts
    return "/".join(parts[:2]) if parts[0] == "platform" else parts[0]


def scan(source: Path) -> list[str]:
    faults = []
    for top in LIBRARY_FOLDERS:
        for path in sorted((source / top).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            relative = path.relative_to(source)
            own = library_folder(relative)
            for header in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if header.startswith("../") or "/../" in header or header.startswith("./"):
                    faults.append(f"{relative}: relative include \"{header}\"")
                elif "/private/" in header and not header.startswith(own + "/private/"):
                    faults.append(f"{relative}: another library's private header \"{header}\"")
    return faults


def command_for(entries, build: Path, folder: str):
    own = build / "layers" / re.sub(r"[^A-Za-z0-9_]", "_", folder) / "own" / folder
    for entry in entries:
        if Path(entry["file"]).parent == own:
            return own, entry
    raise SystemExit(f"no compile command for a file of {folder} under {own}")


def probe_command(entry, probe: Path) -> list[str]:
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    kept = [args[0]]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-c", "-MT", "-MF", "-MQ"):
            skip = True
            continue
        if arg in ("-MD", "-MMD") or arg == entry["file"]:
            continue
        kept.append(arg)
    return kept + ["-fsyntax-only", str(probe)]


def main() -> int:
    source, build = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    entries = json.loads((build / "compile_commands.json").read_text())
    passed, failed = 0, 0

    faults = scan(source)
    for fault in faults:
        print(f"FAIL tree: {fault}")
    if faults:
        failed += 1
    else:
        passed += 1
        print("ok   tree: no include leaves its folder or reaches another's private headers")

    for number, (folder, header, allowed) in enumerate(PROBES):
        own, entry = command_for(entries, build, folder)
        probe = own / f"WallsProbe{number}.cpp"
        probe.write_text(f'#include "{header}"\n')
        try:
            run = subprocess.run(probe_command(entry, probe), cwd=entry["directory"],
                                 capture_output=True, text=True)
        finally:
            probe.unlink()
        refused = f"{header}: No such file or directory" in run.stderr
        if allowed:
            good = run.returncode == 0
        else:
            good = run.returncode != 0 and refused
        verb = "builds" if allowed else "is refused"
        print(f"{'ok  ' if good else 'FAIL'} {folder}: #include \"{header}\" {verb}")
        if not good:
            print(run.stderr[-2000:])
        passed += good
        failed += not good

    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
