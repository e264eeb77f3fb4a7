#!/usr/bin/env python3
"""Speed of the web front and of the static export, on this machine's tree.

Through lighttpd on loopback (web/serve.sh), for ls(1) and bash(1):
the median time to the last byte of a page through the front against
the converter's own time on the same page run directly (target: at most
2 x that + 5 ms); pages per second with 8 concurrent clients (wrk, for a
fixed time; target: at least 400, no errors).  The processor time of
one request, the front run directly as a CGI program over the same tree:
a page kept in the page cache against a process that only delivers the
same answer (cat; target: at most 3 ms more), and a page converted on
its request against the converter run on it alone.  The index of the
tree on SQLite: its build from nothing (target: under 60 s on 2 cores)
and its size, the full-text search's time per query through the CGI
(target: median under 50 ms), and the first request on a generated tree
of 100 000 pages without an index (target: within the front's 5 s
limit).  Then the whole tree
written as a static site (target: under 60 s, peak memory printed) and a
link check of every page of it (target: no link to a missing file).

Usually run through bench/run.sh --web, which builds the programs and
installs wrk and lighttpd.
"""
import argparse
import fcntl
import gzip
import html.parser
import http.client
import os
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

MAN_ROOT = '/usr/share/man'
PAGES = [('ls', '1'), ('bash', '1')]


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def start_server(serve, build, state, page_cache):
    """web/serve.sh in a process group of its own; returns (process, url)."""
    extra = [] if page_cache is None else ['--page-cache', str(page_cache)]
    proc = subprocess.Popen(['sh', serve, '--port', str(free_port()), '--manpath', MAN_ROOT, '--state', state,
                             '--build', build] + extra, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True, text=True)
    deadline = time.time() + 60
    while time.time() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        match = re.search(r'(http://\S+)', line)
        if match:
            return proc, match.group(1)
    stop_server(proc)
    sys.exit('the server did not start')


def stop_server(proc):
    try:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        os.killpg(proc.pid, signal.SIGKILL)


def fetch(url):
    """One request on a new connection: (seconds to the last byte, status, body)."""
    parts = urllib.parse.urlsplit(url)
    start = time.perf_counter()
    conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=60)
    conn.request('GET', parts.path + ('?' + parts.query if parts.query else ''))
    answer = conn.getresponse()
    body = answer.read()
    elapsed = time.perf_counter() - start
    conn.close()
    return elapsed, answer.status, body, answer.getheader('Content-Type')


def launch(launch_program, argv, runs, env=None):
    """The median wall time and the median processor time of a command,
    measured by bench_launch."""
    times, cpu = [], []
    for _ in range(runs):
        report = subprocess.run([launch_program, '60'] + argv, stdout=subprocess.PIPE, check=True,
                                env=env).stdout.split()
        if report[2] != b'ok':
            sys.exit(f'{argv[0]} failed: {report}')
        times.append(float(report[0]))
        cpu.append(float(report[-1]))
    return statistics.median(times), statistics.median(cpu)


def launch_time(launch_program, argv, runs):
    """The median wall time of a command, measured by bench_launch."""
    return launch(launch_program, argv, runs)[0]


def wrk(url, seconds):
    out = subprocess.run(['wrk', '-t2', '-c8', f'-d{seconds}s', '--latency', url], stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    rate = float(re.search(r'Requests/sec:\s*([\d.]+)', out).group(1))
    requests = int(re.search(r'(\d+) requests in', out).group(1))
    non2xx = re.search(r'Non-2xx or 3xx responses:\s*(\d+)', out)
    socket_errors = re.search(r'Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)', out)
    errors = (int(non2xx.group(1)) if non2xx else 0) + (sum(int(g) for g in socket_errors.groups())
                                                        if socket_errors else 0)
    return rate, requests, errors


MODES = [('every page converted on its request (--page-cache 0)', 0, 'converted'),
         ('converted pages kept (the default page cache)', None, 'kept')]


def front(args, verdicts):
    for title, page_cache, short in MODES:
        print(f'\n{title}')
        front_mode(args, verdicts, page_cache, short)


def front_mode(args, verdicts, page_cache, short):
    work = tempfile.mkdtemp(prefix='darvaze-bench-')
    try:
        corpus = os.path.join(work, 'man', 'man1')
        os.makedirs(corpus)
        for name, section in PAGES:
            with gzip.open(os.path.join(MAN_ROOT, f'man{section}', f'{name}.{section}.gz')) as f:
                data = f.read()
            with open(os.path.join(corpus, f'{name}.{section}'), 'wb') as f:
                f.write(data)
        proc, url = start_server(args.serve, args.build, os.path.join(work, 'state'), page_cache)
        try:
            first, status, _, _ = fetch(url)
            print(f'the contents page on the first request (no index yet: a listing of the tree) in '
                  f'{1000 * first:.1f} ms (status {status})')
            # That request started the index's builder in the background;
            # the pages are measured once it is done, not beside it.
            built = wait_for_index(os.path.join(work, 'state', 'cache'))
            print(f'the index built in the background in {built:.1f} s')
            host = urllib.parse.urlsplit(url).netloc
            program = urllib.parse.urlsplit(url).path
            print(f'\n{"page":<10} {"converter ms":>13} {"front median ms":>16} {"p95 ms":>8} {"limit ms":>9} '
                  f'{"bytes":>8} {"pages/s (8 clients)":>20} {"errors":>7}')
            for name, section in PAGES:
                page = os.path.join(corpus, f'{name}.{section}')
                converter = launch_time(args.launch, [args.parvane, '-s', program + '?asset=manual.css', '-H', host,
                                                      '-M', program, '-q', page], args.runs)
                page_url = f'{url}?{section}+{name}'
                samples = []
                size = 0
                for _ in range(args.runs):
                    elapsed, status, body, ctype = fetch(page_url)
                    if status != 200 or b'</HTML>' not in body[-200:]:
                        sys.exit(f'{page_url}: status {status}, {len(body)} bytes')
                    samples.append(elapsed)
                    size = len(body)
                median = statistics.median(samples)
                p95 = sorted(samples)[int(0.95 * len(samples)) - 1]
                limit = 2 * converter + 0.005
                rate, requests, errors = wrk(page_url, args.seconds)
                print(f'{name + "(" + section + ")":<10} {1000 * converter:13.2f} {1000 * median:16.2f} '
                      f'{1000 * p95:8.2f} {1000 * limit:9.2f} {size:8d} {rate:20.1f} {errors:7d}')
                verdicts.append((f'{name}({section}), {short}: median time to last byte <= 2 x converter + 5 ms',
                                 median <= limit, f'{1000 * median:.2f} ms vs {1000 * limit:.2f} ms'))
                verdicts.append((f'{name}({section}), {short}: at least 400 pages/s with 8 clients', rate >= 400,
                                 f'{rate:.1f} pages/s over {requests} requests'))
                verdicts.append((f'{name}({section}), {short}: no errors under load', errors == 0, f'{errors} errors'))
            print(f'Content-Type of a page: {ctype}')
        finally:
            stop_server(proc)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def wait_for_index(cache, limit=600):
    """Seconds until the front's builder has written an index and let go
    of its lock (a lock it holds while it builds)."""
    start = time.time()
    while time.time() - start < limit:
        names = os.listdir(cache) if os.path.isdir(cache) else []
        locks = [n for n in names if n.startswith('index-') and n.endswith('.lock')]
        if any(n.endswith('.db') for n in names) and locks:
            free = True
            for name in locks:
                with open(os.path.join(cache, name), 'rb') as f:
                    try:
                        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                        fcntl.flock(f, fcntl.LOCK_UN)
                    except OSError:
                        free = False
            if free:
                return time.time() - start
        time.sleep(0.2)
    sys.exit(f'no index in {cache} after {limit} s')


def cgi_environment(state, query, page_cache):
    env = {'PATH': '/usr/bin:/bin', 'GATEWAY_INTERFACE': 'CGI/1.1', 'REQUEST_METHOD': 'GET',
           'QUERY_STRING': query, 'SCRIPT_NAME': '/cgi-bin/man/darvaze', 'HTTP_HOST': '127.0.0.1:8080',
           'DARVAZE_MANPATH': MAN_ROOT, 'DARVAZE_CACHE': os.path.join(state, 'cache'),
           'DARVAZE_PAGE_CACHE': str(page_cache), 'TMPDIR': os.path.join(state, 'tmp')}
    os.makedirs(env['DARVAZE_CACHE'], mode=0o700, exist_ok=True)
    os.makedirs(env['TMPDIR'], exist_ok=True)
    return env


# Full-text queries as visitors type them: words, a phrase, a prefix, and
# narrowed to a section or a language.
TEXT_QUERIES = ['t=printf', 't=regular+expression', 't=%22file+descriptor%22', 't=compress*',
                't=signal+handler', 't=locale&section=3', 't=network+interface&section=8', 't=datei&lang=de',
                't=symbolic+link', 't=environment+variable+path']


def timed_run(argv, env):
    """Wall time and processor time (user + system) of one program run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, done


def builder_environment(env):
    """The settings of a CGI environment without the request: the
    builder's own (darvaze --update-index, as a timer runs it)."""
    return {k: v for k, v in env.items() if k.startswith('DARVAZE_') or k in ('PATH', 'TMPDIR')}


def index_bench(args, verdicts):
    """The index of the tree: built from nothing, its size, full-text
    queries through the CGI, and the first request on a tree of 100 000
    pages that has no index yet."""
    state = tempfile.mkdtemp(prefix='darvaze-index-')
    try:
        front_program = os.path.join(args.build, 'web', 'darvaze')
        env = cgi_environment(state, '', 256)
        wall, cpu, done = timed_run([front_program, '--update-index'], builder_environment(env))
        if done.returncode != 0:
            sys.exit(f'the index build failed: {done.stderr.decode(errors="replace")}')
        size = sum(os.path.getsize(os.path.join(env['DARVAZE_CACHE'], f))
                   for f in os.listdir(env['DARVAZE_CACHE']) if f.endswith('.db'))
        print(f'\nindex of {MAN_ROOT} (every language) built from nothing in {wall:.1f} s '
              f'({cpu:.1f} s of processor time), {size / 1e6:.1f} MB')
        verdicts.append(('the index of the whole tree built in under 60 s', wall < 60, f'{wall:.1f} s'))
        wall, cpu, _ = timed_run([front_program, '--update-index'], builder_environment(env))
        print(f'brought up to date with nothing changed in {1000 * wall:.0f} ms')
        print(f'\n{"full-text query":<40} {"median ms":>10} {"hits page bytes":>16}')
        medians = []
        for query in TEXT_QUERIES:
            samples = []
            for _ in range(max(5, args.runs // 4)):
                wall, _, done = timed_run([front_program], cgi_environment(state, query, 256))
                samples.append(wall)
            medians.append(statistics.median(samples))
            print(f'{query:<40} {1000 * medians[-1]:10.1f} {len(done.stdout):16d}')
        overall = statistics.median(medians)
        verdicts.append(('full-text search: median under 50 ms per query through the CGI', overall < 0.050,
                         f'{1000 * overall:.1f} ms (slowest query {1000 * max(medians):.1f} ms)'))
    finally:
        shutil.rmtree(state, ignore_errors=True)
    big = tempfile.mkdtemp(prefix='darvaze-big-')
    try:
        section = os.path.join(big, 'man', 'man1')
        os.makedirs(section)
        letters = 'abcdefghijklmnopqrstuvwxyz'
        names = [letters[i % 26] + letters[(i // 26) % 26] + str(i) for i in range(100000)]
        for i, name in enumerate(names):
            with open(os.path.join(section, name + '.1'), 'w') as f:
                f.write(f'.TH X 1\n.SH NAME\n{name} \\- page {i}\n')
        env = cgi_environment(os.path.join(big, 'state'), '1+' + names[4242], 256)
        env.update({'DARVAZE_MANPATH': os.path.join(big, 'man'), 'DARVAZE_INDEX_BUILDER': 'off'})
        wall, cpu, done = timed_run([front_program], env)
        first_line = done.stdout.split(b'\n', 1)[0].decode(errors='replace')
        status = first_line if first_line.startswith('Status:') else 'status 200'
        print(f'\n100 000 pages without an index: the first request for one page in {1000 * wall:.0f} ms '
              f'({1000 * cpu:.0f} ms of processor time; {status})')
        verdicts.append(('100 000 pages: the first request answered within the 5 s limit',
                         wall < 5 and b'</HTML>' in done.stdout[-200:], f'{wall:.2f} s'))
        env['QUERY_STRING'] = 'section=1&letter=ab'
        wall, _, done = timed_run([front_program], env)
        print(f'a section index of one initial pair without an index in {1000 * wall:.0f} ms, '
              f'{len(done.stdout)} bytes')
        env['QUERY_STRING'] = ''
        wall, cpu, done = timed_run([front_program, '--update-index'], builder_environment(env))
        print(f'its index built in {wall:.1f} s ({cpu:.1f} s of processor time)')
        env['QUERY_STRING'] = '1+' + names[4242]
        wall, _, _ = timed_run([front_program], env)
        print(f'then the same page from the index in {1000 * wall:.0f} ms')
    finally:
        shutil.rmtree(big, ignore_errors=True)


def front_cpu(args, verdicts):
    """The front run as a CGI program by itself, one process per request as
    the web server runs it: its processor time per request."""
    state = tempfile.mkdtemp(prefix='darvaze-cpu-')
    try:
        os.makedirs(os.path.join(state, 'tmp'))
        front_program = os.path.join(args.build, 'web', 'darvaze')
        # The index of the tree, built beforehand as the builder does.
        subprocess.run([front_program, '--update-index'], env=builder_environment(cgi_environment(state, '', 256)),
                       stdout=subprocess.DEVNULL, check=True)
        print(f'\nprocessor time of one request, the front run as a CGI program over {MAN_ROOT} '
              f'(median of {args.runs})')
        print(f'{"page":<10} {"kept ms":>8} {"cat ms":>7} {"beyond ms":>10} {"converted ms":>13} '
              f'{"converter ms":>13}')
        for name, section in PAGES:
            query = f'{section}+{name}'
            kept_env = cgi_environment(state, query, 256)
            answer = subprocess.run([front_program], env=kept_env, stdout=subprocess.PIPE, check=True).stdout
            copy = os.path.join(state, f'{name}.answer')
            with open(copy, 'wb') as f:
                f.write(answer)
            _, kept = launch(args.launch, [front_program], args.runs, kept_env)
            _, floor = launch(args.launch, ['/bin/cat', copy], args.runs)
            _, converted = launch(args.launch, [front_program], args.runs, cgi_environment(state, query, 0))
            with gzip.open(os.path.join(MAN_ROOT, f'man{section}', f'{name}.{section}.gz')) as f:
                page = os.path.join(state, f'{name}.{section}')
                with open(page, 'wb') as out:
                    out.write(f.read())
            _, converter = launch(args.launch, [args.parvane, '-s', '/cgi-bin/man/darvaze?asset=manual.css',
                                                '-H', '127.0.0.1:8080', '-M', '/cgi-bin/man/darvaze', '-q', page],
                                  args.runs)
            print(f'{name + "(" + section + ")":<10} {1000 * kept:8.2f} {1000 * floor:7.2f} '
                  f'{1000 * (kept - floor):10.2f} {1000 * converted:13.2f} {1000 * converter:13.2f}')
            verdicts.append((f'{name}({section}): a kept page costs the front at most 3 ms of processor time '
                             f'beyond delivering it', kept - floor <= 0.003,
                             f'{1000 * (kept - floor):.2f} ms ({1000 * kept:.2f} ms against cat\'s {1000 * floor:.2f} ms)'))
    finally:
        shutil.rmtree(state, ignore_errors=True)


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hrefs = []
        self.anchors = set()

    def handle_starttag(self, tag, attrs):
        for key, value in attrs:
            if key == 'href' and value is not None:
                self.hrefs.append(value)
            elif key in ('id', 'name') and value is not None and tag in ('a', 'h2', 'h3', 'h1', 'div', 'p', 'dt'):
                self.anchors.add(value)
            elif key == 'id' and value is not None:
                self.anchors.add(value)


def link_check(site):
    """Every relative link of every HTML file must name a file of the
    site (and an anchor of it, with a fragment)."""
    pages = {}
    for folder, _, files in os.walk(site):
        for name in files:
            if name.endswith('.html'):
                path = os.path.join(folder, name)
                parser = Links()
                with open(path, 'rb') as f:
                    parser.feed(f.read().decode('utf-8', 'replace'))
                pages[os.path.normpath(path)] = parser
    checked = 0
    broken = []
    for path, parser in pages.items():
        for href in parser.hrefs:
            checked += 1
            scheme = re.match(r'^([a-zA-Z][a-zA-Z0-9+.-]*):', href)
            if scheme:
                # Links out of the site are not followed; those to the
                # converter's placeholder or to local files are broken.
                if scheme.group(1).lower() not in ('http', 'https', 'ftp', 'mailto') or 'static.invalid' in href:
                    broken.append((path, href))
                continue
            if href.startswith('//'):
                broken.append((path, href))
                continue
            parts = urllib.parse.urlsplit(href)
            target = path if not parts.path else os.path.normpath(
                os.path.join(os.path.dirname(path), urllib.parse.unquote(parts.path)))
            if os.path.isdir(target):
                target = os.path.join(target, 'index.html')
            if not os.path.isfile(target):
                broken.append((path, href))
            elif parts.fragment and (target not in pages or parts.fragment not in pages[target].anchors):
                broken.append((path, href))
    return len(pages), checked, broken


def static_site(args, verdicts):
    out = tempfile.mkdtemp(prefix='darvaze-site-')
    try:
        start = time.perf_counter()
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        result = subprocess.run([args.static, '--manpath', MAN_ROOT, os.path.join(out, 'site')],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors='replace')
        elapsed = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        print(f'\nstatic site of {MAN_ROOT} on {os.cpu_count()} cores')
        print(f'  {elapsed:.1f} s, processor time {after.ru_utime - before.ru_utime:.1f} s user, '
              f'{after.ru_stime - before.ru_stime:.1f} s system')
        messages = result.stderr.splitlines()
        unnamed = [m for m in messages if '/man' not in m]
        print(f'  {len(messages)} messages, {len(unnamed)} of them naming no page')
        for line in unnamed[:3]:
            print('    ' + line)
        verdicts.append(('every message of the export names its page', not unnamed,
                         f'{len(unnamed)} of {len(messages)} name none'))
        for line in result.stdout.splitlines():
            if not line.startswith('failed:'):
                print('  ' + line)
        failures = [l for l in result.stdout.splitlines() if l.startswith('failed:')]
        for line in failures[:5]:
            print('  ' + line)
        verdicts.append(('static export of the whole tree under 60 s', result.returncode == 0 and elapsed < 60,
                         f'{elapsed:.1f} s'))
        start = time.perf_counter()
        files, checked, broken = link_check(os.path.join(out, 'site'))
        print(f'  link check: {checked} links in {files} files, {len(broken)} broken '
              f'({time.perf_counter() - start:.1f} s)')
        for path, href in broken[:10]:
            print(f'    {path}: {href}')
        verdicts.append(('every link of the static site leads to a file of it', not broken,
                         f'{len(broken)} broken of {checked}'))
    finally:
        shutil.rmtree(out, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--build', required=True, help='the build directory (web/darvaze, converter/parvane...)')
    parser.add_argument('--serve', required=True, help='web/serve.sh')
    parser.add_argument('--launch', required=True, help='the bench_launch program')
    parser.add_argument('--runs', type=int, default=41, help='requests timed one after another per page')
    parser.add_argument('--seconds', type=int, default=10, help='seconds of load per page')
    parser.add_argument('--skip-site', action='store_true')
    parser.add_argument('--skip-front', action='store_true')
    parser.add_argument('--skip-index', action='store_true')
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.parvane = os.path.join(args.build, 'converter', 'parvane')
    args.static = os.path.join(args.build, 'web', 'darvaze-static')
    verdicts = []
    if not args.skip_index:
        index_bench(args, verdicts)
    if not args.skip_front:
        front_cpu(args, verdicts)
        front(args, verdicts)
    if not args.skip_site:
        static_site(args, verdicts)
    print('\ntargets')
    for what, ok, figure in verdicts:
        print(f'  {"met   " if ok else "MISSED"} {what}: {figure}')


if __name__ == '__main__':
    main()
