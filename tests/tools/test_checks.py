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


FLOORS = ("# top first\ncli\nscreen\nzip names\nruntime\nplatform\n"
          "zip: names platform\n")


def make_tree(files):
    root = pathlib.Path(tempfile.mkdtemp(dir=SCRATCH.name))
    for floor in ("cli", "screen", "zip", "names", "runtime", "platform", "tools"):
        (root / floor).mkdir()
    (root / "tools" / "floors").write_text(FLOORS)
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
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


HEADER = "#pragma once\n"


class Layers(unittest.TestCase):
    def test_includes_down_and_sideways_pass(self):
        status, errors = check("check-layers", {
            "cli/flow.cpp": '#include "cli/flow.h"\n#include "screen/view.h"\n'
                            '#include "platform/os.h"\n#include <vector>\n',
            "cli/flow.h": '#include "runtime/text.h"\n',
            "screen/view.h": '#include "runtime/text.h"\n',
            # A commented include is none.
            "runtime/text.h": '// #include "cli/flow.h"\n#pragma once\n',
            "platform/os.h": HEADER,
            # Folders that share a floor include each other.
            "zip/walk.h": '#include "names/names.h"\n',
            "names/names.h": HEADER,
            "names/glob.h": '#include "zip/walk.h"\n',
            # The program entry alone has no header of its own.
            "cli/main.cpp": '#include "cli/flow.h"\n',
        })
        self.assertEqual((status, errors), (0, ""))

    def test_an_include_up_names_its_file_and_line(self):
        cases = [("runtime/text.cpp", "screen/view.h"), ("platform/os.cpp", "cli/flow.h"),
                 ("screen/view.cpp", "cli/flow.h"), ("platform/os.h", "runtime/text.h"),
                 ("names/names.h", "screen/view.h")]
        for source, target in cases:
            with self.subTest(source=source, target=target):
                files = {source: f'#include "platform/keys.h"\n\n  #  include "{target}"\n',
                         "platform/keys.h": HEADER, target: HEADER}
                if source.endswith(".cpp"):
                    files[source.replace(".cpp", ".h")] = HEADER
                status, errors = check("check-layers", files)
                self.assertEqual(status, 1)
                self.assertIn(f'{source}:3: includes "{target}"', errors)
                self.assertIn("is above", errors)

    def test_a_narrowed_folder_includes_only_what_it_names(self):
        status, errors = check("check-layers", {
            "zip/walk.h": '#include "platform/os.h"\n#include "runtime/text.h"\n',
            "platform/os.h": HEADER, "runtime/text.h": HEADER,
        })
        self.assertEqual(status, 1)
        self.assertIn('zip/walk.h:2: includes "runtime/text.h": zip/ includes only', errors)

    def test_an_include_outside_the_floors_fails(self):
        status, errors = check("check-layers", {"cli/a.h": '#include "tests/support/x.h"\n'})
        self.assertEqual(status, 1)
        self.assertIn('cli/a.h:1: includes "tests/support/x.h"', errors)

    def test_a_file_outside_the_declared_folders_fails(self):
        status, errors = check("check-layers", {"app/a.h": HEADER})
        self.assertEqual(status, 1)
        self.assertIn("app/a.h: stands in no declared folder", errors)

    def test_a_source_without_a_header_of_its_own_fails(self):
        status, errors = check("check-layers", {
            "platform/terminal.h": HEADER,
            "platform/terminal_keys.cpp": '#include "platform/terminal.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("platform/terminal_keys.cpp: no header of its own", errors)

    def test_a_circle_of_two_files_fails_with_every_include_on_it(self):
        status, errors = check("check-layers", {
            "runtime/memory.h": HEADER,
            "runtime/memory.cpp": '#include "runtime/memory.h"\n#include "runtime/start.h"\n',
            "runtime/start.h": HEADER,
            "runtime/start.cpp": '#include "runtime/start.h"\n\n#include "runtime/memory.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("include circle", errors)
        self.assertIn('runtime/memory.cpp:2: includes "runtime/start.h"', errors)
        self.assertIn('runtime/start.cpp:3: includes "runtime/memory.h"', errors)

    def test_parts_of_a_split_service_that_call_back_close_a_circle(self):
        # No name makes x_* a part of x: each part is a service of its own.
        status, errors = check("check-layers", {
            "platform/terminal.h": HEADER,
            "platform/terminal.cpp": '#include "platform/terminal.h"\n'
                                     '#include "platform/terminal_keys.h"\n',
            "platform/terminal_keys.h": HEADER,
            "platform/terminal_keys.cpp": '#include "platform/terminal_keys.h"\n'
                                          '#include "platform/terminal.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("include circle: platform/terminal -> platform/terminal_keys", errors)

    def test_a_circle_of_headers_fails(self):
        status, errors = check("check-layers", {
            "screen/a.h": '#include "screen/b.h"\n',
            "screen/b.h": '#include "screen/c.h"\n',
            "screen/c.h": '#include "screen/a.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("include circle", errors)

    def test_being_untangled_lets_through_until_it_points_down(self):
        files = {"zip/walk.h": '#include "cli/flow.h"\n', "cli/flow.h": HEADER,
                 "zip/reader.h": HEADER}
        status, errors = check("check-layers", files, "--being-untangled", "zip/walk.h")
        self.assertEqual((status, errors), (0, ""))
        status, errors = check("check-layers", files, "--being-untangled", "zip/reader.h")
        self.assertEqual(status, 1)
        self.assertIn("--being-untangled zip/reader.h: it includes nothing above it now", errors)
        self.assertIn('zip/walk.h:1: includes "cli/flow.h"', errors)


class Sizes(unittest.TestCase):
    def test_file_lines(self):
        cases = [(599, 0), (600, 1)]
        for lines, status in cases:
            with self.subTest(lines=lines):
                got, errors = check("check-sizes", {"runtime/long.h": "int x;\n" * lines})
                self.assertEqual(got, status, errors)
                if status:
                    self.assertIn("runtime/long.h: 600 lines", errors)

    def test_a_generated_file_is_not_counted(self):
        text = "// Made by hand from a chart.\n// Generated by tools/make.py; do not edit.\n"
        status, errors = check("check-sizes", {"cli/table.h": text + "int x;\n" * 900})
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
        status, errors = check("check-sizes", {"cli/a.cpp": text})
        self.assertEqual(status, 1)
        self.assertEqual(errors.count("has "), 1, errors)
        start = text.splitlines().index("void too_long()") + 1
        self.assertIn(f"cli/a.cpp:{start}: too_long has 90 lines", errors)

    def test_being_split_lets_through_until_within_limits(self):
        files = {"zip/walk.cpp": function("walk", 100), "zip/small.cpp": function("small", 5)}
        status, errors = check("check-sizes", files, "--being-split", "zip/walk.cpp:walk")
        self.assertEqual((status, errors), (0, ""))
        status, errors = check("check-sizes", files, "--being-split", "zip/small.cpp")
        self.assertEqual(status, 1)
        self.assertIn("zip/small.cpp is within its limits now", errors)
        self.assertIn("zip/walk.cpp:1: walk has 100 lines", errors)


if __name__ == "__main__":
    unittest.main()
