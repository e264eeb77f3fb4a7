#!/usr/bin/env python3
"""The converted page as a reader first sees it, beside mandoc -Thtml.

Copies a few pages of this machine's manual tree into a scratch tree, serves
it through the front (web/serve.sh: lighttpd, darvaze, parvane -s with the
front's stylesheet) and shows each page in headless Chromium at 1280x900
and 400 px wide, beside mandoc -Thtml's page of the same source (with the
style mandoc writes into it).  For each it reports:

- name_top: how far down the first text of the NAME section stands (px
  from the top of the page; the first screen ends at 900);
- ids: the elements with an id (the places a link can point at);
- options: the terms of options (a dt beginning with a dash) that start
  on the first screen, and how many fit on one screen from the first on;
- overflow: how far the page scrolls sideways (0 when it does not).

With --shots DIR it leaves side-by-side screenshots there (ours on the
left, mandoc's on the right), named PAGE-SECTION-WIDTH.png.

    bench/page_layout.py [--build build/default] [--shots DIR]
                         [--pages 1/ls,1/bash,1/ssh,3/printf,7/ascii]
"""
import argparse
import gzip
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
CHROMIUM = '/usr/bin/chromium'
FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync']

# Runs in the probe page: measures the document shown in frame `id`.
PROBE_SCRIPT = r"""
// An element's text without the permalink in front of it.
function text(e) { return e.textContent.replace(/^\s*#/, ''); }
function measure(id) {
  var f = document.getElementById(id), d = f.contentDocument, w = f.contentWindow;
  var heads = d.querySelectorAll('h1, h2, section > h1');
  var name = null;
  for (var i = 0; i < heads.length && !name; i++)
    if (/^\s*NAME\s*$/i.test(text(heads[i]))) name = heads[i];
  var top = -1;
  if (name) {
    var walk = d.createTreeWalker(d.body, NodeFilter.SHOW_TEXT);
    walk.currentNode = name;
    var n;
    while ((n = walk.nextNode())) {
      if (name.contains(n) || !/\S/.test(n.textContent) || n.parentNode.className == 'permalink') continue;
      var r = d.createRange(); r.selectNodeContents(n);
      var rect = r.getBoundingClientRect();
      if (rect.height == 0) continue;
      top = Math.round(rect.top + w.scrollY);
      break;
    }
  }
  // Terms of options (a dt whose text begins with a dash): how many start
  // on the first screen, and how many fit on one screen from the first on.
  var tops = [], dts = d.querySelectorAll('dt');
  for (var k = 0; k < dts.length; k++) {
    var b = dts[k].getBoundingClientRect();
    if (b.height > 0 && /^\s*[-\u2010\u2212]/.test(text(dts[k]))) tops.push(b.top + w.scrollY);
  }
  var screen = f.clientHeight, first = 0, dense = 0;
  for (var t = 0; t < tops.length; t++) {
    if (tops[t] < screen) first++;
    if (tops[t] < tops[0] + screen) dense++;
  }
  return {name_top: top, ids: d.querySelectorAll('[id]').length, options_first: first, options_dense: dense,
          overflow: d.documentElement.scrollWidth - d.documentElement.clientWidth,
          title: d.title};
}
"""


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def chromium(profile, args):
    cmd = ['timeout', '120', CHROMIUM] + FLAGS + ['--user-data-dir=' + profile] + args
    return subprocess.run(cmd, capture_output=True, text=True, env={'HOME': profile, 'PATH': '/usr/bin:/bin'})


def read_page(section, name):
    for suffix, opener in (('.gz', gzip.open), ('', open)):
        path = f'/usr/share/man/man{section}/{name}.{section}{suffix}'
        if os.path.exists(path):
            with opener(path, 'rb') as f:
                return path, f.read()
    return None, None


def start_front(build, tree, state):
    port = free_port()
    proc = subprocess.Popen(['sh', os.path.join(TOP, 'web/serve.sh'), '--port', str(port), '--manpath', tree,
                             '--state', state, '--build', build],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    until = time.time() + 60
    while time.time() < until:
        line = proc.stdout.readline()
        m = re.search(r'(http://\S+)', line or '')
        if m:
            return proc, m.group(1)
        if proc.poll() is not None:
            break
    raise SystemExit('the front did not start')


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', default=os.path.join(TOP, 'build/default'))
    ap.add_argument('--shots')
    ap.add_argument('--pages', default='1/ls,1/bash,1/ssh,3/printf,7/ascii')
    ap.add_argument('--widths', default='1280,400')
    args = ap.parse_args()
    pages = [tuple(p.split('/')) for p in args.pages.split(',')]
    widths = [int(w) for w in args.widths.split(',')]
    scratch = tempfile.mkdtemp(prefix='page-layout.')
    proc = None
    try:
        tree, state = os.path.join(scratch, 'man'), os.path.join(scratch, 'state')
        os.makedirs(os.path.join(state, 'htdocs', 'mandoc'))
        for section, name in pages:
            path, source = read_page(section, name)
            if not path:
                print(f'{name}({section}): not on this machine', file=sys.stderr)
                continue
            os.makedirs(os.path.join(tree, 'man' + section), exist_ok=True)
            shutil.copy(path, os.path.join(tree, 'man' + section, os.path.basename(path)))
            html = subprocess.run(['mandoc', '-Thtml'], input=source, capture_output=True).stdout
            with open(os.path.join(state, 'htdocs', 'mandoc', f'{name}.{section}.html'), 'wb') as f:
                f.write(html)
        proc, front = start_front(args.build, tree, state)
        origin = front[:front.index('/', 7)]
        results = []
        for section, name in pages:
            if not os.path.exists(os.path.join(state, 'htdocs', 'mandoc', f'{name}.{section}.html')):
                continue
            for width in widths:
                probe = f'probe-{name}-{section}-{width}.html'
                frames = ''.join(
                    f'<iframe id="{who}" src="{src}" style="border:0;width:{width}px;height:900px;'
                    f'flex:none"></iframe>'
                    for who, src in (('ours', f'/cgi-bin/man/darvaze?{section}+{name}'),
                                     ('mandoc', f'/mandoc/{name}.{section}.html')))
                with open(os.path.join(state, 'htdocs', probe), 'w') as f:
                    f.write('<!DOCTYPE html><html><body style="margin:0"><div style="display:flex;gap:20px">' + frames +
                            '</div>' +
                            '<pre id="out">waiting</pre><script>' + PROBE_SCRIPT +
                            'var left = 2; function done() { if (--left) return;\n'
                            'document.getElementById("out").textContent = JSON.stringify('
                            '{ours: measure("ours"), mandoc: measure("mandoc")}); }\n'
                            'document.getElementById("ours").onload = done;\n'
                            'document.getElementById("mandoc").onload = done;\n</script></body></html>\n')
                profile = os.path.join(scratch, 'profile')
                window = [f'--window-size={2 * width + 20},900', '--virtual-time-budget=15000']
                r = chromium(profile, window + ['--dump-dom', f'{origin}/{probe}'])
                m = re.search(r'<pre id="out">(.*?)</pre>', r.stdout, re.S)
                try:
                    report = json.loads(m.group(1).replace('&amp;', '&').replace('&lt;', '<').replace('&gt;', '>'))
                except (AttributeError, ValueError):
                    print(f'{name}({section}) at {width}: no report', file=sys.stderr)
                    continue
                results.append((f'{name}({section})', width, report))
                if args.shots:
                    os.makedirs(args.shots, exist_ok=True)
                    shot = os.path.join(os.path.abspath(args.shots), f'{name}-{section}-{width}.png')
                    chromium(profile, window[:1] + ['--screenshot=' + shot, f'{origin}/{probe}'])
                shutil.rmtree(profile, ignore_errors=True)
        print(f'{"page":<12} {"width":>5}  {"NAME text at":>12} {"ids":>10} {"options first":>13}'
              f' {"per screen":>10} {"overflow":>8}  title')
        for page, width, r in results:
            o, m = r['ours'], r['mandoc']
            print(f'{page:<12} {width:>5}  {o["name_top"]:>5} ({m["name_top"]:>4}) {o["ids"]:>5} ({m["ids"]:>3})'
                  f' {o["options_first"]:>7} ({m["options_first"]:>3}) {o["options_dense"]:>4} ({m["options_dense"]:>3})'
                  f' {o["overflow"]:>4} ({m["overflow"]:>3})'
                  f'  {o["title"]}')
        print('(mandoc -Thtml in parentheses)')
    finally:
        if proc:
            os.killpg(proc.pid, 15)
            proc.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    main()
