#!/usr/bin/env python3
"""The accuracy benchmark: trains sorvane-cli's learning filter and bogofilter
on the training part of a prepared corpus (corpus.py) and measures both on
the measured part, then times both classifying the same files.

For each training (none; 200 junk + 200 good messages; the whole training
part) a fresh data folder gets the shipped defaults, `sorvane-cli learn`
takes the training messages (the good mail first, then the junk, as a user
who accepts the good mail and then tags the junk), and `sorvane-cli
classify` takes every measured message in a process of its own: in one run
its junk verdicts teach checksums, so an earlier verdict could change a later
one. Classify without --save writes nothing back; the data folder is checked
to be unchanged afterwards. A message counts as junked when classify tags it
junk or for deletion (status letters J or D).

bogofilter learns the same messages (-n, -s in bulk mode) and classifies the
measured part in bulk mode (-B), which learns nothing; "S" counts as caught,
its unsure band ("U") does not.

As bogofilter's shipped cut-offs leave much of the junk unsure, a second
table compares the two filters on their scores alone: for each, the most
junk caught at the cut-off that junks at most a given share of the
legitimate mail (points of each filter's ROC curve). sorvane-cli's messages
decided before the learning filter (a listed sender, a rule, a checksum)
keep their verdict there.

With --folds K the training part is also cross-validated: each of K folds
(chosen by a hash of the file name) is measured by both filters trained on
the others, and both tables are printed over all the folds together: the
training part's two thousand messages, each measured once, make steadier
figures than the measured part's thousand. With --folds-over all the folds
are cut from both parts together: with ten folds each filter then learns
nine tenths of the whole training half, which is the closest this benchmark
comes to learning all of it.

Usage: benchmark.py --corpus DIR --cli PATH --work DIR [--timing-messages N] [--jobs N] [--folds K]
                    [--folds-over training|all]
"""

import argparse
import concurrent.futures
import hashlib
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

# The tagged messages of the small training, of each kind.
SMALL_TRAINING = 200
# Runs of each program in the timing, after one unreported warm-up run each.
TIMED_RUNS = 21
# The shares of legitimate mail junked at which the filters' scores are
# compared. A share is left out where it allows fewer than
# FEWEST_ALLOWED_JUNKED messages: sorvane-cli prints its score with two
# decimals, so the one good message at "1.00" would tie with most junk.
JUNKED_LIMITS = (0.0025, 0.005, 0.01)
FEWEST_ALLOWED_JUNKED = 2
# Files that any command may write into the data folder, whatever it measures.
WRITTEN_BY_ANY_COMMAND = {"ErrorLog.txt"}


def message_files(folder):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder))


def pick(paths, count, salt):
    """A deterministic choice of `count` paths, spread over the groups by a hash of each name."""
    keyed = sorted(paths, key=lambda p: hashlib.sha256((salt + os.path.basename(p)).encode()).digest())
    return sorted(keyed[:count])


def linked_folder(folder, paths):
    os.makedirs(folder)
    for path in paths:
        target = os.path.join(folder, os.path.basename(path))
        try:
            os.link(path, target)
        except OSError:
            shutil.copyfile(path, target)
    return folder


# bogofilter's exit code is its verdict on the last message (0 spam, 1 good,
# 2 unsure); 3 is an error.
BOGOFILTER_VERDICT_CODES = (0, 1, 2)


def run(command, ok_codes=(0,)):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode not in ok_codes:
        sys.stderr.write(result.stderr.decode(errors="replace"))
        raise SystemExit(f"benchmark.py: failed ({result.returncode}): {' '.join(command[:4])} ...")
    return result.stdout.decode(errors="replace")


class Sorvane:
    def __init__(self, cli, jobs):
        self.cli = cli
        self.jobs = jobs
        self.can_learn = any(line.strip().startswith("learn ") for line in run([cli, "--help"]).splitlines())

    def trained_folder(self, folder, junk_folder, good_folder):
        """A fresh data folder with the shipped defaults that has learned the given messages."""
        os.makedirs(folder)
        # Saving a setting at its default value writes the default configuration.
        run([self.cli, "--data-dir", folder, "set", "QuarantineDays", "7"])
        if self.can_learn:
            run([self.cli, "--data-dir", folder, "set", "LearningFilter", "1"])
        if good_folder:
            run([self.cli, "--data-dir", folder, "learn", "--ham", good_folder])
        if junk_folder:
            run([self.cli, "--data-dir", folder, "learn", "--junk", junk_folder])
        return folder

    def classify_one(self, folder, path):
        line = run([self.cli, "--data-dir", folder, "classify", path]).rstrip("\n")
        fields = line.split("\t")
        if len(fields) < 4:
            raise SystemExit(f"benchmark.py: unexpected classify output for {path}: {line!r}")
        flags = fields[3]
        return {
            "junked": "J" in flags or "D" in flags,
            "category": fields[1],
            "reason": fields[2],
            "score": fields[4] if len(fields) > 4 else "-",
        }

    def verdicts(self, folder, paths):
        """Each message classified on its own against the data folder, which must not change."""
        before = folder_state(folder)
        with concurrent.futures.ThreadPoolExecutor(self.jobs) as pool:
            results = list(pool.map(lambda p: self.classify_one(folder, p), paths))
        if folder_state(folder) != before:
            raise SystemExit(f"benchmark.py: classify changed the data folder {folder}")
        return dict(zip(paths, results))

    def classify_all_command(self, folder, paths):
        return [self.cli, "--data-dir", folder, "classify"] + paths


class Bogofilter:
    def __init__(self, program="bogofilter"):
        self.program = program

    def command(self, db, *args):
        # -C: the built-in defaults, whatever configuration files the machine has.
        return [self.program, "-C", "-d", db] + list(args)

    def trained_folder(self, db, junk_paths, good_paths):
        os.makedirs(db)
        if good_paths:
            run(self.command(db, "-n", "-B", *good_paths), BOGOFILTER_VERDICT_CODES)
        if junk_paths:
            run(self.command(db, "-s", "-B", *junk_paths), BOGOFILTER_VERDICT_CODES)
        return db

    def verdicts(self, db, paths):
        verdicts = {}
        for line in run(self.command(db, "-T", "-B", *paths), BOGOFILTER_VERDICT_CODES).splitlines():
            path, verdict, score = line.rsplit(" ", 2)
            verdicts[path] = {"junked": verdict == "S", "unsure": verdict == "U", "category": verdict,
                              "reason": "", "score": score}
        missing = set(paths) - set(verdicts)
        if missing:
            raise SystemExit(f"benchmark.py: bogofilter gave no verdict for {len(missing)} files")
        return verdicts

    def classify_all_command(self, db, paths):
        return self.command(db, "-T", "-B", *paths)

    def classify_mbox_command(self, db, mbox):
        return self.command(db, "-T", "-M", "-I", mbox)


def write_mbox(path, paths):
    """The messages as one mailbox file: each after a "From " line (its own
    when it has one), body lines that begin with "From " quoted with ">"."""
    with open(path, "wb") as out:
        for file in paths:
            with open(file, "rb") as source:
                lines = source.read().split(b"\n")
            if lines[0].startswith(b"From "):
                separator, lines = lines[0], lines[1:]
            else:
                separator = b"From benchmark  Thu Jan  1 00:00:00 2002"
            lines = [b">" + line if line.lstrip(b">").startswith(b"From ") else line for line in lines]
            out.write(separator + b"\n" + b"\n".join(lines).rstrip(b"\n") + b"\n\n")


def folder_state(folder):
    state = {}
    for root, _, names in os.walk(folder):
        for name in names:
            if name in WRITTEN_BY_ANY_COMMAND:
                continue
            path = os.path.join(root, name)
            info = os.stat(path)
            state[os.path.relpath(path, folder)] = (info.st_size, info.st_mtime_ns)
    return state


def percent(count, total):
    return f"{100.0 * count / total:5.1f} % ({count}/{total})" if total else "-"


def reason_group(verdict):
    """What decided a verdict, without the message's own words."""
    reason = verdict["reason"] or verdict["category"] or "-"
    for cut in (":", " ("):
        reason = reason.split(cut)[0]
    return reason


def write_verdicts(path, junk, good, verdicts):
    with open(path, "w", encoding="utf-8") as out:
        for kind, files in (("junk", junk), ("good", good)):
            for file in files:
                v = verdicts[file]
                out.write("\t".join([kind, "junked" if v["junked"] else "passed", v["category"], v["reason"],
                                     v["score"], file]) + "\n")


def breakdown(label, files, verdicts, junked):
    groups = {}
    for file in files:
        if verdicts[file]["junked"] == junked:
            key = reason_group(verdicts[file])
            groups[key] = groups.get(key, 0) + 1
    if groups:
        top = sorted(groups.items(), key=lambda item: (-item[1], item[0]))[:8]
        print(f"    {label}: " + ", ".join(f"{name} {count}" for name, count in top))


def print_verdict_table(rows, junk, good):
    print(f"| {'training':<34} | {'filter':<11} | {'junk caught':<20} | {'legitimate junked':<20} | unsure (junk/good) |")
    print(f"|{'-' * 36}|{'-' * 13}|{'-' * 22}|{'-' * 22}|{'-' * 20}|")
    for label, name, verdicts, _ in rows:
        caught = sum(verdicts[f]["junked"] for f in junk)
        junked = sum(verdicts[f]["junked"] for f in good)
        unsure = "-"
        if name == "bogofilter":
            unsure = f"{sum(verdicts[f]['unsure'] for f in junk)}/{sum(verdicts[f]['unsure'] for f in good)}"
        print(f"| {label:<34} | {name:<11} | {percent(caught, len(junk)):<20} | "
              f"{percent(junked, len(good)):<20} | {unsure:<18} |")


# The ranks of verdicts reached without a score: beyond every score.
RANK_JUNKED = 2.0
RANK_PASSED = -1.0


def ranking(verdict):
    """A verdict as a number that orders messages from good to junk: the
    filter's score, or for a message decided without one, its verdict."""
    if verdict["score"] in ("", "-"):
        return RANK_JUNKED if verdict["junked"] else RANK_PASSED
    return float(verdict["score"])


def allowed_junked(limit, good_count):
    """How many good messages a share `limit` of them allows to be junked."""
    return int(limit * good_count)


def best_cutoff_catch(junk, good, verdicts, limit):
    """The most junk caught by a cut-off on the ranking that junks at most
    `limit` of the good messages (ties at the cut-off all junked); None when
    more good messages than that were junked without a score."""
    allowed = allowed_junked(limit, len(good))
    good_ranks = sorted((ranking(verdicts[f]) for f in good), reverse=True)
    if allowed < len(good_ranks) and good_ranks[allowed] == RANK_JUNKED:
        return None
    # Junk ranked above the (allowed+1)-th best good score is caught without junking more.
    bar = good_ranks[allowed] if allowed < len(good_ranks) else float("-inf")
    return sum(ranking(verdicts[f]) > bar for f in junk)


def print_cutoff_table(rows, junk, good):
    print("\nOn the scores alone, at each filter's best cut-off (junk caught)\n")
    limits = [limit for limit in JUNKED_LIMITS if allowed_junked(limit, len(good)) >= FEWEST_ALLOWED_JUNKED]
    headers = [f"at most {100 * limit:g} % junked ({allowed_junked(limit, len(good))})" for limit in limits]
    print(f"| {'training':<34} | {'filter':<11} | " + " | ".join(f"{h:<26}" for h in headers) + " |")
    print(f"|{'-' * 36}|{'-' * 13}|" + "|".join("-" * 28 for _ in headers) + "|")
    for label, name, verdicts, _ in rows:
        if all(ranking(verdicts[f]) in (RANK_JUNKED, RANK_PASSED) for f in junk + good):
            continue  # no scores: untrained
        catches = [best_cutoff_catch(junk, good, verdicts, limit) for limit in limits]
        cells = ["not met" if caught is None else percent(caught, len(junk)) for caught in catches]
        print(f"| {label:<34} | {name:<11} | " + " | ".join(f"{c:<26}" for c in cells) + " |")


def fold_of(path, folds):
    """A message's fold in the cross-validation, by a hash of its name."""
    return hashlib.sha256(("fold:" + os.path.basename(path)).encode()).digest()[0] % folds


def cross_validation(sorvane, bogofilter, train_junk, train_good, folds, work):
    """Each fold of the given messages measured by both filters trained on the
    other folds (200 + 200 of their messages, and all of them). Returns rows
    as for the measured part, each with the verdicts of all the folds, which
    are also written to the work folder."""
    verdicts = {}
    for fold in range(folds):
        measured = [p for p in train_junk + train_good if fold_of(p, folds) == fold]
        rest_junk = [p for p in train_junk if fold_of(p, folds) != fold]
        rest_good = [p for p in train_good if fold_of(p, folds) != fold]
        trainings = [("small", pick(rest_junk, SMALL_TRAINING, "small:"), pick(rest_good, SMALL_TRAINING, "small:")),
                     ("all", rest_junk, rest_good)]
        for size, junk, good in trainings:
            base = os.path.join(work, f"fold-{fold}-{size}")
            junk_folder = linked_folder(os.path.join(base, "junk"), junk)
            good_folder = linked_folder(os.path.join(base, "good"), good)
            if sorvane.can_learn:
                folder = sorvane.trained_folder(os.path.join(base, "sorvane"), junk_folder, good_folder)
                verdicts.setdefault((size, "sorvane-cli"), {}).update(sorvane.verdicts(folder, measured))
            db = bogofilter.trained_folder(os.path.join(base, "bogofilter"), junk, good)
            verdicts.setdefault((size, "bogofilter"), {}).update(bogofilter.verdicts(db, measured))
    for (size, name), found in verdicts.items():
        write_verdicts(os.path.join(work, f"verdicts-folds-{size}-{name}.tsv"), train_junk, train_good, found)
    labels = {"small": f"{SMALL_TRAINING} junk + {SMALL_TRAINING} good", "all": "all other folds"}
    return [(labels[size], name, found, 0.0) for (size, name), found in verdicts.items()]


def timed(command, ok_codes):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    code = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    if code not in ok_codes:
        raise SystemExit(f"benchmark.py: failed ({code}): {' '.join(command[:4])} ...")
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def timing(programs, count):
    """Whole-process classification of the same files by each program, run
    alternately; the median wall and CPU time of each, and of the ratios."""
    for _, command, ok_codes in programs:
        timed(command, ok_codes)  # warm-up: the files and programs in the page cache
    results = {name: [] for name, _, _ in programs}
    for _ in range(TIMED_RUNS):
        for name, command, ok_codes in programs:
            results[name].append(timed(command, ok_codes))
    print(f"\nWhole-process classification of {count} messages (median of {TIMED_RUNS} runs, one process each)\n")
    print(f"| {'program':<38} | {'wall':>9} | {'CPU':>9} | {'per message':>11} |")
    print(f"|{'-' * 40}|{'-' * 11}|{'-' * 11}|{'-' * 13}|")
    for name, _, _ in programs:
        wall = statistics.median(r[0] for r in results[name])
        cpu = statistics.median(r[1] for r in results[name])
        print(f"| {name:<38} | {wall:7.3f} s | {cpu:7.3f} s | {1000 * wall / count:8.3f} ms |")
    # The ratios are taken round by round, each run against the first
    # program's run of the same round, so that a stretch in which the machine
    # is slower moves both sides alike.
    first = programs[0][0]
    for other, _, _ in programs[1:]:
        pairs = list(zip(results[other], results[first]))
        wall = statistics.median(b[0] / a[0] for b, a in pairs)
        cpu = statistics.median(b[1] / a[1] for b, a in pairs)
        print(f"{other} / {first}: {wall:.2f}x the wall time, {cpu:.2f}x the CPU time "
              f"(median of the {len(pairs)} pairs)")


def main(argv):
    parser = argparse.ArgumentParser(description="Measure junk caught and legitimate mail junked.")
    parser.add_argument("--corpus", required=True, help="the folder corpus.py prepared")
    parser.add_argument("--cli", required=True, help="the sorvane-cli program")
    parser.add_argument("--work", required=True, help="a folder for data folders and results (emptied)")
    parser.add_argument("--timing-messages", type=int, default=3000,
                        help="messages in the timing of both filters (0: no timing)")
    parser.add_argument("--jobs", type=int, default=2, help="classify processes at a time")
    parser.add_argument("--folds", type=int, default=0,
                        help="also cross-validate over the training part in this many folds (steadier figures)")
    parser.add_argument("--folds-over", choices=("training", "all"), default="training",
                        help="cut the folds from the training part, or from both parts together")
    args = parser.parse_args(argv)
    sys.stdout.reconfigure(line_buffering=True)

    corpus = os.path.abspath(args.corpus)
    work = os.path.abspath(args.work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)

    train_junk = message_files(os.path.join(corpus, "train", "junk"))
    train_good = message_files(os.path.join(corpus, "train", "good"))
    measure_junk = message_files(os.path.join(corpus, "measure", "junk"))
    measure_good = message_files(os.path.join(corpus, "measure", "good"))
    measured = measure_junk + measure_good

    small_junk = linked_folder(os.path.join(work, "small", "junk"), pick(train_junk, SMALL_TRAINING, "small:"))
    small_good = linked_folder(os.path.join(work, "small", "good"), pick(train_good, SMALL_TRAINING, "small:"))
    trainings = [
        ("none", None, None),
        (f"{SMALL_TRAINING} junk + {SMALL_TRAINING} good", small_junk, small_good),
        (f"{len(train_junk)} junk + {len(train_good)} good (all)", os.path.join(corpus, "train", "junk"),
         os.path.join(corpus, "train", "good")),
    ]

    sorvane = Sorvane(os.path.abspath(args.cli), args.jobs)
    bogofilter = Bogofilter()
    if not sorvane.can_learn:
        print("sorvane-cli has no learn command: it is measured untrained only")

    rows = []
    folders = {}
    for index, (label, junk_folder, good_folder) in enumerate(trainings):
        if junk_folder is None or sorvane.can_learn:
            folder = sorvane.trained_folder(os.path.join(work, f"sorvane-{index}"), junk_folder, good_folder)
            folders["sorvane", index] = folder
            start = time.perf_counter()
            verdicts = sorvane.verdicts(folder, measured)
            rows.append((label, "sorvane-cli", verdicts, time.perf_counter() - start))
            write_verdicts(os.path.join(work, f"verdicts-sorvane-{index}.tsv"), measure_junk, measure_good, verdicts)
        if junk_folder is not None:
            db = bogofilter.trained_folder(os.path.join(work, f"bogofilter-{index}"), message_files(junk_folder),
                                           message_files(good_folder))
            folders["bogofilter", index] = db
            start = time.perf_counter()
            verdicts = bogofilter.verdicts(db, measured)
            rows.append((label, "bogofilter", verdicts, time.perf_counter() - start))
            write_verdicts(os.path.join(work, f"verdicts-bogofilter-{index}.tsv"), measure_junk, measure_good,
                           verdicts)

    print(f"\nTraining part: {len(train_junk)} junk, {len(train_good)} good; "
          f"measured part: {len(measure_junk)} junk, {len(measure_good)} good\n")
    print_verdict_table(rows, measure_junk, measure_good)
    print_cutoff_table(rows, measure_junk, measure_good)

    if args.folds > 1:
        if args.folds_over == "all":
            fold_junk, fold_good, over = train_junk + measure_junk, train_good + measure_good, "both parts"
        else:
            fold_junk, fold_good, over = train_junk, train_good, "the training part"
        folded = cross_validation(sorvane, bogofilter, fold_junk, fold_good, args.folds, work)
        print(f"\n{args.folds}-fold cross-validation over {over} ({len(fold_junk)} junk, "
              f"{len(fold_good)} good, each measured once)\n")
        print_verdict_table(folded, fold_junk, fold_good)
        print_cutoff_table(folded, fold_junk, fold_good)

    print("\nWhat decided (sorvane-cli; per-message verdicts in the work folder's verdicts-*.tsv):")
    for label, name, verdicts, seconds in rows:
        if name != "sorvane-cli":
            continue
        print(f"  {label} ({seconds:.1f} s for {len(measured)} messages):")
        breakdown("legitimate junked by", measure_good, verdicts, True)
        breakdown("junk caught by", measure_junk, verdicts, True)

    if args.timing_messages <= 0:
        return
    timing_files = sorted(message_files(os.path.join(corpus, "junk")) + message_files(os.path.join(corpus, "good")),
                          key=os.path.basename)[:args.timing_messages]
    last = len(trainings) - 1
    sorvane_folder = folders.get(("sorvane", last), folders["sorvane", 0])
    trained = "trained on all" if ("sorvane", last) in folders else "untrained"
    bogofilter_db = folders["bogofilter", last]
    mbox = os.path.join(work, "timing.mbox")
    write_mbox(mbox, timing_files)
    mbox_verdicts = run(bogofilter.classify_mbox_command(bogofilter_db, mbox), BOGOFILTER_VERDICT_CODES)
    if len(mbox_verdicts.splitlines()) != len(timing_files):
        raise SystemExit("benchmark.py: bogofilter did not read the mailbox file as one message per file")
    timing([(f"sorvane-cli classify ({trained})", sorvane.classify_all_command(sorvane_folder, timing_files), (0,)),
            ("bogofilter -B (files)", bogofilter.classify_all_command(bogofilter_db, timing_files),
             BOGOFILTER_VERDICT_CODES),
            ("bogofilter -M (one mbox)", bogofilter.classify_mbox_command(bogofilter_db, mbox),
             BOGOFILTER_VERDICT_CODES)],
           len(timing_files))


if __name__ == "__main__":
    main(sys.argv[1:])
