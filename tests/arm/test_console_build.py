"""The console build, made as the README tells a console developer to make it,
with Debian's cross compiler and the stand-in SDK in place of the console's."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = pathlib.Path(os.environ["STICKSCOPE_SOURCE_DIR"])
SDK_DIR = pathlib.Path(os.environ["STICKSCOPE_CONSOLE_SDK"])
CROSS_PREFIX = os.environ["STICKSCOPE_CROSS_PREFIX"]
WORK_DIR = pathlib.Path(os.environ["STICKSCOPE_WORK_DIR"])

# The README's names for the console's toolchain and SDK, longest first.
README_NAMES = [("/opt/gp2x/bin/arm-linux-", CROSS_PREFIX), ("/opt/gp2x", str(SDK_DIR))]
BUILD_DIR = "build-gp2x"
# Archives of the SDK compiled here from source, for the ARM920T.
FROM_SOURCE = ["libSDL.a", "libSDLmain.a", "libpng.a", "libz.a"]
TIMEOUT_SECONDS = 60

sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))
import harness  # noqa: E402


def readme_commands():
    """The shell block of the README's console section, as written there."""
    readme = (SOURCE_DIR / "README.md").read_text()
    section = readme.split("\n## On the console\n", 1)[1].split("\n## ", 1)[0]
    block = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
    return "\n".join(line.strip() for line in block.splitlines())


def readme_configure(folder):
    """The README's configure command, with this machine's toolchain and SDK,
    configuring into `folder`."""
    command = readme_commands().split("\ncmake --build")[0].replace(" -B %s " % BUILD_DIR,
                                                                    " -B %s " % folder)
    for name, ours in README_NAMES:
        command = command.replace(name, ours)
    return command


def cache_entries(folder):
    """What a build folder's cache holds, but CMake's own bookkeeping."""
    lines = (pathlib.Path(folder) / "CMakeCache.txt").read_text().splitlines()
    return sorted(line for line in lines
                  if line and not line.startswith(("#", "//")) and ":INTERNAL=" not in line)


def cpu_arches(path):
    """Each object in an object file or archive, with its Tag_CPU_arch, or
    None where it has none."""
    listing = subprocess.run(["readelf", "-A", str(path)], check=True, capture_output=True,
                             text=True).stdout
    objects = re.split(r"^File: ", listing, flags=re.M)
    if len(objects) == 1:
        objects = ["%s\n%s" % (path.name, listing)]
    else:
        objects = objects[1:]
    arches = {}
    for entry in objects:
        name, _, attributes = entry.partition("\n")
        tag = re.search(r"Tag_CPU_arch: (\S+)", attributes)
        arches[name] = tag.group(1) if tag else None
    return arches


def file_type(path):
    return subprocess.run(["file", "-b", str(path)], check=True, capture_output=True,
                          text=True).stdout


class ConsoleBuild(unittest.TestCase):
    """Runs the README's commands once, in a copy of the checkout."""

    @classmethod
    def setUpClass(cls):
        cls.checkout = WORK_DIR / "checkout"
        shutil.rmtree(cls.checkout, ignore_errors=True)
        shutil.copytree(SOURCE_DIR, cls.checkout,
                        ignore=shutil.ignore_patterns(".git", "build*", "__pycache__"))
        commands = readme_commands()
        for name, ours in README_NAMES:
            commands = commands.replace(name, ours)
        subprocess.run(["bash", "-euc", commands], cwd=cls.checkout, check=True,
                       stdout=subprocess.DEVNULL)
        cls.build = cls.checkout / BUILD_DIR
        cls.program = cls.build / "stickscope.gpe"

    def run_under_qemu(self, program, env=None):
        return subprocess.run(["qemu-arm", str(program)], cwd=self.checkout,
                              env=dict(os.environ, SDL_VIDEODRIVER="dummy", **(env or {})),
                              capture_output=True, text=True, timeout=TIMEOUT_SECONDS)

    def assert_reports_no_joystick(self, result):
        self.assertRegex(result.stderr, r"\Astickscope: cannot open joystick 0: .+\n\Z")

    def test_links_a_static_arm_program(self):
        description = file_type(self.program)
        self.assertIn("ARM", description)
        self.assertIn("statically linked", description)

    def test_program_and_from_source_archives_are_armv4t(self):
        checked = {}
        for path in sorted(self.build.rglob("*.o")):
            (checked[str(path.relative_to(self.build))],) = cpu_arches(path).values()
        self.assertTrue(checked, "no objects of the program found")
        for archive in FROM_SOURCE:
            members = cpu_arches(SDK_DIR / "lib" / archive)
            self.assertTrue(members, archive)
            checked.update({"%s(%s)" % (archive, name): arch for name, arch in members.items()})
        self.assertEqual({name: arch for name, arch in checked.items() if arch != "v4T"}, {})
        print("\nARMv4T: %d objects of the program, and of %s"
              % (len(checked), ", ".join(FROM_SOURCE)))
        print("Debian's armel builds, not checked:")
        from_source = set((SDK_DIR / "lib" / archive).resolve() for archive in FROM_SOURCE)
        for archive in sorted(path.name for path in (SDK_DIR / "lib").glob("lib*.a")
                              if path.resolve() not in from_source):
            arches = list(cpu_arches(SDK_DIR / "lib" / archive).values())
            print("  %s: %s" % (archive, ", ".join("%d %s" % (arches.count(arch), arch)
                                                  for arch in sorted(set(arches), key=str))))

    def test_without_joystick_reports_and_exits_with_status_1(self):
        """With a sessions folder beside it, as on an SD card that records
        sessions: a start-up that fails leaves no file there."""
        sessions = self.checkout / "sessions"
        sessions.mkdir()
        self.addCleanup(shutil.rmtree, sessions)
        result = self.run_under_qemu(self.program)
        self.assertEqual(result.returncode, 1)
        self.assert_reports_no_joystick(result)
        self.assertEqual(list(sessions.iterdir()), [])

    def test_handoff_build_starts_the_menu(self):
        subprocess.run(["cmake", "--build", BUILD_DIR, "--target", "stickscope_console_handoff"],
                       cwd=self.checkout, check=True, stdout=subprocess.DEVNULL)
        menu = harness.MenuStub(self.build / "menu" / "menu-stub")
        self.addCleanup(menu.remove_record)
        variant = self.build / "stickscope_console_handoff"
        self.assertIn("statically linked", file_type(variant))
        result = self.run_under_qemu(variant, env=menu.env)
        self.assertEqual(result.returncode, 0)
        self.assert_reports_no_joystick(result)
        self.assertEqual(menu.started(), menu.expected())


class BuildFolderForOneTarget(unittest.TestCase):
    """A folder configured for one target refuses another at once, with one
    line that says to use a new folder, and stays as it was."""

    DESKTOP = "cmake -S . -B {folder}"
    CONSOLE_HERE = "cmake -S . -B {folder} -DSTICKSCOPE_CONSOLE=ON"
    # As make test-arm configures build-arm; the folder's cache still holds
    # the console option.
    ARMEL = ("cmake -S . -B {folder} -DCMAKE_TOOLCHAIN_FILE=cmake/armel-desktop-toolchain.cmake"
             " -DSTICKSCOPE_ARMEL_SYSROOT=build-arm/sysroot")
    CASES = [
        # (first, then, what the folder was configured for, what was asked)
        (DESKTOP, "README", "the desktop program for this machine",
         "the console program with cmake/arm-linux-toolchain.cmake"),
        (CONSOLE_HERE, "README", "the console program for this machine",
         "the console program with cmake/arm-linux-toolchain.cmake"),
        ("README", ARMEL, "the console program with cmake/arm-linux-toolchain.cmake",
         "the console program with cmake/armel-desktop-toolchain.cmake"),
    ]

    @staticmethod
    def command(template, folder):
        return readme_configure(folder) if template == "README" else template.format(folder=folder)

    def configure(self, template, folder):
        return subprocess.run(["bash", "-euc", self.command(template, folder)], cwd=SOURCE_DIR,
                              capture_output=True, text=True, timeout=TIMEOUT_SECONDS)

    def test_another_target_stops_the_configure(self):
        for first, then, was, asked in self.CASES:
            with self.subTest(was=was, asked=asked):
                folder = tempfile.mkdtemp(prefix="stickscope-folder-")
                self.addCleanup(shutil.rmtree, folder)
                self.assertEqual(self.configure(first, folder).returncode, 0)
                before = cache_entries(folder)
                result = self.configure(then, folder)
                self.assertNotEqual(result.returncode, 0)
                ours = [line.strip() for line in result.stderr.splitlines()
                        if "stickscope:" in line]
                self.assertEqual(ours, ["stickscope: %s was configured for %s, not for %s: "
                                        "configure into a new folder" % (folder, was, asked)])
                self.assertNotIn("compiler identification", result.stdout)
                self.assertEqual(cache_entries(folder), before)
                self.assertEqual(self.configure(first, folder).returncode, 0)


if __name__ == "__main__":
    unittest.main()
