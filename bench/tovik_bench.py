#!/usr/bin/env python3
"""The browser beside man-db's man on this machine's manual tree.

Times, as the median of several runs taking turns:
- the time to a formatted page: `tovik NAME` and `man NAME` with cat as the
  pager, at a pseudo-terminal of 120 columns (a width at which neither keeps
  cat pages, so both format the page) and into a pipe (plain text);
- -K over section 7: `tovik -w -K 7 WORD` and `man -w -K -s 7 WORD` for
  words that no page, a few dozen pages and nearly every page hold (man-db
  matches without regard to case, tovik as grep does: the numbers of pages
  found are printed beside the times), with the processor time of each run
  and its processes beside the wall time.

Both programs run without a configuration of their own choosing beyond
their defaults (tovik has no configuration file; MANPATH is unset), in the
locale C.UTF-8.  Usually run through bench/run.sh --browser, which builds
tovik and installs man-db when it is missing.
"""
import argparse
import os
import pty
import resource
import select
import shutil
import statistics
import struct
import subprocess
import sys
import termios
import fcntl
import time

PAGES = ['ls', 'printf']
WORDS = ['zzqqxx', 'locale', 'socket', 'signal', 'the']
KEYWORD_TARGET = 1.5  # tovik's -K within this many times man-db's


def environment(extra=None):
    env = {'PATH': '/usr/bin:/bin', 'LANG': 'C.UTF-8', 'HOME': os.environ.get('HOME', '/root'),
           'MANPAGER': 'cat', 'PAGER': 'cat'}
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
        ready, _, _ = select.select([fd], [], [], 30)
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


def page_times(tovik, man, runs):
    print(f'time to a formatted page (median of {runs} runs, taking turns; pager cat)')
    print(f'{"page":<8} {"where":<22} {"tovik ms":>9} {"man-db ms":>10} {"ratio":>6}')
    rows = []
    for page in PAGES:
        commands = {
            ('tovik', 'terminal'): lambda p=page: on_terminal([tovik, p], 120, environment()),
            ('man', 'terminal'): lambda p=page: on_terminal([man, p], 120, environment()),
            ('tovik', 'pipe'): lambda p=page: into_pipe([tovik, p], environment()),
            ('man', 'pipe'): lambda p=page: into_pipe([man, p], environment()),
        }
        result = medians(commands, runs)
        for where, label in (('terminal', 'terminal, 120 columns'), ('pipe', 'pipe')):
            t, m = result[('tovik', where)][0], result[('man', where)][0]
            print(f'{page:<8} {label:<22} {1000 * t:9.1f} {1000 * m:10.1f} {t / m:6.2f}')
            rows.append((page, where, t, m))
    return rows


def keyword_times(tovik, man, runs):
    print(f'\n-K over section 7 of /usr/share/man, pages listed with -w (median of {runs} runs, taking turns)')
    print(f'{"word":<10} {"tovik s":>8} {"cpu s":>6} {"pages":>6} {"man-db s":>9} {"cpu s":>6} {"pages":>6} '
          f'{"ratio":>6} {"cpu ratio":>9}')
    verdicts = []
    for word in WORDS:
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
        print(f'{word:<10} {wall["tovik"]:8.3f} {cpu["tovik"]:6.3f} {found["tovik"]:6d} {wall["man"]:9.3f} '
              f'{cpu["man"]:6.3f} {found["man"]:6d} {ratio:6.2f} {cpu["tovik"] / cpu["man"]:9.2f}')
        verdicts.append((f'-K {word}: tovik within {KEYWORD_TARGET} x man-db (wall time)', ratio <= KEYWORD_TARGET,
                         f'{wall["tovik"]:.3f} s vs {wall["man"]:.3f} s'))
    return verdicts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--tovik', required=True)
    parser.add_argument('--man', default=shutil.which('man') or '/usr/bin/man')
    parser.add_argument('--runs', type=int, default=11)
    args = parser.parse_args()
    tovik = os.path.abspath(args.tovik)
    if not os.path.exists(args.man):
        sys.exit('man-db is not installed (bench/run.sh --browser installs it)')
    if not os.path.isdir('/usr/share/man/man7'):
        sys.exit('no section 7 in /usr/share/man')
    page_times(tovik, args.man, args.runs)
    verdicts = keyword_times(tovik, args.man, max(3, args.runs // 2) | 1)
    print('\ntargets')
    for what, ok, figure in verdicts:
        print(f'  {"met   " if ok else "MISSED"} {what}: {figure}')


if __name__ == '__main__':
    main()
