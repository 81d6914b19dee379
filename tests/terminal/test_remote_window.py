"""Remote archives on a terminal (tmux), served by the lying server of the
HTTP tests: the window titled by the URL's last path part, without the
user and password the URL holds; a slow read's progress line on standard
error while no window is open, erased when the read is done; and a key that
closes the window while a request runs, which ends it at once."""
import os
import re
import sys
import time
import unittest

from tmuxcheck import (PROMPT, Pane, expected_rows, list_rows, make_archive, numbered_entries,
                       require_tmux, scratch_dir, start_window)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from python_servers import PASSWORD, USER, LyingServer  # noqa: E402

ENTRIES = numbered_entries(50)
# What only the progress line shows: a rate.
RATE = re.compile(r"received, \d+ requests?, [0-9.]+ (B|kB|MB)/s")


def setUpModule():
    require_tmux()
    global DIRECTORY, SERVER
    DIRECTORY = scratch_dir()
    make_archive(DIRECTORY, "fifty.zip", ENTRIES)
    SERVER = LyingServer(DIRECTORY).__enter__()


def tearDownModule():
    SERVER.__exit__(None, None, None)


class RemoteWindow(unittest.TestCase):
    def setUp(self):
        self.pane = Pane(DIRECTORY)
        self.addCleanup(self.pane.close)

    def screen(self):
        return "\n".join(self.pane.text())

    def test_the_window_is_titled_by_the_urls_last_part_without_credentials(self):
        url = f"http://{USER}:{PASSWORD}@127.0.0.1:{SERVER.port}/auth/fifty.zip"
        # From a file, so that the command line on the screen does not show it.
        with open(os.path.join(DIRECTORY, "url.txt"), "w") as named:
            named.write(url)
        start_window(self.pane, '"$(cat url.txt)"')
        self.pane.wait_until(lambda: list_rows(self.pane) == expected_rows(ENTRIES, 1),
                             "the list")
        self.assertTrue(self.pane.text()[0].startswith("╔══[fifty.zip]═"), self.pane.text()[0])
        self.assertNotIn(PASSWORD, self.screen())
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)
        shown = f"zipshow: http://127.0.0.1:{SERVER.port}/auth/fifty.zip: listed from its " \
                "central directory: 1 request, "
        self.pane.wait_until(lambda: shown in "".join(self.pane.text()), "the note")
        self.assertNotIn(PASSWORD, self.screen())
        self.assertNotIn(USER, self.screen())

    def test_a_slow_read_shows_a_line_on_standard_error_that_goes_when_done(self):
        self.pane.close()
        self.pane = Pane(DIRECTORY, 120, 25)
        self.addCleanup(self.pane.close)
        url = f"http://127.0.0.1:{SERVER.port}/pace/400/fifty.zip"
        self.pane.run(f""""$ZIPSHOW" -l '{url}' > listed.txt; echo EXIT=$?""")
        self.pane.wait_until(lambda: RATE.search(self.screen()) is not None, "the progress line")
        row = next(row for row in self.pane.text() if RATE.search(row))
        self.assertTrue(row.startswith(f"zipshow: {url}: "), row)
        self.assertEqual(self.pane.exit_status(), 0)
        self.assertIsNone(RATE.search(self.screen()), self.screen())
        self.assertIn(f"zipshow: {url}: listed from its central directory: 1 request, ",
                      self.screen())
        with open(os.path.join(DIRECTORY, "listed.txt"), "rb") as listed:
            self.assertEqual(len(listed.read().splitlines()), len(ENTRIES))

    def test_a_key_that_closes_the_window_ends_a_request_at_once(self):
        url = f"http://127.0.0.1:{SERVER.port}/pace/3000/fifty.zip"
        started = time.monotonic()
        start_window(self.pane, f"'{url}'")
        self.pane.keys("q")
        self.assertEqual(self.pane.exit_status(), 0)
        self.assertLess(time.monotonic() - started, 4)
        self.assertTrue(self.pane.text()[-1].startswith(PROMPT) or PROMPT in self.screen())
        self.assertNotIn("stopped", self.screen())


if __name__ == "__main__":
    unittest.main()
