"""The pages side of the fidelity measure: choosing the sample from the
manual tree, laying the chosen pages out decompressed in their tree places,
and running the three renderers on one page.  fidelity.py's header says why
the choices are what they are."""
import bz2
import gzip
import hashlib
import lzma
import os
import re
import subprocess

KINDS = ('man', 'tables', 'mdoc')
SEED = 'fidelity-1'
PEER_PACKAGE_LIST = '/var/lib/dpkg/info/mandoc.list'

MDOC = re.compile(rb'^[.\'][ \t]*D[dt](?:[ \t]|$)', re.M)
TABLE = re.compile(rb'^[.\'][ \t]*TS(?:[ \t]|$)', re.M)
ONLY_INCLUDE = re.compile(rb'\A\s*[.\'][ \t]*so[ \t]+\S+\s*\Z')
INCLUDE = re.compile(rb'^[.\'][ \t]*so[ \t]+([^ \t\n]+)', re.M)
COMPRESSED = ('.gz', '.bz2', '.xz', '.lzma')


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
    for suffix in COMPRESSED:
        if name.endswith(suffix):
            return name[:-len(suffix)]
    return name


def kind_of(source):
    return 'mdoc' if MDOC.search(source) else 'tables' if TABLE.search(source) else 'man'


def sample_key(rel):
    """The place of a page in the sample order: a hash of its name (without
    the compression suffix), so that the order does not depend on the
    directory listing and a page added to the tree moves no other page."""
    return hashlib.sha1((SEED + ':' + plain_name(rel)).encode()).hexdigest()


def peer_pages():
    """The pages that the peer's own package installs: left out, so that the
    sample is the same whether the peer is installed or not."""
    try:
        with open(PEER_PACKAGE_LIST, encoding='utf-8', errors='replace') as f:
            return {line.strip() for line in f}
    except OSError:
        return set()


def section_directories(tree):
    """The section directories of the tree (man1, man3, ...) and of its
    translations (de/man1, pt_BR/man8, ...), relative to the tree, sorted."""
    found = []
    for name in sorted(os.listdir(tree)):
        path = os.path.join(tree, name)
        if not os.path.isdir(path) or os.path.islink(path):
            continue
        if name.startswith('man'):
            found.append(name)
        else:
            found += [name + '/' + sub for sub in sorted(os.listdir(path))
                      if sub.startswith('man') and os.path.isdir(os.path.join(path, sub))]
    return found


def classify_tree(tree):
    """Every page of the tree's section directories, translations included,
    as a dict kind -> list of relative paths.  Symbolic links (alias names)
    and pages that only include another page are left out."""
    peers = peer_pages()
    pages = {kind: [] for kind in KINDS}
    for section in section_directories(tree):
        folder = os.path.join(tree, section)
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if path in peers or os.path.islink(path) or not os.path.isfile(path):
                continue
            try:
                source = read_page(path)
            except (OSError, EOFError, lzma.LZMAError):
                continue
            if ONLY_INCLUDE.match(source):
                continue
            pages[kind_of(source)].append(section + '/' + name)
    return pages


def choose(pages, counts):
    """The first counts[kind] pages of each kind in the sample order (all of
    them when there are fewer)."""
    return {kind: sorted(pages[kind], key=sample_key)[:counts[kind]] for kind in KINDS}


# ---- laying the pages out ---------------------------------------------------

def find_in_tree(tree, rel):
    """The file of the tree that a relative page name (man3/x.3) stands
    for, compressed or not, or None."""
    for suffix in ('',) + COMPRESSED:
        path = os.path.join(tree, rel + suffix)
        if os.path.isfile(path):
            return path
    return None


def lay_out(tree, root, rel, depth=0):
    """Writes the page rel of the tree decompressed to root/rel without its
    compression suffix, and the pages it includes (.so) to their places, so
    that the includes resolve from the directory two levels above the page
    (root, or root/de for a translation) as they do in the tree.  Returns
    the written path, or None when the page cannot be read."""
    target = os.path.join(root, plain_name(rel))
    if os.path.exists(target):
        return target
    source_path = os.path.join(tree, rel)
    if not os.path.isfile(source_path):
        source_path = find_in_tree(tree, rel)
        if source_path is None:
            return None
    try:
        source = read_page(source_path)
    except (OSError, EOFError, lzma.LZMAError):
        return None
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, 'wb') as f:
        f.write(source)
    if depth < 5:
        base = os.path.dirname(os.path.dirname(rel))
        for included in INCLUDE.findall(source):
            name = os.path.normpath(os.path.join(base, included.decode('latin-1')))
            if not name.startswith(('/', '..')):
                lay_out(tree, root, name, depth + 1)
    return target


# ---- running the renderers --------------------------------------------------

def decode(data):
    """Text of a program's output or a page: UTF-8, or Latin-1 when it is
    not valid UTF-8 (old pages)."""
    try:
        return data.decode('utf-8')
    except UnicodeDecodeError:
        return data.decode('latin-1')


def run(argv, cwd, timeout, env=None):
    """Runs a program; (status, standard output, standard error).  A run
    over its time is status 'timeout', a program that cannot be started
    'missing'."""
    try:
        done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        return 'timeout', b'', b''
    except OSError:
        return 'missing', b'', b''
    return ('ok' if done.returncode == 0 else f'exit {done.returncode}'), done.stdout, done.stderr


# Read by groff before the page: hyphenation in a language that has no
# hyphenation patterns, and the request that adds exceptions (hyphenation
# points of the page's own words) removed, so that no word is cut at the end
# of a line.
PRELUDE = ('.\\" No hyphenation: a language without patterns, no exceptions.\n'
           '.hla none\n'
           '.rm hw\n')


def write_prelude(path):
    with open(path, 'w', encoding='ascii') as f:
        f.write(PRELUDE)
    return path


def groff_command(prelude, rel, source):
    """groff's terminal rendering as the reference: includes inlined
    (soelim, as the manual's own formatting does), input encoding by the
    page (preconv), tables through tbl, one long page (cR), plain text with
    overstriking (-P-c), and a prelude that turns hyphenation off."""
    try:
        source.decode('utf-8')
        encoding = 'utf-8'
    except UnicodeDecodeError:
        encoding = 'latin-1'
    return ['groff', '-s', '-k', '-K', encoding, '-t', '-mandoc', '-Tutf8', '-P-c', '-rcR=1',
            prelude, rel]


def reference_defect(errors):
    """Why groff's rendering cannot serve as the reference, from what it
    said on standard error, or None: tbl gives up on a table it cannot
    read and drops its text, which the renderers show."""
    if b'giving up on this table' in errors:
        return 'tbl gave up on a table'
    return None
