#!/usr/bin/env python3
"""Tests of the corpus preparation: which files it reads, where it puts them
and what it changes in them. Runs on a small made-up package, never on the
corpus."""

import os
import re
import tempfile
import unittest

import corpus

# HEX values and whether they are in the training half, worked out by hand
# from SHA-256 of the text: hashing the 16 bytes the hex stands for, or the
# upper-cased text, puts each of the first three on the other side.
TRAINING_HALF = {
    "7c53336b37003a9286aba55d2945844c": True,   # first byte 0x80
    "ffffffffffffffffffffffffffffffff": False,  # 0x35
    "00000000000000000000000000000000": True,   # 0x84
    "0123456789abcdef0123456789abcdef": True,   # 0x3e
    "22222222222222222222222222222222": False,  # 0x0d
}


class TrainingHalfTest(unittest.TestCase):
    def test_half_is_chosen_by_the_hash_of_the_hex_text(self):
        for hex_text, expected in TRAINING_HALF.items():
            with self.subTest(hex_text):
                self.assertEqual(corpus.in_training_half(hex_text), expected)

    def test_only_message_files_have_a_hex(self):
        for name, expected in [("00001.7c53336b37003a9286aba55d2945844c.txt", "7c53336b37003a9286aba55d2945844c"),
                               ("00001.7c53336b37003a9286aba55d2945844c.json", None),
                               ("00001.7C53336B37003A9286ABA55D2945844C.txt", None),
                               ("cmds", None),
                               ("00001.7c53336b37003a9286aba55d2945844.txt", None)]:
            with self.subTest(name):
                self.assertEqual(corpus.message_hex(name), expected)


class PrepareTest(unittest.TestCase):
    """A package with a message of each half in every group; the held-out
    files are dangling links, so opening one fails the preparation."""

    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.package = os.path.join(self.temp.name, "package")
        self.out = os.path.join(self.temp.name, "out")
        self.expected = {}
        for number, group in enumerate(corpus.JUNK_GROUPS + corpus.GOOD_GROUPS, start=1):
            folder = os.path.join(self.package, "data", group)
            os.makedirs(folder)
            for hex_text, in_half in TRAINING_HALF.items():
                name = f"{number:05d}.{hex_text}.txt"
                path = os.path.join(folder, name)
                if in_half:
                    with open(path, "wb") as out:
                        out.write(b"From zzzz@example.com  Thu Aug 22 12:36:23 2002\n"
                                  b"From: zzzz@example.com\nTo: yyyy@example.org\n\nHi xxxx, " + name.encode() + b"\n")
                    kind = "junk" if group in corpus.JUNK_GROUPS else "good"
                    self.expected[f"{group}.{name}"] = kind
                else:
                    os.symlink(os.path.join(self.temp.name, "held-out", name), path)
            # The package's other copy of each message is never read either.
            os.symlink(os.path.join(self.temp.name, "held-out", "json"), os.path.join(folder, "00001.x.json"))

    def tearDown(self):
        self.temp.cleanup()

    def listing(self, *folder):
        return sorted(os.listdir(os.path.join(self.out, *folder)))

    def test_the_training_half_is_copied_by_kind_and_split_in_two(self):
        corpus.prepare(self.package, self.out)
        for kind in ("junk", "good"):
            self.assertEqual(self.listing(kind), sorted(n for n, k in self.expected.items() if k == kind))
            train, measure = self.listing("train", kind), self.listing("measure", kind)
            self.assertFalse(set(train) & set(measure))
            self.assertEqual(sorted(train + measure), self.listing(kind))
        for name in self.listing("measure", "good"):
            self.assertTrue(corpus.in_measured_part(corpus.message_hex(name.split(".", 1)[1])))

    def test_copies_are_as_a_server_gives_them_and_export_matches(self):
        export = os.path.join(self.temp.name, "export")
        corpus.prepare(self.package, self.out, export)
        for name, kind in self.expected.items():
            with open(os.path.join(self.out, kind, name), "rb") as copy:
                text = copy.read()
            self.assertTrue(text.startswith(b"From: "), name)
            self.assertIsNone(re.search(rb"zzzz|yyyy|xxxx", text), name)
            with open(os.path.join(export, kind, name), "rb") as exported:
                self.assertEqual(exported.read(), text)

    def test_preparing_again_leaves_no_file_of_an_earlier_run(self):
        corpus.prepare(self.package, self.out)
        stale = os.path.join(self.out, "train", "junk", "stale.txt")
        open(stale, "w").close()
        corpus.prepare(self.package, self.out)
        self.assertFalse(os.path.exists(stale))


class MboxSeparatorTest(unittest.TestCase):
    def test_only_a_leading_separator_line_goes(self):
        for text, expected in [(b"From a@b.c  Thu Aug 22 2002\nFrom: a@b.c\n\nFrom here\n", b"From: a@b.c\n\nFrom here\n"),
                               (b"From: a@b.c\n\nbody\n", b"From: a@b.c\n\nbody\n"),
                               (b"Return-Path: <a@b.c>\nFrom a@b.c\n", b"Return-Path: <a@b.c>\nFrom a@b.c\n"),
                               (b"From a@b.c", b"")]:
            with self.subTest(text):
                self.assertEqual(corpus.without_mbox_separator(text), expected)


class PlaceholderTest(unittest.TestCase):
    HEX = "7c53336b37003a9286aba55d2945844c"

    def replaced(self, text):
        return corpus.replace_placeholders(text, self.HEX)

    def test_each_placeholder_gets_one_name_per_message(self):
        names = corpus.names_for(self.HEX)
        self.assertEqual(len(set(names.values())), 3)
        text = self.replaced(b"From: zzzz@example.com\nTo: yyyy@b.org, xxxx@c.net\nCc: zzzz@example.com\n")
        self.assertEqual(text, b"From: %s@example.com\nTo: %s@b.org, %s@c.net\nCc: %s@example.com\n" % (
            names[b"zzzz"], names[b"yyyy"], names[b"xxxx"], names[b"zzzz"]))

    def test_what_is_not_a_placeholder_stays(self):
        for text in [b"card xxxxxxxx1234\n",            # a longer run is the sender's own
                     b"gyyyyy@example.cn\n",            # so is five of a letter
                     b"ZZZZ\n",                         # upper case is not the anonymiser's
                     b"aGVsbG8gd29ybGQzzzzaGVsbG8gd29ybGQgaGVsbG8gd29ybGQ=\r\n"]:  # base64 decodes unchanged
            with self.subTest(text):
                self.assertEqual(self.replaced(text), text)

    def test_a_placeholder_inside_a_word_is_replaced(self):
        name = corpus.names_for(self.HEX)[b"zzzz"]
        self.assertEqual(self.replaced(b"List-Id: <zzzzteana.yahoogroups.com>\r\n"),
                         b"List-Id: <" + name + b"teana.yahoogroups.com>\r\n")

    def test_no_name_trips_the_letter_or_address_tests(self):
        vowel_like = set(b"aeiou.-_ ")
        for name in corpus.NAMES:
            with self.subTest(name):
                self.assertIsNone(re.search(rb"(.)\1\1", name))
                run = longest = 0
                for byte in name:
                    run = 0 if byte in vowel_like else run + 1
                    longest = max(longest, run)
                self.assertLess(longest, 5)
                self.assertLess(sum(byte in b"jkqvwzy" for byte in name), 5)


if __name__ == "__main__":
    unittest.main()
