#!/usr/bin/env python3
"""Build a deterministic directory tree for walk benchmarks.

    make_tree.py DIR [--entries N] [--seed S] [--flat | --chain D | --grid D,N,KIND] [--names unicode|nfd]
                 [--jobs J] [--force]

The same --entries, --seed, --flat and --chain always give the same tree: the same
names, sizes, modes, times and archive bytes, whatever --jobs is.  (The
order in which getdents64 returns a directory is the file system's own.)

--entries counts every directory and file created below DIR.  Shape: about
one entry in eleven is a directory; directories nest up to 8 levels below
DIR and hold 1 to 2,000 entries each, most of them a handful and a few near
the cap.  File names mix cases and extensions (.c .C .h .txt .TXT .zip .lzh
... and none).  No name begins with a period: the tools measured treat such
names differently by default (listed, hidden, pruned), so a tree without
them gives every tool the same work.
Files named *.zip or *.lzh (any case) are real archives with a few stored
members; the LZH ones use header levels 0, 1 and 2.  Every other file is
sparse (ftruncate), a few of them above 4 GiB, so the tree costs inodes
rather than disk space.  Times run from 1985 to the end of 2026, biased to
recent years; some files are read-only.

--flat puts N files into DIR itself, with no subdirectory.

--names unicode makes the same tree, entry for entry, with the letters of each
name before its first period written in another script: Latin with
diacritics (two of them as combining accents), Greek, Cyrillic or CJK, one
per word, the case kept; extensions, digits and archive members stay ASCII.
--names nfd makes that tree with every name stored decomposed (NFD), as a
Mac writes names: each accented letter a base letter and its marks.

--chain D makes D directories, each inside the one before, and spreads the
other N - D entries evenly over them as files (DIR itself holds the first
directory alone): a tree whose walk cannot run ahead, since each directory
is known only once its parent is read.  Its deepest paths are far longer
than PATH_MAX, so it is made through directory descriptors.

--grid D,N,dirs makes D directories in DIR, each holding N empty
subdirectories (a fan-out: thousands of directories to open, nothing in
them); --grid D,N,files makes D directories of N empty files each (a wide
tree: large directories, each read ahead whole).  --entries is ignored.

A file DIR.make_tree beside the tree records the arguments and the counts;
outside the tree, it is seen by no walk that is measured.
"""
import argparse
import collections
import io
import json
import multiprocessing
import os
import random
import shutil
import struct
import sys
import time
import unicodedata
import zipfile

FORMAT = 2                   # bump when the same arguments would give a new tree
TIME_FIRST = 473385600       # 1985-01-01 00:00:00 UTC
TIME_LAST = 1796083200       # 2026-12-01 00:00:00 UTC
RECENT_FIRST = 1483228800    # 2017-01-01: most files are from the last decade
MAX_DEPTH = 8
MAX_ENTRIES = 2000
DIR_SHARE = 0.09             # directories per entry

# Extensions and their weights; '' is a name without extension.
EXTENSIONS = [
    ('.c', 9), ('.C', 2), ('.h', 7), ('.H', 1), ('.txt', 7), ('.TXT', 3),
    ('.Txt', 0.3), ('.zip', 1.2), ('.ZIP', 0.6), ('.Zip', 0.1),
    ('.lzh', 0.6), ('.LZH', 0.4), ('.cpp', 4), ('.hpp', 1), ('.o', 4),
    ('.obj', 1), ('.OBJ', 0.5), ('.exe', 1), ('.EXE', 1), ('.dll', 1),
    ('.DLL', 0.5), ('.cmd', 0.5), ('.CMD', 0.5), ('.bat', 0.3),
    ('.ini', 1), ('.INI', 0.5), ('.doc', 2), ('.DOC', 1), ('.md', 2),
    ('.html', 2), ('.js', 2), ('.json', 1), ('.py', 3), ('.png', 3),
    ('.jpg', 2), ('.JPG', 0.5), ('.gz', 1), ('.tar.gz', 1), ('.log', 2),
    ('.bak', 1), ('.BAK', 0.5), ('.c.orig', 0.2), ('.1', 0.5),
    ('.so', 1), ('.a', 0.5), ('', 10),
]
SYLLABLES = ('ka ro mi te lu an or ex in pro sys lib dat con fig mak net io '
             'win dos zip arc ver tmp old new src doc img usr bin inc obj '
             'foo bar baz max min str buf mem log cfg app srv cli kbd vio '
             'mou dev drv hpfs fat ea os two pm wp read me main util').split()
# Surnames, so that sounds-like patterns have something to find.
SURNAMES = ('smith smyth smythe schmidt smit smitt jones johns brown braun '
            'miller muller meyer maier taylor').split()
DIR_WORDS = ('src lib include doc docs bin obj test tests util share man '
             'examples contrib build Backup OLD Projects Work Archive data '
             'assets images Drivers SYSTEM Temp misc tools scripts etc '
             'legacy Mail OS2 DLL BOOK HELP NETWARE MUGLIB Desktop').split()
# --names unicode: the letters a to z in each script, lower case (upper case for
# CJK is a second row of ideographs). Each maps one letter to one character or
# to one base letter with a combining mark that no other letter uses alone, so
# that different names stay different in every case.
SCRIPTS = (
    ['á', 'b', 'ç', 'd', 'e\u0301', 'f', 'ğ', 'h', 'ï', 'j', 'k', 'ł', 'm', 'ñ', 'ö', 'p', 'q',
     'ř', 'ş', 't', 'u\u0308', 'v', 'w', 'x', 'ÿ', 'ž'],
    list('αβψδεφγηιξκλμνοπθρστυωώχύζ'),
    list('абцдефгхийклмнопщрстувшжыз'),
)
CJK_LOWER = [chr(0x6587 + 3 * i) for i in range(26)]
CJK_UPPER = [chr(0x5C71 + 3 * i) for i in range(26)]
NAMES = {'kind': 'ascii'}


def use_names(kind):
    """Sets how names are written on the disk: 'ascii' as made, 'unicode' in other scripts,
    'nfd' in other scripts and decomposed."""
    NAMES['kind'] = kind


def in_script(word):
    """One run of ASCII letters in the script its letters choose, each letter's case kept."""
    script = sum(ord(c) for c in word.lower()) % (len(SCRIPTS) + 1)
    out = []
    for c in word:
        i = ord(c.lower()) - ord('a')
        if script == len(SCRIPTS):
            out.append(CJK_UPPER[i] if c.isupper() else CJK_LOWER[i])
        else:
            out.append(SCRIPTS[script][i].upper() if c.isupper() else SCRIPTS[script][i])
    return ''.join(out)


def on_disk(name):
    """The name as it is written on the disk (see --names)."""
    if NAMES['kind'] == 'ascii':
        return name
    stem, dot, rest = name.partition('.')
    out, run = [], []
    for c in stem + '\0':
        if 'a' <= c.lower() <= 'z' and c.isascii():
            run.append(c)
            continue
        if run:
            out.append(in_script(''.join(run)))
            run = []
        out.append(c)
    written = ''.join(out[:-1]) + dot + rest
    return unicodedata.normalize('NFD', written) if NAMES['kind'] == 'nfd' else written




def cased(rng, text):
    """The text in one of the letter cases that real trees mix."""
    r = rng.random()
    if r < 0.50:
        return text.lower()
    if r < 0.75:
        return text.upper()
    if r < 0.95:
        return text[:1].upper() + text[1:].lower()
    return ''.join(c.upper() if rng.random() < 0.5 else c.lower() for c in text)


def base_name(rng):
    """A file or directory name without extension."""
    r = rng.random()
    if r < 0.03:
        word = rng.choice(SURNAMES)
    elif r < 0.05:
        # A long name, as modern trees have them.
        word = '_'.join(rng.choice(SYLLABLES) for _ in range(rng.randint(12, 30)))
    else:
        parts = [rng.choice(SYLLABLES) for _ in range(rng.randint(1, 3))]
        glue = rng.choice(('', '', '', '_', '-', ' '))
        word = glue.join(parts)
    if rng.random() < 0.3:
        word += str(rng.randint(0, 999))
    return cased(rng, word)


EXT_NAMES = [e for e, _ in EXTENSIONS]
EXT_CUM = []
_total = 0.0
for _, weight in EXTENSIONS:
    _total += weight
    EXT_CUM.append(_total)


def file_time(rng):
    """A last-write time in seconds since the epoch."""
    if rng.random() < 0.6:
        return rng.randint(RECENT_FIRST, TIME_LAST)
    return rng.randint(TIME_FIRST, TIME_LAST)


def file_size(rng):
    """The size of a sparse file in bytes."""
    r = rng.random()
    if r < 0.05:
        return 0
    if r < 0.9993:
        return int(10 ** rng.uniform(0, 6))
    if r < 0.99995:
        return rng.randint(1 << 20, 4 << 30)
    return rng.randint((4 << 30) + 1, 64 << 30)


def dos_stamp(seconds):
    """The packed (date, time) words of a UTC time in seconds."""
    t = time.gmtime(seconds)
    date = ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday
    clock = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2)
    return date, clock


def member_names(rng, count):
    """Stored member paths for an archive, '/'-separated."""
    names = []
    folders = [''] + [cased(rng, rng.choice(DIR_WORDS)) + '/' for _ in range(3)]
    for _ in range(count):
        ext = EXT_NAMES[bisect_right(EXT_CUM, rng.random() * EXT_CUM[-1])]
        name = rng.choice(folders) + base_name(rng) + ext
        if name not in names:
            names.append(name)
    return names


def bisect_right(seq, x):
    lo, hi = 0, len(seq)
    while lo < hi:
        mid = (lo + hi) // 2
        if x < seq[mid]:
            hi = mid
        else:
            lo = mid + 1
    return min(lo, len(seq) - 1)


def zip_bytes(rng):
    """A small ZIP archive of stored members."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_STORED) as archive:
        for name in member_names(rng, rng.randint(1, 25)):
            if rng.random() < 0.05 and '/' in name:
                name = name.rsplit('/', 1)[0] + '/'   # a directory member
                if name in archive.NameToInfo:
                    continue
            info = zipfile.ZipInfo(name, time.gmtime(file_time(rng))[:6])
            info.compress_type = zipfile.ZIP_STORED
            data = b'' if name.endswith('/') else bytes(rng.randrange(256) for _ in range(rng.randint(0, 64)))
            archive.writestr(info, data)
        if rng.random() < 0.1:
            archive.comment = b'made for a benchmark'
    return buf.getvalue()


CRC16_TABLE = []
for _n in range(256):
    _c = _n
    for _ in range(8):
        _c = (_c >> 1) ^ 0xA001 if _c & 1 else _c >> 1
    CRC16_TABLE.append(_c)


def crc16(data, crc=0):
    for b in data:
        crc = (crc >> 8) ^ CRC16_TABLE[(crc ^ b) & 0xFF]
    return crc


def lzh_member(rng, level, path, data, seconds):
    """One LZH member (header and stored data) at header level 0, 1 or 2."""
    directory, _, name = path.rpartition('/')
    is_dir = path.endswith('/')
    method = b'-lhd-' if is_dir else b'-lh0-'
    if is_dir:
        data = b''
    crc = crc16(data)
    size = len(data)
    date, clock = dos_stamp(seconds)
    name_b = name.encode()
    dir_b = b''.join(part.encode() + b'\xff' for part in directory.split('/') if part)
    if level == 0:
        stored = (directory.replace('/', '\\') + '\\' if directory else '') + name
        stored_b = stored.encode()[:200]
        body = (method + struct.pack('<IIHHBB', size, size, clock, date, 0x20, 0)
                + bytes([len(stored_b)]) + stored_b + struct.pack('<H', crc))
        return bytes([len(body), sum(body) & 0xFF]) + body + data
    if level == 1:
        exts = []
        if dir_b:
            exts.append(b'\x02' + dir_b)
        if rng.random() < 0.5:
            exts.append(b'\x54' + struct.pack('<I', seconds))  # UNIX time stamp
        name_b = name_b[:200]
        ext_total = sum(len(e) + 2 for e in exts)
        first = len(exts[0]) + 2 if exts else 0
        body = (method + struct.pack('<IIHHBB', size + ext_total, size, clock, date, 0x20, 1)
                + bytes([len(name_b)]) + name_b + struct.pack('<H', crc) + b'U'
                + struct.pack('<H', first))
        out = bytes([len(body), sum(body) & 0xFF]) + body
        for i, ext in enumerate(exts):
            following = len(exts[i + 1]) + 2 if i + 1 < len(exts) else 0
            out += ext + struct.pack('<H', following)
        return out + data
    # Level 2: the header size counts the whole header; a size that is a
    # multiple of 256 would read as the end mark, so the name grows by one.
    while True:
        exts = [b'\x00\x00\x00', b'\x01' + name_b]
        if dir_b:
            exts.append(b'\x02' + dir_b)
        total = 26 + sum(len(e) + 2 for e in exts)
        if total & 0xFF:
            break
        name_b += b'_'
    out = bytearray(struct.pack('<H', total) + method
                    + struct.pack('<IIIBB', size, size, seconds, 0x20, 2)
                    + struct.pack('<H', crc) + b'U' + struct.pack('<H', len(exts[0]) + 2))
    for i, ext in enumerate(exts):
        following = len(exts[i + 1]) + 2 if i + 1 < len(exts) else 0
        out += ext + struct.pack('<H', following)
    header_crc = crc16(out)
    out[27:29] = struct.pack('<H', header_crc)   # the common header's CRC field
    return bytes(out) + data


def lzh_bytes(rng):
    """A small LZH archive of stored members, ended by a zero byte."""
    level = rng.choice((0, 1, 2))
    out = bytearray()
    for path in member_names(rng, rng.randint(1, 20)):
        if level and rng.random() < 0.05 and '/' in path:
            path = path.rsplit('/', 1)[0] + '/'
        data = bytes(rng.randrange(256) for _ in range(rng.randint(0, 64)))
        out += lzh_member(rng, level, path, data, file_time(rng))
    out += b'\x00'
    return bytes(out)


def fill_dir(task):
    """Create the files of one directory; return counts of what was made."""
    root, index, relpath, count, taken, seed, flat_base = task
    dir_fd = os.open(os.path.join(root, relpath), os.O_RDONLY | os.O_DIRECTORY)
    try:
        return fill_dir_fd(dir_fd, index, count, taken, seed, flat_base)
    finally:
        os.close(dir_fd)


def fill_dir_fd(dir_fd, index, count, taken, seed, flat_base):
    """Create count files in the open directory dir_fd; return counts of what was made."""
    rng = random.Random(f'{seed}:{index}')
    names = set(taken)
    stats = collections.Counter()
    for i in range(count):
        ext = EXT_NAMES[bisect_right(EXT_CUM, rng.random() * EXT_CUM[-1])]
        name = base_name(rng) + ext
        if flat_base is not None:
            # One directory holds every name: the index keeps them apart.
            stem, dot, ext = name.partition('.')
            name = f'{stem}{flat_base + i}{dot}{ext}'
        while name in names:
            name = cased(rng, rng.choice(SYLLABLES)) + str(rng.randint(0, 99999)) + name
        names.add(name)
        low = name.lower()
        content = None
        if low.endswith('.zip'):
            content = zip_bytes(rng) if rng.random() < 0.97 else b'not an archive\n'
            stats['zip'] += 1
        elif low.endswith('.lzh'):
            content = lzh_bytes(rng) if rng.random() < 0.97 else b'-lh5- truncated'
            stats['lzh'] += 1
        size = len(content) if content is not None else file_size(rng)
        seconds = file_time(rng)
        read_only = rng.random() < 0.03
        fd = os.open(on_disk(name), os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC,
                     0o644, dir_fd=dir_fd)
        try:
            if content:
                os.write(fd, content)
            elif size:
                os.ftruncate(fd, size)
            os.utime(fd, (seconds, seconds))
            if read_only:
                os.fchmod(fd, 0o444)
        finally:
            os.close(fd)
        stats['files'] += 1
        stats['bytes'] += size
        if size > 4 << 30:
            stats['above_4gib'] += 1
        if read_only:
            stats['read_only'] += 1
    return stats


def make_chain(root, depth, entries, seed):
    """Makes the chain of depth directories below root, the files spread over
    them; returns (counts, record fields)."""
    if entries < depth:
        raise SystemExit('make_tree: a chain needs at least as many entries as directories')
    rng = random.Random(f'{seed}:chain')
    n_files = entries - depth
    stats = collections.Counter()
    def fill(fd, level, taken):
        count = n_files * level // depth - n_files * (level - 1) // depth
        stats.update(fill_dir_fd(fd, level, count, taken, seed, None))
        # Creating entries changes a directory's time: it is set last.
        seconds = dir_time(rng)
        os.utime(fd, (seconds, seconds))

    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for level in range(1, depth + 1):
            name = cased(rng, rng.choice(DIR_WORDS))
            os.mkdir(on_disk(name), dir_fd=fd)
            if level > 1:
                fill(fd, level - 1, (name,))
            child = os.open(on_disk(name), os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = child
        fill(fd, depth, ())
    finally:
        os.close(fd)
    return stats, {'dirs': depth, 'max_depth': depth,
                   'largest_dir': max(1, -(-n_files // depth) + 1)}


class Plan:
    """The directories of the tree and how many files each holds."""

    def __init__(self, entries, seed, flat):
        rng = random.Random(f'{seed}:plan')
        self.parent = [-1]         # index of the parent directory
        self.depth = [0]           # levels below the root
        self.name = ['']           # the directory's own name
        self.kids = [[]]           # names of the subdirectories
        if flat:
            self.files = [entries]
            return
        n_dirs = max(1, round(entries * DIR_SHARE))
        tickets = [0]              # preferential attachment: one per child, plus one
        while len(self.parent) < n_dirs:
            if rng.random() < 0.25 and len(self.parent) > 1:
                parent = len(self.parent) - 1 - rng.randrange(min(6, len(self.parent) - 1))
            else:
                parent = rng.choice(tickets)
            if self.depth[parent] >= MAX_DEPTH or len(self.kids[parent]) >= MAX_ENTRIES // 2:
                continue
            self._add(rng, parent)
            tickets.append(parent)
            tickets.append(len(self.parent) - 1)
        n_files = entries - (len(self.parent) - 1)
        if n_files < 0:
            raise SystemExit('make_tree: too few entries for a tree; use --flat')
        self.files = self._spread(rng, n_files)

    def _add(self, rng, parent):
        names = self.kids[parent]
        while True:
            if rng.random() < 0.5:
                name = cased(rng, rng.choice(DIR_WORDS))
            else:
                name = base_name(rng)
            if rng.random() < 0.005:
                name += rng.choice(('.old', '.D', '.ZIP', '.lzh'))
            if name not in names:
                break
        names.append(name)
        self.parent.append(parent)
        self.depth.append(self.depth[parent] + 1)
        self.name.append(name)
        self.kids.append([])
        return len(self.parent) - 1

    def _spread(self, rng, n_files):
        """Files per directory: heavy-tailed, at least one entry per directory."""
        n = len(self.parent)
        files = [0 if self.kids[i] else 1 for i in range(n)]
        left = n_files - sum(files)
        if left < 0:
            raise SystemExit('make_tree: too few entries for a tree; use --flat')
        weights = [min(rng.paretovariate(1.05), 5000.0) for _ in range(n)]
        room = [MAX_ENTRIES - len(self.kids[i]) - files[i] for i in range(n)]
        while left > 0:
            open_dirs = [i for i in range(n) if room[i] > 0]
            if not open_dirs:
                raise SystemExit('make_tree: too many entries for the directories')
            cum = []
            total = 0.0
            for i in open_dirs:
                total += weights[i]
                cum.append(total)
            picks = collections.Counter(rng.choices(open_dirs, cum_weights=cum, k=left))
            left = 0
            for i in sorted(picks):
                take = min(picks[i], room[i])
                files[i] += take
                room[i] -= take
                left += picks[i] - take
        return files

    def path(self, i):
        parts = []
        while i > 0:
            parts.append(on_disk(self.name[i]))
            i = self.parent[i]
        return os.path.join(*reversed(parts)) if parts else '.'


def dir_time(rng):
    return file_time(rng)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('dir', help='directory to fill (created; must be empty or absent)')
    ap.add_argument('--entries', type=int, default=220000, metavar='N', help='entries to create (default 220000)')
    ap.add_argument('--seed', type=int, default=1, metavar='S', help='seed (default 1)')
    ap.add_argument('--flat', action='store_true', help='one directory of N files')
    ap.add_argument('--chain', type=int, metavar='D',
                    help='D directories, each inside the one before, with the other entries as files')
    ap.add_argument('--grid', metavar='D,N,KIND',
                    help='D directories of N empty subdirectories (KIND dirs) or files (KIND files)')
    ap.add_argument('--names', choices=('ascii', 'unicode', 'nfd'), default='ascii',
                    help='ascii (default), the letters of the names in other scripts, or that stored decomposed')
    ap.add_argument('--jobs', type=int, default=min(os.cpu_count() or 1, 16), metavar='J',
                    help='processes that create files (default: the processors, at most 16)')
    ap.add_argument('--force', action='store_true', help='remove DIR first if it exists')
    args = ap.parse_args()
    if args.entries < 1:
        ap.error('--entries must be at least 1')
    if args.chain is not None and (args.flat or args.chain < 1):
        ap.error('--chain takes a depth of at least 1, and not with --flat')
    grid = None
    if args.grid:
        parts = args.grid.split(',')
        if len(parts) != 3 or not parts[0].isdigit() or not parts[1].isdigit() \
                or parts[2] not in ('dirs', 'files') or args.flat or args.chain:
            ap.error('--grid takes D,N,dirs or D,N,files, and not with --flat or --chain')
        grid = [int(parts[0]), int(parts[1]), parts[2]]

    root = os.path.abspath(args.dir)
    if os.path.basename(root).startswith('.'):
        ap.error('the tree directory must not be a dot-name')
    if os.path.lexists(root):
        if args.force:
            shutil.rmtree(root)
        elif os.listdir(root):
            sys.exit(f'make_tree: {root} is not empty (use --force to replace it)')
    # A tree left half made must not pass for the one an old record describes.
    if os.path.lexists(record_path(root)):
        os.remove(record_path(root))
    started = time.monotonic()
    if grid:
        os.makedirs(root, exist_ok=True)
        stats, shape = make_grid(root, *grid)
        write_record(root, started, dict(shape, format=FORMAT, entries=args.entries, seed=args.seed,
                                         flat=False, chain=None, grid=grid), stats)
        return
    use_names(args.names)
    names = {} if args.names == 'ascii' else {'names': args.names}
    if args.chain:
        os.makedirs(root, exist_ok=True)
        stats, shape = make_chain(root, args.chain, args.entries, args.seed)
        write_record(root, started, dict(shape, format=FORMAT, entries=args.entries, seed=args.seed,
                                         flat=False, chain=args.chain, **names), stats)
        return
    plan = Plan(args.entries, args.seed, args.flat)

    os.makedirs(root, exist_ok=True)
    for i in range(1, len(plan.parent)):
        os.mkdir(os.path.join(root, plan.path(i)))

    tasks = []
    if args.flat:
        chunk = 5000
        for start in range(0, args.entries, chunk):
            tasks.append((root, start // chunk, '.', min(chunk, args.entries - start), (), args.seed, start))
    else:
        for i, count in enumerate(plan.files):
            if count:
                tasks.append((root, i, plan.path(i), count, tuple(plan.kids[i]), args.seed, None))
    tasks.sort(key=lambda t: -t[3])   # big directories first, for an even spread
    stats = collections.Counter()
    if args.jobs > 1 and len(tasks) > 1:
        with multiprocessing.Pool(args.jobs, initializer=use_names, initargs=(args.names,)) as pool:
            for part in pool.imap_unordered(fill_dir, tasks, chunksize=16):
                stats.update(part)
    else:
        for task in tasks:
            stats.update(fill_dir(task))

    # Directory times last: creating entries changes them.
    rng = random.Random(f'{args.seed}:dirtimes')
    for i in range(len(plan.parent) - 1, 0, -1):
        seconds = dir_time(rng)
        os.utime(os.path.join(root, plan.path(i)), (seconds, seconds))

    shape = {
        'format': FORMAT, 'entries': args.entries, 'seed': args.seed, 'flat': args.flat,
        'dirs': len(plan.parent) - 1, 'max_depth': max(plan.depth),
        'largest_dir': max(len(plan.kids[i]) + plan.files[i] for i in range(len(plan.parent))),
        **names,
    }
    write_record(root, started, shape, stats)


def make_grid(root, dirs, per_dir, kind):
    """Makes dirs directories below root, each with per_dir empty subdirectories or files."""
    for d in range(dirs):
        top = os.path.join(root, f'd{d:04d}')
        os.mkdir(top)
        for i in range(per_dir):
            if kind == 'dirs':
                os.mkdir(os.path.join(top, f's{i:05d}'))
            else:
                open(os.path.join(top, f'file-{i:05d}.txt'), 'w').close()
    stats = collections.Counter(files=0 if kind == 'dirs' else dirs * per_dir)
    shape = {'dirs': dirs * (per_dir + 1) if kind == 'dirs' else dirs,
             'largest_dir': max(dirs, per_dir), 'max_depth': 2 if kind == 'dirs' else 1}
    return stats, shape


def record_path(root):
    """Where the record of the tree at root lies: beside it, DIR.make_tree."""
    return os.path.normpath(os.path.abspath(root)) + '.make_tree'


def write_record(root, started, shape, stats):
    """Writes DIR.make_tree from the tree's shape and the counts of what was made, and
    prints it."""
    record = dict(shape, files=stats['files'], zip=stats['zip'],
                  lzh=stats['lzh'], above_4gib=stats['above_4gib'],
                  read_only=stats['read_only'], apparent_bytes=stats['bytes'])
    with open(record_path(root), 'w') as out:
        json.dump(record, out, indent=1, sort_keys=True)
        out.write('\n')
    record['seconds'] = round(time.monotonic() - started, 1)
    print(json.dumps(record, sort_keys=True))


if __name__ == '__main__':
    main()
