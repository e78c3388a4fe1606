#!/usr/bin/python3
"""make session-timeline-helper as a user runs it, into a folder of its own:
it configures no tests (GoogleTest is never looked for), the helper is built
without SDL, and it reads the worked example.

    timeline_helper_alone.py SOURCE_DIR BUILD_DIR
"""

import pathlib
import shutil
import subprocess
import sys


def main():
    source, build = map(pathlib.Path, sys.argv[1:])
    shutil.rmtree(build, ignore_errors=True)
    done = subprocess.run(["make", "--no-print-directory", "-C", str(source),
                           "session-timeline-helper", f"BUILD_DIR={build}"],
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        sys.exit("make session-timeline-helper failed:\n" + done.stdout + done.stderr)
    cache = (build / "CMakeCache.txt").read_text()
    faults = []
    if "STICKSCOPE_TESTS:BOOL=OFF" not in cache:
        faults.append("the tests are turned on")
    if "GTest" in cache:
        faults.append("GoogleTest was looked for")
    # What it is compiled and linked with: no SDL headers, no SDL library.
    target = build / "CMakeFiles" / "session_timeline.dir"
    for name in ("flags.make", "link.txt"):
        if "sdl" in (target / name).read_text().lower():
            faults.append(f"the helper is built with SDL ({target / name})")
    helper = build / "session_timeline"
    example = source / "docs" / "timeline-example.txt"
    read = subprocess.run([str(helper), "--summary", str(example)], capture_output=True,
                          text=True, timeout=30)
    if read.returncode != 0 or not read.stdout.startswith("transient_ms\t50\n"):
        faults.append("the helper does not read the worked example: " + read.stderr)
    shutil.rmtree(build)
    sys.exit("\n".join(faults) if faults else 0)


if __name__ == "__main__":
    main()
