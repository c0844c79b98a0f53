"""Self-test of scripts/check-layers: a small tree shaped like Corvane's, written into a temporary folder,
with one change per case; the script must pass the clean tree and name the offending file and line of each
violating one."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check-layers"


def include(*headers: str) -> str:
    return "".join(f'#include "{h}"\n' for h in headers)


# The layers of the real tree: base <- json, url <- core <- desktop; credentials on base alone.
CLEAN = {
    "src/corvane_base/CMakeLists.txt": "corvane_library(corvane_base SOURCES text.cpp DEPS fmt::fmt)\n",
    "src/corvane_base/text.hpp": "#pragma once\n#include <string>\n",
    "src/corvane_json/CMakeLists.txt": (
        "corvane_library(corvane_json\n  SOURCES value.cpp\n  DEPS corvane_base fmt::fmt)\n"
        "# corvane_core is not a dependency: this comment must not make it one\n"
        "corvane_tests(corvane_json_tests SOURCES value_test.cpp DEPS corvane_json)\n"),
    "src/corvane_json/value.hpp": include("corvane_base/text.hpp"),
    "src/corvane_json/test_zoo.hpp": include("corvane_json/value.hpp"),
    "src/corvane_json/value_test.cpp": include("corvane_json/test_zoo.hpp", "corvane_json/value.hpp"),
    "src/corvane_json/fuzz/value_fuzz.cpp": include("corvane_json/test_zoo.hpp"),
    "src/corvane_url/CMakeLists.txt": "corvane_library(corvane_url SOURCES url.cpp DEPS corvane_base)\n",
    "src/corvane_url/url.hpp": include("corvane_base/text.hpp"),
    "src/corvane_core/CMakeLists.txt": (
        "corvane_library(corvane_core SOURCES ids.cpp DEPS corvane_base corvane_json corvane_url)\n"
        "corvane_records(corvane_core SCHEMAS step.records)\n"),
    "src/corvane_core/ids.hpp": include("corvane_json/value.hpp", "corvane_url/url.hpp"),
    "src/corvane_core/step.records": (
        "// A schema: its generated header includes the record runtime and the extern's header.\n"
        "module corvane_core;\n"
        'extern Url from "corvane_url/url.hpp" describe string;\n'),
    "src/corvane_core/step.hpp": include("corvane_core/step.records.hpp"),
    "src/corvane_credentials/CMakeLists.txt": (
        "corvane_library(corvane_credentials SOURCES keychain.cpp DEPS corvane_base)\n"
        "target_link_libraries(corvane_credentials PRIVATE PkgConfig::LIBSECRET)\n"
        "add_executable(corvane_credentials_tests keychain_test.cpp)\n"
        "target_link_libraries(corvane_credentials_tests PRIVATE corvane_credentials corvane_json)\n"),
    "src/corvane_credentials/keychain.hpp": "#pragma once\n" + include("corvane_base/text.hpp"),
    "src/corvane_credentials/keychain_test.cpp": include("corvane_credentials/keychain.hpp",
                                                         "corvane_json/value.hpp"),
    "src/corvane_desktop/CMakeLists.txt": (
        "add_executable(corvane main.cpp)\ntarget_link_libraries(corvane PRIVATE corvane_core)\n"),
    "src/corvane_desktop/main.cpp": include("corvane_core/ids.hpp", "corvane_json/value.hpp"),
}

NOT_BELOW = "a library it does not stand on"

# (name, files changed or added, the expected problem lines: each a "file:line: " prefix and a phrase).
CASES = [
    ("clean tree", {}, []),
    ("lower library includes a higher one",
     {"src/corvane_base/text.hpp": "#pragma once\n" + include("corvane_json/value.hpp")},
     [("src/corvane_base/text.hpp:2: ", NOT_BELOW)]),
    ("sibling libraries do not see each other",
     {"src/corvane_json/value.hpp": "#pragma once\n\n#include <corvane_url/url.hpp>\n"},
     [("src/corvane_json/value.hpp:3: ", "corvane_json includes corvane_url/url.hpp")]),
    ("credentials stands on base alone",
     {"src/corvane_credentials/keychain.hpp": include("corvane_core/ids.hpp")},
     [("src/corvane_credentials/keychain.hpp:1: ", NOT_BELOW)]),
    ("what a test links is not the library's",
     {"src/corvane_credentials/keychain.cpp": include("corvane_json/value.hpp")},
     [("src/corvane_credentials/keychain.cpp:1: ", NOT_BELOW)]),
    ("a test uses another library's test support",
     {"src/corvane_core/ids_test.cpp": include("corvane_json/test_zoo.hpp")},
     [("src/corvane_core/ids_test.cpp:1: ", "test support of another library")]),
    ("library code uses test support",
     {"src/corvane_json/value.cpp": include("corvane_json/value.hpp", "corvane_json/test_zoo.hpp")},
     [("src/corvane_json/value.cpp:2: ", "includes the test-support header corvane_json/test_zoo.hpp")]),
    ("an include of no library",
     {"src/corvane_core/ids.cpp": include("corvane_nowhere/x.hpp")},
     [("src/corvane_core/ids.cpp:1: ", "there is no library src/corvane_nowhere/")]),
    ("a schema's generated includes count",
     {"src/corvane_url/host.records": ("module corvane_url;\n"
                                       'extern Id from "corvane_core/ids.hpp" describe string;\n'
                                       '// extern Old from "corvane_core/ids.hpp": a comment, no include\n')},
     [("src/corvane_url/host.records:1: ", "corvane_url includes corvane_json/record.hpp"),
      ("src/corvane_url/host.records:2: ", "corvane_url includes corvane_core/ids.hpp")]),
    ("a folder library's test dependencies are its tests' alone",
     {"src/corvane_app/CMakeLists.txt": ("corvane_folder_library(corvane_app\n  DEPS corvane_core\n"
                                         "  TEST_DEPS corvane_credentials\n  OWNS_THREADS)\n"),
      "src/corvane_app/shell.cpp": include("corvane_core/ids.hpp", "corvane_credentials/keychain.hpp"),
      "src/corvane_app/shell_test.cpp": include("corvane_credentials/keychain.hpp", "corvane_json/value.hpp")},
     [("src/corvane_app/shell.cpp:2: ", NOT_BELOW)]),
    ("a cycle in the declared dependencies",
     {"src/corvane_base/CMakeLists.txt": "corvane_library(corvane_base DEPS corvane_core)\n"},
     [(f"src/{library}/CMakeLists.txt: ", "(a cycle)")
      for library in ("corvane_base", "corvane_core", "corvane_json", "corvane_url")]),
]


def run_on(files: dict[str, str]) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as root:
        for name, text in {**CLEAN, **files}.items():
            path = Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return subprocess.run([sys.executable, "-B", str(SCRIPT), "--root", root], capture_output=True,
                              text=True, check=False)


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name):
                result = run_on(files)
                output = result.stdout + result.stderr
                lines = result.stdout.splitlines()
                if not expected:
                    self.assertEqual(result.returncode, 0, output)
                    self.assertEqual(lines, ["check: layering ok (16 includes in 12 files, 6 libraries)"])
                    continue
                self.assertEqual(result.returncode, 1, output)
                problems = [line for line in lines if not line.startswith("check: ")]
                self.assertEqual(len(problems), len(expected), output)
                for (prefix, phrase), line in zip(expected, problems):
                    self.assertTrue(line.startswith(prefix), f"{line!r} does not start with {prefix!r}")
                    self.assertIn(phrase, line)
                self.assertTrue(lines[-1].startswith("check: layering FAILED"), output)


if __name__ == "__main__":
    unittest.main()
