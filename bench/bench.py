#!/usr/bin/env python3
"""Speed of parvane against its peers, one process per page.

Builds a corpus from the machine's manual tree in a temporary directory,
converts every page once with each tool (parvane, mandoc -Thtml,
groff -Thtml -mandoc, and the floor: cat PAGE > /dev/null), the tools taking
turns page by page, and prints pages per second, the median and 95th
percentile of the milliseconds per page, peak memory, failed pages, the
ratios between the tools, and each tool's net time per page (its wall time
minus the floor's on the same page).  Then the instructions that each tool
spends on three reference pages (valgrind's callgrind), the conversion of
generated pages of 100 KB, 1 MB and 4 MB, and the browser's lookups.

Usually run through bench/run.sh, which builds the programs and installs
the peers.
"""
import argparse
import bz2
import gzip
import hashlib
import lzma
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MAN_ROOT = '/usr/share/man'
TIMEOUT = 60  # seconds a tool may spend on one page


# ---- corpus -----------------------------------------------------------------

def read_page(path):
    if path.endswith('.gz'):
        return gzip.open(path).read()
    if path.endswith('.bz2'):
        return bz2.open(path).read()
    if path.endswith(('.xz', '.lzma')):
        return lzma.open(path).read()
    with open(path, 'rb') as f:
        return f.read()


def plain_name(name):
    for suffix in ('.gz', '.bz2', '.xz', '.lzma'):
        if name.endswith(suffix):
            return name[:-len(suffix)]
    return name


MDOC = re.compile(rb'^\.(Dd|Dt|Sh)\b', re.M)
TABLE = re.compile(rb'^\.TS', re.M)
LINK = re.compile(rb'\A\s*\.so\s+\S+\s*\Z')


def key(rel):
    return hashlib.sha1(rel.encode()).hexdigest()


def classify_tree(root):
    """Every page of the section directories (man1, man3, ...) of root, as
    (relative path, kind, size); symbolic links and pages that are only a
    .so link are left out.  Kinds: man, mdoc, table."""
    pages = []
    for section in sorted(os.listdir(root)):
        folder = os.path.join(root, section)
        if not section.startswith('man') or not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            try:
                data = read_page(path)
            except (OSError, EOFError, lzma.LZMAError):
                continue
            if LINK.match(data):
                continue
            kind = 'mdoc' if MDOC.search(data) else 'table' if TABLE.search(data) else 'man'
            pages.append((section + '/' + name, kind, len(data)))
    return pages


def median_page(pages):
    """The page of median size (ties broken by name)."""
    ordered = sorted(pages, key=lambda p: (p[2], p[0]))
    return ordered[len(ordered) // 2]


def build_corpus(root, dest, counts):
    """Decompresses a deterministic sample into dest/manN/...; returns the
    list of (path, kind) and the three reference pages."""
    pages = classify_tree(root)
    by_kind = {k: sorted((p for p in pages if p[1] == k), key=lambda p: key(p[0])) for k in ('man', 'mdoc', 'table')}
    chosen = []
    for kind in ('man', 'mdoc', 'table'):
        wanted = counts[kind]
        chosen += by_kind[kind] if wanted is None else by_kind[kind][:wanted]
    references = {
        'plain man page': median_page(by_kind['man']),
        'large mdoc page': max(by_kind['mdoc'], key=lambda p: (p[2], p[0])) if by_kind['mdoc'] else None,
        'page with a table': median_page(by_kind['table']) if by_kind['table'] else None,
    }
    written = {}

    def place(rel):
        section, name = rel.split('/', 1)
        target = os.path.join(dest, section, plain_name(name))
        if target not in written:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, 'wb') as f:
                f.write(read_page(os.path.join(root, rel)))
            written[target] = True
        return target

    corpus = []
    seen = set()
    for rel, kind, _ in sorted(chosen, key=lambda p: key(p[0])):
        target = place(rel)
        if target in seen:
            continue
        seen.add(target)
        corpus.append((target, kind))
    refs = {label: place(p[0]) for label, p in references.items() if p}
    return corpus, refs, len(pages)


# ---- running one process ----------------------------------------------------

LAUNCH = None  # bench_launch: runs one command and reports on it


def run_once(argv, cwd):
    """Runs argv through the launcher with standard input, output and error
    on /dev/null; returns (seconds, peak resident KiB, ok)."""
    report = subprocess.run([LAUNCH, str(TIMEOUT)] + argv, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, check=True).stdout.split()
    return float(report[0]), int(report[1]), report[2] == b'ok'


# ---- the comparison ---------------------------------------------------------

def percentile(values, fraction):
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(fraction * len(ordered) + 0.5)) - 1))
    return ordered[index]


def compare(tools, corpus, root):
    names = list(tools)
    times = {n: [] for n in names}
    peak = {n: 0 for n in names}
    failed = {n: 0 for n in names}
    for i, (page, _) in enumerate(corpus):
        order = names[i % len(names):] + names[:i % len(names)]
        for name in order:
            elapsed, rss, ok = run_once(tools[name] + [page], root)
            times[name].append(elapsed)
            peak[name] = max(peak[name], rss)
            if not ok:
                failed[name] += 1
        if (i + 1) % 100 == 0:
            print(f'  {i + 1}/{len(corpus)} pages', file=sys.stderr, flush=True)
    return times, peak, failed


def print_comparison(times, peak, failed, floor):
    names = list(times)
    count = len(times[floor])
    print(f'{"tool":<10} {"pages/s":>9} {"median ms":>10} {"p95 ms":>8} {"peak MB":>8} {"failed":>7} '
          f'{"total s":>8} {"net ms/page":>12} {"net median":>11}')
    for name in names:
        t = times[name]
        total = sum(t)
        net = [a - b for a, b in zip(t, times[floor])]
        print(f'{name:<10} {count / total:9.1f} {1000 * statistics.median(t):10.3f} '
              f'{1000 * percentile(t, 0.95):8.3f} {peak[name] / 1024:8.1f} {failed[name]:7d} '
              f'{total:8.2f} {1000 * sum(net) / count:12.3f} {1000 * statistics.median(net):11.3f}')
    print()
    base = sum(times['parvane'])
    for name in names:
        if name != 'parvane':
            print(f'wall time {name} / parvane: {sum(times[name]) / base:.2f}')
    print(f'wall time parvane / {floor}: {base / sum(times[floor]):.3f}')


# ---- instructions -----------------------------------------------------------

def instructions(argv, cwd):
    """Instructions of a run under callgrind, summed over every process it
    starts."""
    with tempfile.TemporaryDirectory() as out:
        result = subprocess.run(['valgrind', '--tool=callgrind', '--trace-children=yes',
                                 f'--callgrind-out-file={out}/callgrind.%p'] + argv,
                                cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, timeout=1200)
        counts = re.findall(rb'Collected : (\d+)', result.stderr)
        return sum(int(c) for c in counts)


# ---- scaling ----------------------------------------------------------------

def scaling(parvane, work):
    rows = []
    for label, size in (('100 KB', '100K'), ('1 MB', '1M'), ('4 MB', '4M')):
        page = os.path.join(work, 'generated', f'generated-{size}.7')
        os.makedirs(os.path.dirname(page), exist_ok=True)
        with open(page, 'w') as f:
            subprocess.run([sys.executable, os.path.join(HERE, 'make_page.py'), size], stdout=f, check=True)
        runs = [run_once([parvane, page], work) for _ in range(7)]
        elapsed = statistics.median(r[0] for r in runs)
        rss = max(r[1] for r in runs)
        rows.append((label, os.path.getsize(page), elapsed, rss, all(r[2] for r in runs)))
    return rows


# ---- the browser ------------------------------------------------------------

def section_directories(root):
    return sorted(os.path.join(root, d) for d in os.listdir(root)
                  if d.startswith('man') and os.path.isdir(os.path.join(root, d)))


def browser_lookups(tovik, lister, work, runs=41):
    """The median time of each lookup, the lookups taking turns run by run;
    with a lister, also the time of a bare listing of the directories a
    lookup in every section reads (man1 alone is what -w ls reads)."""
    conf = os.path.join(work, 'man.conf')
    with open(conf, 'w') as f:
        f.write('NROFF  nroff -mandoc -Tutf8\nPAGER  less\n')
    commands = []
    for args in (['-w', 'ls'], ['-W', '-a', 'ls'], ['-w', 'printf'], ['-W', '-a', 'printf']):
        commands.append((' '.join(['tovik'] + args), [tovik, '-C', conf, '-M', MAN_ROOT] + args, True))
    if lister:
        dirs = section_directories(MAN_ROOT)
        commands.append(('listing man1 alone', [lister, os.path.join(MAN_ROOT, 'man1')], False))
        commands.append((f'listing all {len(dirs)} man*', [lister] + dirs, False))
    samples = {label: [] for label, _, _ in commands}
    for i in range(runs):
        for label, argv, _ in commands[i % len(commands):] + commands[:i % len(commands)]:
            samples[label].append(run_once(argv, work)[0])
    return [(label, statistics.median(samples[label]), target) for label, _, target in commands]


def print_lookups(args, work, verdicts):
    print(f'\nbrowser lookups over {MAN_ROOT} (median of 41 runs, taking turns)')
    lister = os.path.abspath(args.list) if args.list else None
    for command, median, target in browser_lookups(os.path.abspath(args.tovik), lister, work):
        print(f'{command:<28} {1000 * median:8.2f} ms')
        if target:
            verdicts.append((f'{command} median under 20 ms', median < 0.020, f'{1000 * median:.2f} ms'))
    print_verdicts(verdicts)


def print_verdicts(verdicts):
    print('\ntargets')
    for what, ok, figure in verdicts:
        print(f'  {"met   " if ok else "MISSED"} {what}: {figure}')


# ---- main -------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--parvane', required=True)
    parser.add_argument('--tovik')
    parser.add_argument('--launch', required=True, help='the bench_launch program')
    parser.add_argument('--list', help='the bench_list program')
    parser.add_argument('--quick', action='store_true', help='about 200 pages')
    parser.add_argument('--skip-instructions', action='store_true')
    parser.add_argument('--keep', action='store_true', help='keep the temporary corpus')
    parser.add_argument('--lookups-only', action='store_true', help="only the browser's lookups")
    args = parser.parse_args()
    global LAUNCH
    LAUNCH = os.path.abspath(args.launch)
    if args.lookups_only:
        if not args.tovik:
            parser.error('--lookups-only needs --tovik')
        work = tempfile.mkdtemp(prefix='parvane-bench-')
        try:
            print_lookups(args, work, [])
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return

    counts = {'man': 130, 'mdoc': 30, 'table': 40} if args.quick else {'man': 1000, 'mdoc': None, 'table': 200}
    work = tempfile.mkdtemp(prefix='parvane-bench-')
    try:
        root = os.path.join(work, 'corpus')
        corpus, refs, tree_size = build_corpus(MAN_ROOT, root, counts)
        kinds = {k: sum(1 for _, kk in corpus if kk == k) for k in ('man', 'mdoc', 'table')}
        print(f'corpus: {len(corpus)} pages from {tree_size} in {MAN_ROOT} '
              f'({kinds["man"]} man, {kinds["mdoc"]} mdoc, {kinds["table"]} with tables)')
        tools = {
            'cat': ['/bin/cat'],
            'parvane': [os.path.abspath(args.parvane)],
            'mandoc': [shutil.which('mandoc'), '-Thtml'],
            'groff': [shutil.which('groff'), '-Thtml', '-mandoc'],
        }
        print(f'one process per page, the tools taking turns; the floor is cat PAGE > /dev/null\n')
        times, peak, failed = compare(tools, corpus, root)
        print_comparison(times, peak, failed, 'cat')
        count = len(corpus)
        net = {n: sum(a - b for a, b in zip(times[n], times['cat'])) / count for n in times}
        verdicts = [
            ('parvane net time per page <= 1/3 of mandoc', net['parvane'] <= net['mandoc'] / 3,
             f'{1000 * net["parvane"]:.3f} ms vs {1000 * net["mandoc"]:.3f} ms'),
            ('parvane wall time <= 1.2 x the cat floor', sum(times['parvane']) <= 1.2 * sum(times['cat']),
             f'{sum(times["parvane"]) / sum(times["cat"]):.3f} x'),
        ]

        if not args.skip_instructions:
            print('\ninstructions per page (callgrind, every process of the run)')
            print(f'{"page":<20} {"file":<28} {"bytes":>8} ' + ''.join(f'{n:>14}' for n in tools) +
                  f' {"parvane/mandoc":>15}')
            for label, page in refs.items():
                counts_i = {n: instructions(argv + [page], root) for n, argv in tools.items()}
                ratio = counts_i['parvane'] / counts_i['mandoc']
                print(f'{label:<20} {os.path.relpath(page, root):<28} {os.path.getsize(page):8d} ' +
                      ''.join(f'{counts_i[n]:14,d}' for n in tools) + f' {ratio:15.3f}')
                verdicts.append((f'parvane instructions <= 1/2 of mandoc ({label})', ratio <= 0.5, f'{ratio:.3f}'))

        print('\ngenerated pages (parvane, median of 7 runs)')
        print(f'{"page":<8} {"bytes":>9} {"seconds":>8} {"peak MB":>8} {"limit MB":>9}')
        rows = scaling(os.path.abspath(args.parvane), work)
        for label, size, elapsed, rss, ok in rows:
            limit = (4 * size + 8 * 1024 * 1024) / (1024 * 1024)
            print(f'{label:<8} {size:9d} {elapsed:8.3f} {rss / 1024:8.1f} {limit:9.1f}' + ('' if ok else '  FAILED'))
            verdicts.append((f'peak memory of the {label} page under 4 x size + 8 MB', rss * 1024 <= limit * 1024 * 1024,
                             f'{rss / 1024:.1f} MB'))
        t1, t4 = rows[1][2], rows[2][2]
        print(f'4 MB / 1 MB time: {t4 / t1:.2f}')
        verdicts.append(('4 MB page within 5 x the 1 MB time', t4 <= 5 * t1, f'{t4 / t1:.2f} x'))
        verdicts.append(('4 MB page under 2 s', t4 < 2, f'{t4:.3f} s'))

        if args.tovik:
            print_lookups(args, work, verdicts)
        else:
            print_verdicts(verdicts)
    finally:
        if args.keep:
            print(f'\ncorpus kept in {work}')
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
