#!/usr/bin/env python3
"""Tests of the benchmark's comparison on scores alone: the best cut-off
under a limit on legitimate mail junked, with ties and with verdicts that
came without a score."""

import unittest

import benchmark


def verdicts(**scores):
    """Messages named by keyword; a score of "J" or "-" is a verdict reached
    without a score (junked or passed)."""
    return {name: {"junked": score == "J", "score": "-" if score in ("J", "-") else str(score)}
            for name, score in scores.items()}


class BestCutoffTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (junk scores, good scores, limit, junk caught)
            ("no good mail junked: junk above every good score",
             [0.99, 0.97, 0.5], [0.96, 0.1], 0.0, 2),
            ("one good message allowed: the cut-off goes below the best good score",
             [0.99, 0.97, 0.5], [0.96, 0.1], 0.5, 3),
            ("a tie with the good score at the cut-off is not caught",
             [1.0, 1.0, 0.9], [1.0, 0.2], 0.0, 0),
            ("junked without a score counts as junked at every cut-off",
             ["J", 0.3], [0.5, 0.2], 0.0, 1),
            ("good mail junked without a score uses up the limit",
             [0.9, 0.3], [0.5, "J"], 0.5, 1),
            ("more of it than the limit allows: no cut-off meets the limit",
             [0.9, "J"], [0.5, "J"], 0.0, None),
            ("passed without a score is never caught",
             ["-", 0.9], [0.5, 0.4], 0.5, 1),
            ("a limit below one message allows none",
             [0.8], [0.9] + [0.0] * 99, 0.005, 0),
        ]
        for name, junk, good, limit, caught in cases:
            with self.subTest(name):
                found = verdicts(**{f"j{i}": s for i, s in enumerate(junk)}, **{f"g{i}": s for i, s in enumerate(good)})
                junk_names = [f"j{i}" for i in range(len(junk))]
                good_names = [f"g{i}" for i in range(len(good))]
                self.assertEqual(benchmark.best_cutoff_catch(junk_names, good_names, found, limit), caught)


if __name__ == "__main__":
    unittest.main()
