#!/usr/bin/env python3
"""yeb runs cut by a power loss: every state the disk may hold afterwards,
and the idle run after it, must keep each upgrade announced exactly once.

One undisturbed run of each kind is traced with strace: every change it
makes to the files of its data home (creating, writing, cutting, renaming,
removing) and every flush. The changes are replayed into a model of the
disk, and at each point between two calls the model yields the states a
power loss there may leave:

- data written to a file since its last flush (fsync, fdatasync) may be
  missing, cut short, or kept in part, its 512-byte sectors in any subset
  and overlapping writes in any order; what was flushed stays;
- a create, rename or unlink is durable only after a flush of its folder;
  before that any prefix of a folder's pending changes may have reached the
  disk (a journaling file system commits them in order), each folder apart.

SQLite's own files (the spool, its journal) are traced and modelled like
yeb's, not trusted. Each state is laid out in a scratch folder, and yeb
hook-idle runs on it twice as the next idle runs would, at a newer version
still (the user may upgrade again before the next idle), so whatever the
power loss left shows in the chain of news the spool holds. The checks: the
sentinel after the power loss is the old or the new record, and a record
that a finished run reported written is there; after each later run the
news leads from the record before the traced run to the newer version with
no upgrade lost (recorded as seen, never queued) or queued twice, the spool
passes PRAGMA integrity_check, the run ended quietly with status 0, and
nothing is left behind.

  power_loss.py [--full] [--samples N] [--seed N] [--kind KIND]... YEB YEB_HOME

Per crash point the bounded run checks the durable-only state, the
everything-kept state and --samples random torn states (seeded, default 4);
--full (or POWER_LOSS_FULL=1) checks 48 random states per point and every
combination of each folder's pending prefixes. States that are equal byte
for byte are checked once. Exit status 0 when every state passes, 1 when
one does not, 77 (skipped) when strace is missing.
"""

import argparse
import hashlib
import itertools
import json
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

SECTOR = 512
RUNNING = "1.10.10"
# The version of the idle runs after the power loss.
NEXT = "1.10.11"
PAYLOAD = b'{"session_id":"test-session","stop_hook_active":false}'
SPOOL = "yebery/test-yeb/spool.db"
SENTINEL = "last-seen-version.json"
# What yeb and the fixture keep in a data home; anything else is a leftover.
KEPT = {"CHANGELOG.md", SENTINEL, "yebery", "yebery/test-yeb",
        "yebery/test-yeb/ready", "yebery/test-yeb/info.json", SPOOL}
TRACED = ("open,openat,creat,write,pwrite64,writev,pwritev,lseek,ftruncate,"
          "truncate,fallocate,rename,renameat,renameat2,unlink,unlinkat,"
          "mkdir,mkdirat,rmdir,link,linkat,fsync,fdatasync,sync_file_range,"
          "syncfs,sync,dup,dup2,dup3")


def record(version):
    return json.dumps({"version": version}, separators=(",", ":")).encode()


# --- the trace -------------------------------------------------------------

CALL = re.compile(r"^(\d+) +([a-z0-9_]+)\((.*)\) += (-?\d+)(<[^>]*>)?")
STRING = re.compile(r'"((?:\\x[0-9a-f]{2})*)"')
FD = re.compile(r"^(-?\d+)<([^>]*)>")


def unhex(text):
    return bytes.fromhex(text.replace("\\x", ""))


def split_args(text):
    """The top-level arguments of a strace call line."""
    args, depth, current, quoted = [], 0, "", False
    for char in text:
        if quoted:
            current += char
            quoted = char != '"'
            continue
        if char == '"':
            quoted = True
        elif char in "[{":
            depth += 1
        elif char in "]}":
            depth -= 1
        elif char == "," and depth == 0:
            args.append(current.strip())
            current = ""
            continue
        current += char
    if current.strip():
        args.append(current.strip())
    return args


def fd_path(arg):
    """The descriptor and its path, which strace -y shows after it."""
    match = FD.match(arg)
    if not match:
        return None, None
    return int(match.group(1)), unhex(match.group(2)).decode()


def string_arg(arg):
    match = STRING.search(arg)
    if not match:
        return None
    return unhex(match.group(1)).decode(errors="surrogateescape")


def path_arg(dir_arg, name_arg):
    name = string_arg(name_arg)
    if name.startswith("/"):
        return name
    _, base = fd_path(dir_arg)
    return os.path.join(base, name)


def parse_trace(path, home):
    """The successful calls that change or flush files under HOME, as
    (kind, ...) ops on home-relative paths; a write carries its offset,
    taken from the descriptor's position for write(2)."""
    prefix = home + "/"
    inside = lambda p: p is not None and (p == home or p.startswith(prefix))
    rel = lambda p: "" if p == home else p[len(prefix):]
    ops, offsets = [], {}
    with open(path, encoding="ascii", errors="replace") as trace:
        for line in trace:
            match = CALL.match(line)
            if not match or int(match.group(4)) < 0:
                continue
            pid, name, args = match.group(1), match.group(2), match.group(3)
            result = int(match.group(4))
            args = split_args(args)
            if name in ("open", "openat", "creat"):
                path_ = (string_arg(args[0]) if name != "openat"
                         else path_arg(args[0], args[1]))
                flags = args[1] if name != "openat" else args[2]
                _, opened = fd_path(match.group(4) + (match.group(5) or ""))
                opened = opened or path_
                offsets[(pid, result)] = 0
                create = name == "creat" or "O_CREAT" in flags
                trunc = name == "creat" or "O_TRUNC" in flags
                if inside(opened) and "O_APPEND" in flags:
                    raise SystemExit(f"power_loss: appending writes are not "
                                     f"modelled: {line.strip()}")
                # An open that can neither create nor cut changes nothing.
                if not inside(opened) or not (create or trunc):
                    continue
                ops.append(("open", rel(opened), create, trunc))
                continue
            if name in ("write", "pwrite64"):
                fd, file = fd_path(args[0])
                data = unhex(STRING.search(args[1]).group(1))[:result]
                if name == "pwrite64":
                    offset = int(args[3])
                else:
                    offset = offsets.get((pid, fd), 0)
                    offsets[(pid, fd)] = offset + len(data)
                if inside(file):
                    ops.append(("write", rel(file), offset, data))
                continue
            if name == "lseek":
                fd, _ = fd_path(args[0])
                offsets[(pid, fd)] = result
                continue
            if name in ("ftruncate", "truncate"):
                file = (fd_path(args[0])[1] if name == "ftruncate"
                        else string_arg(args[0]))
                if inside(file):
                    ops.append(("truncate", rel(file), int(args[1])))
                continue
            if name in ("fsync", "fdatasync"):
                _, file = fd_path(args[0])
                if inside(file):
                    ops.append(("flush", rel(file)))
                continue
            if name in ("rename", "renameat", "renameat2"):
                if name == "rename":
                    src, dst = string_arg(args[0]), string_arg(args[1])
                else:
                    src = path_arg(args[0], args[1])
                    dst = path_arg(args[2], args[3])
                if inside(src) or inside(dst):
                    ops.append(("rename", rel(src), rel(dst)))
                continue
            if name in ("unlink", "unlinkat", "rmdir"):
                file = (string_arg(args[0]) if name != "unlinkat"
                        else path_arg(args[0], args[1]))
                if inside(file):
                    ops.append(("unlink", rel(file)))
                continue
            if name in ("mkdir", "mkdirat"):
                file = (string_arg(args[0]) if name == "mkdir"
                        else path_arg(args[0], args[1]))
                if inside(file):
                    ops.append(("mkdir", rel(file)))
                continue
            if name in ("sync", "syncfs"):
                ops.append(("sync",))
                continue
            # Anything else that touches the home would make the model
            # wrong without a word: refused instead.
            if any(inside(fd_path(arg)[1]) or inside(string_arg(arg))
                   for arg in args):
                raise SystemExit(f"power_loss: {name} is not modelled: "
                                 f"{line.strip()}")
    return ops


# --- the model of the disk -------------------------------------------------

def folder(path):
    return os.path.dirname(path)


class Disk:
    """What the page cache holds (names, contents) beside what the disk
    holds for sure, and the changes between them."""

    def __init__(self, files, folders):
        self.inodes = {}  # id -> {"durable": bytes, "pending": [...]}
        self.names = {}  # path -> id, as the running program sees them
        self.durable_names = {}
        self.folders = set(folders)
        self.durable_folders = set(folders)
        self.pending_names = {}  # folder -> [name change, ...]
        self.contents = {}  # id -> bytearray, as the program sees it
        for path, content in files.items():
            inode = self.new_inode(content)
            self.names[path] = self.durable_names[path] = inode

    def new_inode(self, content=b""):
        inode = len(self.inodes)
        self.inodes[inode] = {"durable": bytes(content), "pending": []}
        self.contents[inode] = bytearray(content)
        return inode

    def name_change(self, path, change):
        self.pending_names.setdefault(folder(path), []).append(change)

    def apply(self, op):
        kind = op[0]
        if kind == "open":
            _, path, create, trunc = op
            if path in self.folders:
                return
            if path not in self.names:
                if not create:
                    return
                inode = self.new_inode()
                self.names[path] = inode
                self.name_change(path, ("link", path, inode))
            elif trunc:
                self.data_change(self.names[path], ("truncate", 0))
        elif kind == "write":
            _, path, offset, data = op
            if path in self.names:
                self.data_change(self.names[path], ("write", offset, data))
        elif kind == "truncate":
            if op[1] in self.names:
                self.data_change(self.names[op[1]], ("truncate", op[2]))
        elif kind == "flush":
            path = op[1]
            if path in self.folders:
                for change in self.pending_names.pop(path, []):
                    self.rename_durably(change)
            elif path in self.names:
                inode = self.names[path]
                self.inodes[inode] = {"durable": bytes(self.contents[inode]),
                                      "pending": []}
        elif kind == "rename":
            _, src, dst = op
            if folder(src) != folder(dst):
                raise SystemExit(f"power_loss: a rename across folders: {op}")
            self.names[dst] = self.names.pop(src)
            self.name_change(dst, ("rename", src, dst))
        elif kind == "unlink":
            if op[1] in self.folders:
                self.folders.discard(op[1])
            else:
                self.names.pop(op[1], None)
            self.name_change(op[1], ("unlink", op[1]))
        elif kind == "mkdir":
            self.folders.add(op[1])
            self.name_change(op[1], ("mkdir", op[1]))
        elif kind == "sync":
            for path in list(self.pending_names):
                self.apply(("flush", path))
            for path in list(self.names):
                self.apply(("flush", path))

    def data_change(self, inode, change):
        self.inodes[inode]["pending"].append(change)
        apply_data(self.contents[inode], change)

    def rename_durably(self, change, names=None, folders=None):
        names = self.durable_names if names is None else names
        folders = self.durable_folders if folders is None else folders
        kind = change[0]
        if kind == "link":
            names[change[1]] = change[2]
        elif kind == "rename":
            if change[1] in names:
                names[change[2]] = names.pop(change[1])
        elif kind == "unlink":
            names.pop(change[1], None)
            folders.discard(change[1])
        elif kind == "mkdir":
            folders.add(change[1])

    def state(self, kept_names, data_choice):
        """The files a power loss leaves: KEPT_NAMES maps each folder to the
        length of the prefix of its pending name changes that reached the
        disk; DATA_CHOICE(inode, pending) gives an inode's content."""
        names, folders = dict(self.durable_names), set(self.durable_folders)
        for path, changes in self.pending_names.items():
            for change in changes[:kept_names.get(path, 0)]:
                self.rename_durably(change, names, folders)
        files = {}
        for path, inode in names.items():
            record_ = self.inodes[inode]
            files[path] = data_choice(record_["durable"], record_["pending"])
        return files, folders


def apply_data(content, change):
    if change[0] == "truncate":
        del content[change[1]:]
        content.extend(b"\0" * (change[1] - len(content)))
    else:
        _, offset, data = change
        if len(content) < offset:
            content.extend(b"\0" * (offset - len(content)))
        content[offset:offset + len(data)] = data


def durable_only(durable, _pending):
    return bytes(durable)


def everything_kept(durable, pending):
    content = bytearray(durable)
    for change in pending:
        apply_data(content, change)
    return bytes(content)


def torn(rng):
    """A random power loss's choice: each truncate kept or not, each written
    sector kept or not, the kept writes between two truncates applied in a
    random order."""
    def choose(durable, pending):
        content = bytearray(durable)
        segment = []

        def flush_segment():
            rng.shuffle(segment)
            for piece in segment:
                apply_data(content, piece)
            segment.clear()

        for change in pending:
            if change[0] == "truncate":
                flush_segment()
                if rng.random() < 0.5:
                    apply_data(content, change)
                continue
            _, offset, data = change
            start = 0
            while start < len(data):
                end = min(len(data), (offset + start) // SECTOR * SECTOR
                          + SECTOR - offset)
                if rng.random() < 0.5:
                    segment.append(("write", offset + start, data[start:end]))
                start = end
        flush_segment()
        return bytes(content)
    return choose


def crash_states(disk, rng, samples, full):
    """(label, files, folders) for the power losses at the current point."""
    pending = {path: len(changes) for path, changes in disk.pending_names.items()
               if changes}
    everything = dict(pending)
    yield ("durable only",) + disk.state({}, durable_only)
    yield ("everything kept",) + disk.state(everything, everything_kept)
    if full:
        paths = sorted(pending)
        for prefixes in itertools.product(*(range(pending[p] + 1) for p in paths)):
            kept = dict(zip(paths, prefixes))
            yield (f"name changes kept {kept}, data durable only",) + disk.state(
                kept, durable_only)
            yield (f"name changes kept {kept}, all data kept",) + disk.state(
                kept, everything_kept)
    for sample in range(samples):
        kept = {path: rng.randint(0, count) for path, count in pending.items()}
        yield (f"torn sample {sample + 1}",) + disk.state(kept, torn(rng))


# --- one run kind ----------------------------------------------------------

class Kind:
    def __init__(self, name, news, lay, command, start, must_last=False):
        self.name = name
        self.news = news  # the news at stake, for the messages
        self.lay = lay  # (checker, home) -> None
        self.command = command  # yeb's arguments, run at RUNNING
        # (sentinel after the power loss) -> the version the news queued
        # from then on must start from; None for a first install
        self.start = start
        # the record written must survive once the run reported success
        self.must_last = must_last


class Checker:
    def __init__(self, yeb, yeb_home, work):
        self.yeb, self.yeb_home, self.work = yeb, yeb_home, work

    def run_yeb(self, home, args, version=RUNNING, strace=None):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("YEB_")}
        env.update(VOR_HOME=home, CLAUDE_PLUGIN_ROOT=home, HOME=home,
                   USERPROFILE=home, VOR_OVERRIDE_PKG_VERSION=version,
                   VOR_TRAMPOLINE_GUARD="1")
        front = strace or []
        return subprocess.run(front + [self.yeb] + args, env=env,
                              input=PAYLOAD if args == ["hook-idle"] else b"",
                              capture_output=True, timeout=60)

    def lay(self, home, version, entries="2"):
        subprocess.run([self.yeb_home, "lay", home, version, entries],
                       check=True, capture_output=True)


def snapshot(home):
    files, folders = {}, {""}
    for root, dirs, names in os.walk(home):
        rel = os.path.relpath(root, home)
        rel = "" if rel == "." else rel
        for name in dirs:
            folders.add(os.path.join(rel, name))
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                files[os.path.join(rel, name)] = f.read()
    return files, folders


def materialize(home, files, folders):
    os.makedirs(home)
    for path in sorted(folders):
        if path:
            os.makedirs(os.path.join(home, path), mode=0o700, exist_ok=True)
    for path, content in files.items():
        target = os.path.join(home, path)
        os.makedirs(os.path.dirname(target), mode=0o700, exist_ok=True)
        with open(target, "wb") as f:
            f.write(content)
    # yeb trusts only folders that others cannot write to.
    for root, dirs, _ in os.walk(home):
        for name in dirs:
            os.chmod(os.path.join(root, name), 0o700)
    os.chmod(home, 0o700)


def read_spool(home):
    """(the (old, new) versions of each version-change row in queueing
    order, the integrity check's verdict); ([], "ok") without a spool."""
    path = os.path.join(home, SPOOL)
    if not os.path.exists(path):
        return [], "ok"
    try:
        db = sqlite3.connect(path)
        try:
            integrity = "; ".join(
                r[0] for r in db.execute("PRAGMA integrity_check"))
            try:
                bodies = [r[0] for r in db.execute(
                    "SELECT body FROM messages WHERE from_id = "
                    "'version-change' ORDER BY id")]
            except sqlite3.OperationalError:
                bodies = []
            return [news_of(body) for body in bodies], integrity
        finally:
            db.close()
    except sqlite3.DatabaseError as error:
        return [], f"unreadable: {error}"


NEWS = re.compile(r"<old>([^<]*)</old>.*<new>([^<]*)</new>", re.S)


def news_of(body):
    match = NEWS.search(body or "")
    return (match.group(1), match.group(2)) if match else ("?", "?")


def shown_news(news):
    return ", ".join(f"{old} -> {new}" for old, new in news) or "none"


def chain_problems(news, start, turn):
    """What is lost or repeated in NEWS, which must lead from the version
    recorded at START to NEXT, each upgrade once; no news when START is
    None (a first install)."""
    if start is None:
        return ([] if not news else
                [f"a first install announced {shown_news(news)} after {turn}"])
    repeated = sorted({n for n in news if news.count(n) > 1})
    if repeated:
        return [f"the upgrade {shown_news(repeated)} is queued twice after "
                f"{turn} (queued: {shown_news(news)})"]
    problems, at, passed = [], start, []
    for old, new in news:
        if old in passed:
            problems.append(f"the upgrade from {old} is queued twice after "
                            f"{turn} (queued: {shown_news(news)})")
        elif old != at:
            problems.append(f"the upgrade {at} -> {old} is lost after {turn} "
                            f"(queued: {shown_news(news)})")
        passed.append(at)
        at = new
    if at != NEXT:
        problems.append(f"the upgrade {at} -> {NEXT} is lost after {turn} "
                        f"(queued: {shown_news(news)})")
    return problems


def leftovers(home):
    files, folders = snapshot(home)
    return [path for path in sorted(files) + sorted(folders)
            if path and path not in KEPT]


def records(sentinel, version):
    try:
        return json.loads(sentinel) == {"version": version}
    except (TypeError, ValueError):
        return False


def shown_sentinel(content):
    return "(none)" if content is None else content.decode(errors="replace")


def read_file(path):
    return open(path, "rb").read() if os.path.exists(path) else None


def judge(checker, kind, state_home, old_sentinel, new_sentinel, baseline,
          finished):
    """The problems of one state, checked as the idle runs after the power
    loss meet it; empty when it is sound. FINISHED: the traced run had ended
    and reported success."""
    problems = []
    path = os.path.join(state_home, SENTINEL)
    after_loss = read_file(path)
    if after_loss not in (old_sentinel, new_sentinel):
        problems.append(
            f"the sentinel is neither the old record "
            f"{shown_sentinel(old_sentinel)} nor the new one "
            f"{shown_sentinel(new_sentinel)}: {shown_sentinel(after_loss)}")
    if finished and kind.must_last and after_loss != new_sentinel:
        problems.append(f"{kind.news} is lost: the run reported success, "
                        f"the sentinel is {shown_sentinel(after_loss)}")
    start = kind.start(after_loss)
    # The user may upgrade again before the next idle: a later version makes
    # the next run announce from whatever record the power loss left, so a
    # lost or repeated upgrade shows in the chain of news.
    for turn in ("the next idle run", "the idle run after it"):
        ran = checker.run_yeb(state_home, ["hook-idle"], NEXT)
        if ran.returncode != 0 or ran.stderr:
            problems.append(
                f"{turn} tripped: status {ran.returncode}, stderr "
                f"{ran.stderr.decode(errors='replace').strip()}")
        news, integrity = read_spool(state_home)
        if integrity != "ok":
            problems.append(f"after {turn} the spool fails PRAGMA "
                            f"integrity_check: {integrity}")
        problems += chain_problems(news[baseline:], start, turn)
        sentinel = read_file(path)
        if not records(sentinel, NEXT):
            problems.append(f"after {turn} the sentinel is "
                            f"{shown_sentinel(sentinel)}, not the record of "
                            f"{NEXT}")
        left = leftovers(state_home)
        if left:
            problems.append(f"after {turn} left behind: {' '.join(left)}")
        if problems:
            break
    return problems


def describe(op):
    if op[0] in ("open", "write", "truncate", "flush", "unlink", "mkdir"):
        detail = {"open": "create/open", "write": "write", "truncate": "cut",
                  "flush": "flush", "unlink": "unlink", "mkdir": "mkdir"}[op[0]]
        return f"{detail} {op[1] or '<home>'}"
    if op[0] == "rename":
        return f"rename {op[1]} -> {op[2]}"
    return op[0]


def check_kind(checker, kind, args):
    home = os.path.realpath(tempfile.mkdtemp(dir=checker.work, prefix=kind.name))
    shutil.rmtree(home)
    kind.lay(checker, home)
    files, folders = snapshot(home)
    old_sentinel = files.get(SENTINEL)
    baseline = len(read_spool(home)[0]) if SPOOL in files else 0
    trace = home + ".trace"
    ran = checker.run_yeb(home, kind.command, RUNNING, strace=[
        "strace", "-f", "-qq", "-xx", "-s", "4194304", "-y", "-e",
        f"trace={TRACED}", "-o", trace])
    if ran.returncode != 0:
        return 0, 0, [f"{kind.name}: the traced run failed with status "
                      f"{ran.returncode}: {ran.stderr.decode(errors='replace')}"]
    new_sentinel = snapshot(home)[0].get(SENTINEL)
    ops = parse_trace(trace, home)
    disk = Disk(files, folders)
    rng = random.Random(args.seed)
    seen, failures, checked = set(), [], 0
    samples = 48 if args.full else args.samples
    for point in range(len(ops) + 1):
        if point > 0:
            disk.apply(ops[point - 1])
        where = ("before the first call" if point == 0 else
                 f"after call {point} of {len(ops)} ({describe(ops[point - 1])})")
        for label, state_files, state_folders in crash_states(
                disk, rng, samples, args.full):
            # A state left after the run ended is judged more strictly
            # than the same state in the middle of it.
            finished = point == len(ops)
            digest = hashlib.sha256(repr((sorted(state_files.items()),
                                          sorted(state_folders),
                                          finished)).encode()).digest()
            if digest in seen:
                continue
            seen.add(digest)
            checked += 1
            state_home = os.path.join(checker.work, f"{kind.name}-state-{checked}")
            materialize(state_home, state_files, state_folders)
            problems = judge(checker, kind, state_home, old_sentinel,
                             new_sentinel, baseline, finished)
            shutil.rmtree(state_home)
            if problems:
                failures.append(f"FAIL {kind.name}: power loss {where}, state "
                                f"'{label}': {'; '.join(problems)}")
    return len(ops), checked, failures


def kinds():
    def lay_upgrade(checker, home):
        checker.lay(home, "1.10.9")

    def lay_rows(checker, home):
        # An earlier upgrade already queued its row and made the spool.
        checker.lay(home, "1.10.8", "3")
        ran = checker.run_yeb(home, ["hook-idle"], "1.10.9")
        if ran.returncode != 0 or ran.stderr:
            raise SystemExit("power_loss: the earlier upgrade failed: "
                             + ran.stderr.decode(errors="replace"))

    def lay_first(checker, home):
        checker.lay(home, "1.10.9")
        os.remove(os.path.join(home, SENTINEL))

    def lay_equal(checker, home):
        checker.lay(home, RUNNING)

    # The version the news after the power loss must start from, given the
    # sentinel it left.
    recorded = lambda sentinel: next(
        (v for v in ("1.10.9", RUNNING) if records(sentinel, v)), None)
    return [
        Kind("upgrade_fresh_spool", "the upgrade 1.10.9 -> 1.10.10",
             lay_upgrade, ["hook-idle"], lambda _: "1.10.9"),
        Kind("upgrade_spool_with_rows", "the upgrade 1.10.9 -> 1.10.10",
             lay_rows, ["hook-idle"], lambda _: "1.10.9"),
        Kind("first_install", "the first install of 1.10.10",
             lay_first, ["hook-idle"], recorded),
        Kind("equal_record", "the record of 1.10.10",
             lay_equal, ["hook-idle"], recorded),
        # A rollback reported done must survive; until then the old record
        # may stand.
        Kind("version_remind", "the rollback to 1.10.9 by version-remind",
             lay_equal, ["version-remind", "1.10.9"], recorded,
             must_last=True),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--full", action="store_true",
                        default=os.environ.get("POWER_LOSS_FULL") == "1")
    parser.add_argument("--samples", type=int, default=4)
    parser.add_argument("--seed", type=int, default=29)
    parser.add_argument("--kind", action="append")
    parser.add_argument("yeb")
    parser.add_argument("yeb_home")
    args = parser.parse_args()
    if shutil.which("strace") is None:
        print("power_loss: strace is needed; skipped")
        return 77
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    failed = 0
    with tempfile.TemporaryDirectory(dir=base, prefix="power-loss-") as work:
        checker = Checker(os.path.realpath(args.yeb),
                          os.path.realpath(args.yeb_home), work)
        for kind in kinds():
            if args.kind and kind.name not in args.kind:
                continue
            started = time.monotonic()
            calls, checked, failures = check_kind(checker, kind, args)
            for failure in failures:
                print(failure)
            failed += len(failures)
            print(f"power loss {kind.name}: {calls} calls, {checked} distinct "
                  f"states checked, {len(failures)} failed, "
                  f"{time.monotonic() - started:.1f}s", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
