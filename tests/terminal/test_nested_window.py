"""Nested archives in the windows (tmux): with -R the entries of the jars
inside two wars join the list; in the long window each row shows the whole
path and the title follows the highlighted row's outermost archive, in the
short window each nested row shows its own name one blank further in."""
import io
import os
import re
import unittest
import zipfile

from tmuxcheck import Pane, long_line, long_window_open, require_tmux, scratch_dir, start_window

WHEN = (2012, 3, 4, 5, 6, 0)


def jar(names):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in names:
            archive.writestr(zipfile.ZipInfo(name, WHEN), name.encode() * 3)
    return out.getvalue()


# (war, [(path, size, depth)]) in the order -R lists them.
WARS = []


def make_war(directory, name, jars):
    entries = []
    with zipfile.ZipFile(os.path.join(directory, name), "w", zipfile.ZIP_DEFLATED) as war:
        for jar_name, names in jars:
            data = jar(names)
            war.writestr(zipfile.ZipInfo(jar_name, WHEN), data)
            entries.append((jar_name, len(data), 0))
            entries += [(f"{jar_name}!/{inner}", len(inner) * 3, 1) for inner in names]
    WARS.append((name, entries))


def setUpModule():
    require_tmux()
    global DIRECTORY
    DIRECTORY = scratch_dir()
    os.mkdir(os.path.join(DIRECTORY, "wars"))
    make_war(DIRECTORY, "wars/a.war", [("WEB-INF/lib/one.jar", ["org/a/One.class", "x.txt"]),
                                       ("WEB-INF/lib/two.jar", ["org/a/Two.class"])])
    make_war(DIRECTORY, "wars/b.war", [("lib/three.jar", [f"t/C{n}.class" for n in range(4)])])


def rows():
    return [(war, path, size, depth) for war, entries in WARS for path, size, depth in entries]


class NestedWindows(unittest.TestCase):
    def test_long_window_whole_paths_and_outermost_titles(self):
        pane = Pane(DIRECTORY, 100, 30)
        self.addCleanup(pane.close)
        pane.run('"$ZIPSHOW" -R -l "wars/*.war"; echo EXIT=$?')
        pane.wait_until(lambda: long_window_open(pane, 100, 30), "the long window")
        listed = rows()
        expected = [long_line(path, size, WHEN) for _, path, size, _ in listed]
        pane.wait_until(lambda: [row[1:99].rstrip() for row in pane.text()[2:2 + len(listed)]]
                        == expected, "every whole path on its row")
        # Down to each row in turn: the title names the war it lies in.
        for item, (war, path, _, _) in enumerate(listed):
            with self.subTest(path=path):
                if item:
                    pane.keys("Down")
                pane.wait_until(lambda: re.match(rf"╔══\[{re.escape(war)}\]═", pane.text()[0]),
                                f"the title of {war} at {path}")
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)

    def test_short_window_indents_nested_names(self):
        pane = Pane(DIRECTORY, 80, 25)
        self.addCleanup(pane.close)
        start_window(pane, '-R "wars/a.war"')
        listed = [entry for entry in rows() if entry[0] == "wars/a.war"]
        expected = [(" " * depth + path.rsplit("!/", 1)[-1])[:14].ljust(14) + f"{size:>9}" +
                    " 03/04/12 05:06" for _, path, size, depth in listed]
        pane.wait_until(lambda: [row[1:39] for row in pane.text()[2:2 + len(listed)]] == expected,
                        "the short lines, nested names indented")
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
