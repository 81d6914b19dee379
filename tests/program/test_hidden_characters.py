"""One rule for what is shown as "?", in every form: the invisible and
default-ignorable characters and the noncharacters that JSON once wrote as
they are, each in entry names, archive paths, the check's findings, the
paths of nested entries (-R) and the messages. The short, long and verbose
lines must be what the name oracle of zipcheck.py makes of the names put in;
JSON must read back as those names, with none of the characters written raw;
no form may let one of them through."""
import json
import os
import unittest

import formcheck
from central_fixtures import Entry, build
from zipcheck import (entry_line, long_line, message, output_lines, run, scratch_dir, shown_name,
                      zip_bytes)

WHEN = (2021, 3, 4, 5, 6, 8)

# What the JSON form used to write raw, and what every form did: the soft
# hyphen to the tags, then the noncharacters of planes 0, 1 and 16.
HIDDEN = ["\u00ad", "\u034f", "\u0600", "\u0605", "\u06dd", "\u070f", "\u0890", "\u0891",
          "\u08e2", "\u115f", "\u1160", "\u17b4", "\u17b5", "\u180b", "\u180f", "\u2065",
          "\u206a", "\u206f", "\u3164", "\ufe00", "\ufe0d", "\uffa0", "\ufff9", "\ufffb",
          "\U000110bd", "\U000110cd", "\U00013430", "\U00013438", "\U0001bca0", "\U0001bca3",
          "\U0001d173", "\U0001d17a", "\U000e0001", "\U000e0041", "\U000e0fff",
          "\ufdd0", "\ufdef", "\ufffe", "\uffff", "\U0001fffe", "\U0010ffff"]


def raw_hidden(data):
    """The characters of HIDDEN whose UTF-8 is in `data`."""
    return [f"U+{ord(char):04X}" for char in HIDDEN if char.encode() in data]


def write(directory, name, data):
    path = os.path.join(directory, name)
    with open(path, "wb") as file:
        file.write(data)
    return path


class EveryForm(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def run_form(self, args, status=0):
        result = run(args, cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (status, b""), args)
        self.assertEqual(raw_hidden(result.stdout), [], args)
        return result

    def test_names_in_the_listing_forms(self):
        names = [f"{k:02}{char}.txt" for k, char in enumerate(HIDDEN)] + ["".join(HIDDEN)]
        write(self.dir, "names.zip", zip_bytes([(name, b"ab") for name in names], WHEN))
        # The oracle makes each of them a "?".
        self.assertEqual(shown_name(names[0])[0], b"00?.txt")
        cases = [(["-s"], [entry_line(name, 2, WHEN) for name in names]),
                 (["-l"], [long_line(name, 2, WHEN) for name in names])]
        for args, expected in cases:
            with self.subTest(args=args):
                result = self.run_form([*args, "names.zip"])
                self.assertEqual(output_lines(result), expected)
        facts = formcheck.facts_of(os.path.join(self.dir, "names.zip"))
        result = self.run_form(["-v", "names.zip"])
        self.assertEqual(output_lines(result),
                         [formcheck.verbose_line(fact) for fact in facts] +
                         [formcheck.totals_line(facts)])
        result = self.run_form(["--json", "names.zip"])
        objects = [json.loads(line) for line in output_lines(result)]
        self.assertEqual([value.get("name") for value in objects], names + [None])

    def test_archive_paths_in_every_form_and_in_messages(self):
        char = "\u206a\U000e0041\ufdd0"
        path = write(self.dir, f"arch{char}.zip", zip_bytes([("a.txt", b"x")], WHEN))
        write(self.dir, f"bad{char}.zip", b"no archive here\n" * 4)
        result = run(["-l", os.path.basename(path)], cwd=self.dir)
        self.assertEqual(output_lines(result), [long_line("a.txt", 1, WHEN)])
        result = run(["-l", os.path.basename(path), f"bad{char}.zip"], cwd=self.dir)
        self.assertEqual(output_lines(result)[0], b"arch???.zip:")
        self.assertEqual(result.stderr, message(f"bad{char}.zip", "invalid signature!") +
                         message(f"bad{char}.zip", "-r searches past it"))
        self.assertIn(b"zipshow: bad???.zip: ", result.stderr)
        self.assertEqual(raw_hidden(result.stdout + result.stderr), [])
        result = self.run_form(["--json", os.path.basename(path)])
        self.assertEqual([json.loads(line)["archive"] for line in output_lines(result)],
                         [os.path.basename(path)] * 2)

    def test_findings_of_the_check(self):
        char = "\u180f\U0001bca0\uffff"
        entries = [Entry(f"a{char}.txt", b"alpha", when=WHEN), Entry("b.txt", b"beta", when=WHEN)]
        entries[0].central = entries[0].central.copy(name=f"z{char}.txt")
        entries[1].central = entries[1].central.copy(name=f"..{char}/b.txt")
        archive = f"check{char}.zip"
        write(self.dir, archive, build(entries).data)
        result = self.run_form(["--check", archive], status=4)
        self.assertEqual(output_lines(result), [
            b'check???.zip: z???.txt: name-differs: local "a???.txt", central "z???.txt"',
            b'check???.zip: ..???/b.txt: name-differs: local "b.txt", central "..???/b.txt"',
            b"check???.zip: 2 problems, 0 notes; 2 entries checked"])
        result = self.run_form(["--check", "--json", archive], status=4)
        objects = [json.loads(line) for line in output_lines(result)]
        self.assertEqual([(value["archive"], value.get("entry"), value.get("detail"))
                          for value in objects], [
            (archive, f"z{char}.txt", 'local "a???.txt", central "z???.txt"'),
            (archive, f"..{char}/b.txt", 'local "b.txt", central "..???/b.txt"'),
            (archive, None, None)])

    def test_paths_of_nested_entries(self):
        char = "\u2065\U00013430\U0010ffff"
        inner = zip_bytes([(f"x{char}.txt", b"inner")], WHEN)
        write(self.dir, "outer.zip", zip_bytes([(f"in{char}.jar", inner)], WHEN))
        path = f"in{char}.jar!/x{char}.txt"
        result = self.run_form(["-R", "-l", "outer.zip"])
        self.assertEqual(output_lines(result),
                         [long_line(f"in{char}.jar", len(inner), WHEN), long_line(path, 5, WHEN)])
        self.assertTrue(output_lines(result)[1].endswith(b"  in???.jar!/x???.txt"))
        result = self.run_form(["-R", "--json", "outer.zip"])
        objects = [json.loads(line) for line in output_lines(result)]
        self.assertEqual([(value.get("name"), value.get("container")) for value in objects],
                         [(f"in{char}.jar", []), (path, [f"in{char}.jar"]), (None, None)])
        # A nested archive that is not listed is named in a message.
        locked = bytearray(zip_bytes([(f"in{char}.jar", inner)], WHEN))
        locked[6] |= 0x01  # the first local header's flag bit 0: encrypted
        write(self.dir, "locked.zip", bytes(locked))
        result = run(["-R", "-s", "locked.zip"], cwd=self.dir)
        self.assertIn(b"zipshow: locked.zip!/in???.jar: nested archive not listed: encrypted\n",
                      result.stderr)
        self.assertEqual(raw_hidden(result.stdout + result.stderr), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
