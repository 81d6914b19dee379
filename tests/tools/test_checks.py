"""The source checks of make test, run on small trees made here: each fault
they are there to catch fails them, with the file and line, and the shapes
the program's sources have (parts of a split service, literals holding
braces, tables, generated files) pass."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOLS = pathlib.Path(__file__).resolve().parents[2] / "tools"
SCRATCH = tempfile.TemporaryDirectory(prefix="checks-")


def make_tree(files):
    root = pathlib.Path(tempfile.mkdtemp(dir=SCRATCH.name))
    for floor in ("app", "screen", "zip", "runtime", "platform"):
        (root / floor).mkdir()
    for name, text in files.items():
        (root / name).write_text(text)
    return root


def check(tool, files, *options):
    result = subprocess.run([sys.executable, str(TOOLS / tool), *options, str(make_tree(files))],
                            capture_output=True, text=True, timeout=60)
    return result.returncode, result.stderr


def function(name, lines, head="void"):
    """A function of `lines` lines in all, head and closing brace included."""
    body = "".join(f"    step({k});\n" for k in range(lines - 3))
    return f"{head} {name}()\n{{\n{body}}}\n"


class Layers(unittest.TestCase):
    def test_includes_down_and_sideways_pass(self):
        status, errors = check("check-layers", {
            "app/flow.cpp": '#include "app/flow.h"\n#include "screen/view.h"\n'
                            '#include "platform/os.h"\n#include <vector>\n',
            "app/flow.h": '#include "runtime/text.h"\n',
            "screen/view.h": '#include "runtime/text.h"\n',
            # A commented include is none.
            "runtime/text.h": '// #include "app/flow.h"\n#pragma once\n',
            "platform/os.h": "#pragma once\n",
        })
        self.assertEqual((status, errors), (0, ""))

    def test_an_include_up_names_its_file_and_line(self):
        cases = [("runtime/text.cpp", "screen/view.h"), ("platform/os.cpp", "app/flow.h"),
                 ("screen/view.cpp", "app/flow.h"), ("platform/os.h", "runtime/text.h")]
        for source, target in cases:
            with self.subTest(source=source, target=target):
                status, errors = check("check-layers", {
                    source: f'#include "platform/keys.h"\n\n  #  include "{target}"\n',
                    "platform/keys.h": "#pragma once\n",
                })
                self.assertEqual(status, 1)
                self.assertIn(f'{source}:3: includes "{target}"', errors)

    def test_the_format_floor_stands_between_runtime_and_screen(self):
        status, errors = check("check-layers", {
            "screen/view.cpp": '#include "zip/decode.h"\n',
            "zip/decode.h": '#include "runtime/little_endian.h"\n#include "platform/status.h"\n',
            "runtime/little_endian.h": "#pragma once\n",
            "platform/status.h": "#pragma once\n",
        })
        self.assertEqual((status, errors), (0, ""))
        for source, target in [("zip/decode.cpp", "screen/view.h"), ("runtime/text.cpp", "zip/decode.h")]:
            with self.subTest(source=source, target=target):
                status, errors = check("check-layers", {source: f'#include "{target}"\n'})
                self.assertEqual(status, 1)
                self.assertIn(f'{source}:1: includes "{target}"', errors)

    def test_an_include_outside_the_floors_fails(self):
        status, errors = check("check-layers", {"app/a.cpp": '#include "tests/support/x.h"\n'})
        self.assertEqual(status, 1)
        self.assertIn('app/a.cpp:1: includes "tests/support/x.h"', errors)

    def test_a_circle_of_services_fails_with_every_include_on_it(self):
        status, errors = check("check-layers", {
            "runtime/memory.h": "#pragma once\n",
            "runtime/memory.cpp": '#include "runtime/memory.h"\n#include "runtime/start.h"\n',
            "runtime/start.h": "#pragma once\n",
            "runtime/start.cpp": '#include "runtime/start.h"\n\n#include "runtime/memory.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("include circle", errors)
        self.assertIn('runtime/memory.cpp:2: includes "runtime/start.h"', errors)
        self.assertIn('runtime/start.cpp:3: includes "runtime/memory.h"', errors)

    def test_a_circle_of_headers_fails(self):
        status, errors = check("check-layers", {
            "screen/a.h": '#include "screen/b.h"\n',
            "screen/b.h": '#include "screen/c.h"\n',
            "screen/c.h": '#include "screen/a.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("include circle", errors)

    def test_parts_of_a_split_service_are_one_service(self):
        # terminal_state.h and the terminal_*.cpp parts belong to terminal.h.
        status, errors = check("check-layers", {
            "platform/terminal.h": '#include "platform/keys.h"\n',
            "platform/keys.h": "#pragma once\n",
            "platform/terminal_state.h": '#include "platform/terminal.h"\n',
            "platform/terminal.cpp": '#include "platform/terminal_state.h"\n',
            "platform/terminal_keys.cpp": '#include "platform/terminal_state.h"\n',
        })
        self.assertEqual((status, errors), (0, ""))


class Sizes(unittest.TestCase):
    def test_file_lines(self):
        cases = [(599, 0), (600, 1)]
        for lines, status in cases:
            with self.subTest(lines=lines):
                got, errors = check("check-sizes", {"runtime/long.h": "int x;\n" * lines})
                self.assertEqual(got, status, errors)
                if status:
                    self.assertIn("runtime/long.h: 600 lines", errors)

    def test_the_format_floor_is_counted(self):
        status, errors = check("check-sizes", {"zip/long.cpp": "int x;\n" * 600})
        self.assertEqual(status, 1)
        self.assertIn("zip/long.cpp: 600 lines", errors)

    def test_a_generated_file_is_not_counted(self):
        text = "// Made by hand from a chart.\n// Generated by tools/make.py; do not edit.\n"
        status, errors = check("check-sizes", {"app/table.h": text + "int x;\n" * 900})
        self.assertEqual((status, errors), (0, ""))

    def test_function_lines_from_head_to_closing_brace(self):
        cases = [(80, 0), (81, 1)]
        for lines, status in cases:
            with self.subTest(lines=lines):
                # The head takes two lines of the count.
                text = "int\n" + function("long_one", lines - 1, head="")
                got, errors = check("check-sizes", {"screen/a.cpp": text})
                self.assertEqual(got, status, errors)
                if status:
                    self.assertIn("screen/a.cpp:1: long_one has 81 lines", errors)

    def test_braces_in_literals_and_comments_are_not_counted(self):
        # Unmatched braces in literals and comments would end the first
        # function early or late, and hide the long one after it.
        tricky = ("static int tricky(int x) noexcept\n{\n"
                  "    const char* open = \"{{ \\\" {\";\n"
                  "    char close = '}';\n"
                  "    char quote = '\\'';\n"
                  "    int big = 1'000'000; // }\n"
                  "    /* } { */\n"
                  "    auto f = [&](int y) { return y + big; };\n"
                  "    return f(x) + open[0] + close + quote;\n}\n")
        text = ("#define OPEN {\n" + tricky + "namespace\n{\nstruct Point {\n"
                "    int x;\n    int sum() const\n    {\n        return x;\n    }\n};\n"
                "constexpr int table[] = {\n" + "    1,\n" * 100 + "};\n}\n"
                + function("too_long", 90))
        status, errors = check("check-sizes", {"app/a.cpp": text})
        self.assertEqual(status, 1)
        self.assertEqual(errors.count("has "), 1, errors)
        start = text.splitlines().index("void too_long()") + 1
        self.assertIn(f"app/a.cpp:{start}: too_long has 90 lines", errors)

    def test_being_split_lets_through_until_within_limits(self):
        files = {"app/walk.cpp": function("walk", 100), "app/small.cpp": function("small", 5)}
        status, errors = check("check-sizes", files, "--being-split", "app/walk.cpp:walk")
        self.assertEqual((status, errors), (0, ""))
        status, errors = check("check-sizes", files, "--being-split", "app/small.cpp")
        self.assertEqual(status, 1)
        self.assertIn("app/small.cpp is within its limits now", errors)
        self.assertIn("app/walk.cpp:1: walk has 100 lines", errors)


if __name__ == "__main__":
    unittest.main()
