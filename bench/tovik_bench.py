#!/usr/bin/env python3
"""The browser beside man-db's man on this machine's manual tree.

Times, as the median of several runs taking turns:
- a formatted page at a pseudo-terminal of 80 columns, the standard width
  at which both keep cat pages: the first time (each program's cat page of
  the page removed before each of its runs, so that it formats) and the
  second time (its cat page made before, so that it reads it), with cat as
  the pager;
- the same page into a pipe (plain text, formatted each time by both);
- -K over section 7: `tovik -w -K 7 WORD` and `man -w -K -s 7 WORD` for a
  rare, a mid-frequency and a common word (both match in any case; the
  numbers of pages found are printed beside the times), with the processor
  time of each run and its processes beside the wall time.

Both programs run with their defaults (tovik has no configuration file;
MANPATH is unset), in the locale C.UTF-8, with a home directory of their
own for the run.  The cat pages that the first-time runs remove and remake
are each program's own: tovik's in /var/cache/man (when it may write there,
as root may) or in its cache below that home, man-db's in /var/cache/man;
tovik's are removed at the end.  Usually run through bench/run.sh
--browser, which builds tovik and installs man-db when it is missing.
"""
import argparse
import fcntl
import os
import pty
import resource
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

PAGES = ['ls', 'printf']
WORDS = [('rare', 'gopher'), ('mid-frequency', 'socket'), ('common', 'the')]
HOME = tempfile.mkdtemp(prefix='tovik-bench.')


def environment(extra=None):
    env = {'PATH': '/usr/bin:/bin', 'LANG': 'C.UTF-8', 'HOME': HOME, 'MANPAGER': 'cat', 'PAGER': 'cat',
           'TERM': 'xterm'}
    env.update(extra or {})
    return env


def on_terminal(argv, columns, env):
    """Runs argv with a pseudo-terminal of that width as its standard input,
    output and error; returns the seconds until it ended and all it wrote."""
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', 24, columns, 0, 0))
    output = b''
    while True:
        ready, _, _ = select.select([fd], [], [], 60)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
    os.waitpid(pid, 0)
    os.close(fd)
    return time.monotonic() - start, output


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def into_pipe(argv, env):
    start = time.monotonic()
    result = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return time.monotonic() - start, result.stdout


def into_pipe_with_cpu(argv, env):
    """As into_pipe, with the processor time of the run and of every process
    it started (all are waited for) in place of the output's bytes: the
    figure that a machine shared with other work changes least."""
    before = children_cpu()
    seconds, output = into_pipe(argv, env)
    return seconds, (output, children_cpu() - before)


def medians(commands, runs):
    """commands: label -> function giving (seconds, output); the commands take
    turns run by run. Returns label -> (median seconds, last output)."""
    samples = {label: [] for label in commands}
    last = {}
    labels = list(commands)
    for i in range(runs):
        for label in labels[i % len(labels):] + labels[:i % len(labels)]:
            seconds, output = commands[label]()
            samples[label].append(seconds)
            last[label] = output
    return {label: (statistics.median(samples[label]), last[label]) for label in labels}


def tovik_cat_page(tovik, page):
    """The cat page that tovik keeps for a page at an 80-column terminal: it
    is made, and then -w names it."""
    on_terminal([tovik, page], 80, environment())
    _, output = on_terminal([tovik, '-w', page], 80, environment())
    line = output.decode('utf-8', 'replace').strip().splitlines()[-1] if output.strip() else ''
    return line.split(' (<-- ')[0] if ' (<-- ' in line else None


def man_cat_page(man, page):
    """man-db's cat page of a page of the system's tree, where it keeps one:
    its cache is looked at after a run at 80 columns."""
    on_terminal([man, page], 80, environment())
    _, where = into_pipe([man, '-w', page], environment())
    source = where.decode().strip().splitlines()[0] if where.strip() else ''
    if not source.startswith('/usr/share/man/'):
        return None
    tail = source[len('/usr/share/man/'):].replace('man', 'cat', 1)
    for ext in ('', '.gz'):
        candidate = '/var/cache/man/' + (tail[:-3] if tail.endswith('.gz') else tail) + ext
        if os.path.exists(candidate):
            return candidate
    return None


def removing(path, run):
    def call():
        if path and os.path.exists(path):
            os.remove(path)
        return run()
    return call


def page_times(tovik, man, runs):
    print(f'a formatted page (median of {runs} runs, taking turns; pager cat)')
    print(f'{"page":<8} {"where":<26} {"tovik ms":>9} {"man-db ms":>10} {"ratio":>6}')
    rows = []
    made = []
    for page in PAGES:
        tovik_cat = tovik_cat_page(tovik, page)
        man_cat = man_cat_page(man, page)
        if tovik_cat:
            made.append(tovik_cat)
        first = {
            'tovik': removing(tovik_cat, lambda p=page: on_terminal([tovik, p], 80, environment())),
            'man': removing(man_cat, lambda p=page: on_terminal([man, p], 80, environment())),
        }
        first_result = medians(first, runs)
        # Each program's cat page made again, then read run after run.
        on_terminal([tovik, page], 80, environment())
        on_terminal([man, page], 80, environment())
        later = {
            ('tovik', 'second'): lambda p=page: on_terminal([tovik, p], 80, environment()),
            ('man', 'second'): lambda p=page: on_terminal([man, p], 80, environment()),
            ('tovik', 'pipe'): lambda p=page: into_pipe([tovik, p], environment()),
            ('man', 'pipe'): lambda p=page: into_pipe([man, p], environment()),
        }
        later_result = medians(later, runs)
        figures = [('terminal, 80, first time', first_result['tovik'][0], first_result['man'][0]),
                   ('terminal, 80, second time', later_result[('tovik', 'second')][0],
                    later_result[('man', 'second')][0]),
                   ('pipe', later_result[('tovik', 'pipe')][0], later_result[('man', 'pipe')][0])]
        for label, t, m in figures:
            print(f'{page:<8} {label:<26} {1000 * t:9.1f} {1000 * m:10.1f} {t / m:6.2f}')
            rows.append((page, label, t, m))
        print(f'         (cat pages: tovik {tovik_cat or "none"}, man-db {man_cat or "none"})')
    for path in made:
        if os.path.exists(path):
            os.remove(path)
    return rows


def keyword_times(tovik, man, runs):
    print(f'\n-K over section 7 of /usr/share/man, pages listed with -w (median of {runs} runs, taking turns)')
    print(f'{"word":<22} {"tovik s":>8} {"cpu s":>6} {"pages":>6} {"man-db s":>9} {"cpu s":>6} {"pages":>6} '
          f'{"ratio":>6} {"cpu ratio":>9}')
    verdicts = []
    for kind, word in WORDS:
        samples = {'tovik': [], 'man': []}
        found = {}
        argvs = {'tovik': [tovik, '-w', '-K', '7', word], 'man': [man, '-w', '-K', '-s', '7', word]}
        for i in range(runs):
            for name in (['tovik', 'man'] if i % 2 == 0 else ['man', 'tovik']):
                seconds, (output, cpu) = into_pipe_with_cpu(argvs[name], environment())
                samples[name].append((seconds, cpu))
                found[name] = len(output.splitlines())
        wall = {n: statistics.median(s for s, _ in samples[n]) for n in samples}
        cpu = {n: statistics.median(c for _, c in samples[n]) for n in samples}
        ratio = wall['tovik'] / wall['man']
        label = f'{word} ({kind})'
        print(f'{label:<22} {wall["tovik"]:8.3f} {cpu["tovik"]:6.3f} {found["tovik"]:6d} {wall["man"]:9.3f} '
              f'{cpu["man"]:6.3f} {found["man"]:6d} {ratio:6.2f} {cpu["tovik"] / max(cpu["man"], 1e-9):9.2f}')
        verdicts.append((f'-K {word}: tovik no slower than man-db (wall time)', ratio <= 1.0,
                         f'{wall["tovik"]:.3f} s vs {wall["man"]:.3f} s'))
    return verdicts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--tovik', required=True)
    parser.add_argument('--man', default=shutil.which('man') or '/usr/bin/man')
    parser.add_argument('--runs', type=int, default=11)
    parser.add_argument('--keyword-runs', type=int, default=3)
    args = parser.parse_args()
    tovik = os.path.abspath(args.tovik)
    if not os.path.exists(args.man):
        sys.exit('man-db is not installed (bench/run.sh --browser installs it)')
    if not os.path.isdir('/usr/share/man/man7'):
        sys.exit('no section 7 in /usr/share/man')
    try:
        rows = page_times(tovik, args.man, args.runs)
        verdicts = [(f'{page} at 80 columns, second time: tovik no slower than man-db', t <= m,
                     f'{1000 * t:.1f} ms vs {1000 * m:.1f} ms')
                    for page, label, t, m in rows if label.endswith('second time')]
        verdicts += keyword_times(tovik, args.man, args.keyword_runs)
    finally:
        shutil.rmtree(HOME, ignore_errors=True)
    print('\ntargets')
    for what, ok, figure in verdicts:
        print(f'  {"met   " if ok else "MISSED"} {what}: {figure}')


if __name__ == '__main__':
    main()
