#!/usr/bin/env python3
"""The fidelity measure: how completely parvane renders the text of real
manual pages, with mandoc -Thtml's figures on the same pages beside it.

    tests/corpus/fidelity.py --parvane build/default/converter/parvane
    tests/corpus/fidelity.py --parvane PATH --sample ci --floor tests/corpus/fidelity_floor.txt

For every page of a fixed sample of this machine's manual tree, groff's own
terminal rendering says WHAT TEXT the page holds; parvane's HTML (and
mandoc's) stripped of tags and entities is compared with it word by word.
A page is clean when at least 99 % of groff's words appear in it (recall),
at least 98 % of its words are groff's (precision), and no troff syntax
shows in its text.  The command prints, per kind of page (man, tables,
mdoc), the share of clean pages, the median recall and precision and the
pages with troff syntax for both renderers, the distribution of recall, the
constructs of the sources of the pages that are not clean, and the worst
pages with the syntax they show, the words they lose or add and the
constructs their sources use.  Only the words are groff's: the form of the
HTML is judged elsewhere.

Pages.  The pages of the section directories of the tree (/usr/share/man/
man1 ... man9; gzip-compressed, other compressions are read too) and of its
translations (/usr/share/man/de/man1 ...; 6 % of the pages): they are pages
the web front serves too, groff renders them right once their encoding is
named, and their accented letters written as special characters (\\(:a,
\\['e]) are a fidelity matter of their own.  Left out: symbolic links (alias
names), pages that only include another (".so man3/x.3": they are the page
they include), and the pages of the peer's own package, so that the sample
does not change when mandoc is installed.  A page is mdoc when it has a .Dd
or .Dt line, a page with tables when it has a .TS line, else man.
Each kind's pages are ordered by a hash of their names (SHA-1 of
"fidelity-1:man1/ls.1"): reproducible, independent of the directory
listing, and a page added to the tree moves no other page.  The full
sample is the first 1125 man pages, 300 pages with tables and 75 mdoc pages
of that order (the tree has fewer mdoc pages than that: all of them then);
the CI sample the first 560 man pages and 150 pages with tables of the same
order and the same mdoc pages, so that it is part of the full sample; every
mdoc page stays in it because they are few and the weakest kind.

Running a page.  The chosen pages are decompressed into a temporary
directory at their places (ROOT/man1/ls.1, ROOT/de/man1/ls.1), together
with the pages they include, so that ".so man3/x.3" resolves as in the tree
from the directory two levels above the page (ROOT, ROOT/de).  parvane runs
as "parvane ROOT/man1/ls.1" (it changes into ROOT itself); groff as "groff
-s -k -K ENCODING -t -mandoc -Tutf8 -P-c -rcR=1 PRELUDE man1/ls.1" in ROOT:
soelim inlines includes as the manual's own formatting does, preconv reads
the page as UTF-8 (Latin-1 when it is not valid UTF-8), tbl renders tables
for every page, cR makes one long page with a single header and footer, and
the prelude (".hla" of a language without patterns) turns hyphenation off,
so that no word is cut at a line end; mandoc as "mandoc -Thtml man1/ls.1"
in ROOT.  Time limits: 60 s a program and page.

Text.  See fidelity_text.py: parvane's CGI header, title block, index and
signature and mandoc's head and foot tables are dropped; inline tags vanish,
other tags end lines; entities are decoded.  groff's overstriking is undone
and its first and last non-blank lines (header, footer) dropped.

Words.  Lower-cased maximal runs of Unicode letters and digits (Python's
str.isalnum), so that names with accents count as in the page; compared as
multisets: recall = |groff & page| / |groff|, precision = |groff & page| /
|page|.  The characters that the converter's special-character table writes
as words (Greek letters as "alpha", "Delta"..., the micro sign as "mu", the
infinity sign as "Infinity", the ligatures) are written the same way in
every text first, so that such spellings cost nothing.  A page on which
groff writes no word has no reference and is left out of the figures.

Troff syntax in the text: escapes (a backslash and an escape name with its
argument: \\fB, \\(aq, \\*[x], \\n(xy, \\s-1, \\e...; and a bracketed escape
that lost its backslash: m[blue]), request lines (a line beginning with '.'
or "'" and a name of 1-3 letters or digits), bracketed special-character
names ([aq], [u2014]), special-character names glued into words that
groff's text does not have (Usercqs = user + cq + s, aq, u2014), mdoc macro
names standing as words (Fn, Aq, Sx: a macro line printed instead of
interpreted), and what \\, and \\/ leave when printed as their characters
(",OPTION/]").  A token counts only where groff's own text shows none of
the same, so that pages about troff (man(7), groff(7)) or with C strings
("\\n") are not blamed; groff's typographic quotes and dashes are folded
to ASCII for that comparison.

Fonts.  See fidelity_fonts.py: every word takes the font most of its
letters have (groff's overstriking: bold, italic, bold italic; the HTML
elements around it, mandoc's semantic elements in the font its stylesheet
gives them), the words of groff's text and the page's are aligned, and a
page is font-clean when at least 98 % of its aligned words are in groff's
font.  Printed per kind beside the word figures: the font-clean share, of
groff's bold and italic words those the page sets alike (kept), and of the
page's bold and italic words those groff sets alike (right); then which
fonts parvane sets otherwise and the pages it sets worst.

Constructs: for the pages that are not clean, the source is scanned for the
constructs that often cause losses (long names \\[..], \\*[..], .UR, .SY,
.EX, .TQ, .MR, \\, and \\/, \\m[, \\X', \\N', names longer than two
characters, conditionals, \\(xx names of the later set, mdoc's less common
macros...); fidelity_text.CONSTRUCTS lists them.  The table of constructs
shows how many unclean and clean pages use each: a construct found far more
often among unclean pages is a likely cause.

Own pages.  --own-tree DIR measures every page of another tree as well
(ctest names the repository's man/, the programs' own pages): they are
reported on their own, stay out of the figures and the floor, and each of
them must be clean, or the measure fails.

CI.  ctest runs the CI sample with the sanitizer build's parvane and
--floor tests/corpus/fidelity_floor.txt: the test fails when parvane's clean
share of a kind (its word-clean pages; with "-fonts", its font-clean pages)
falls below the figure in that file.  When the converter
gets better, raise the floor: run the same command with --write-floor
tests/corpus/fidelity_floor.txt and commit the file.  It writes, per kind,
the clean share one page below the measured one, rounded down to a tenth of
a percent: a package that adds a page to the tree can swap one page of the
sample for another, and that alone must not fail the test.  mandoc's column is
printed only when mandoc is installed.  Exit status: 0 done (and above the
floor), 1 below the floor, 2 bad invocation, 77 skipped (no groff or no
manual tree).
"""
import argparse
import collections
import concurrent.futures
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fidelity_fonts as fonts_mod  # noqa: E402
import fidelity_pages as pages_mod  # noqa: E402
import fidelity_text as text_mod  # noqa: E402

SAMPLES = {
    'full': {'man': 1125, 'tables': 300, 'mdoc': 75},
    'ci': {'man': 560, 'tables': 150, 'mdoc': 75},
    # every page of the tree (about half an hour on two cores)
    'tree': {'man': 10**9, 'tables': 10**9, 'mdoc': 10**9},
}
TIMEOUT = 60
RECALL_CLEAN = 0.99
PRECISION_CLEAN = 0.98
BUCKETS = (('100', 1.0), ('>=99', 0.99), ('>=95', 0.95), ('>=90', 0.90), ('<90', -1.0))


def log(message):
    print('fidelity: ' + message, file=sys.stderr, flush=True)


# ---- one page ---------------------------------------------------------------

def judge(body, reference):
    """Recall, precision, syntax and the word differences of one
    renderer's page (the HTML of its body; None: the renderer gave no page)
    against groff's, and the fonts of its words."""
    reference_text, reference_words, reference_fonts = reference
    text = text_mod.html_to_text(body) if body is not None else None
    page_words = text_mod.words(text) if text is not None else collections.Counter()
    recall, precision = text_mod.compare(reference_words, page_words)
    syntax = (text_mod.syntax_shown(text, reference_text, reference_words)
              if text is not None else collections.Counter())
    page_fonts = fonts_mod.font_words(*fonts_mod.html_fonts(body)) if body is not None else []
    fonts, font_differences = fonts_mod.compare_fonts(reference_fonts, page_fonts)
    return {
        'recall': recall,
        'precision': precision,
        'syntax': syntax,
        'clean': recall >= RECALL_CLEAN and precision >= PRECISION_CLEAN and not syntax,
        'missing': (reference_words - page_words).most_common(6),
        'extra': (page_words - reference_words).most_common(6),
        'fonts': fonts,
        'font_share': fonts_mod.font_share(fonts),
        'font_clean': body is not None and fonts_mod.font_share(fonts) >= fonts_mod.FONT_CLEAN,
        'font_differences': font_differences,
    }


def measure_page(job):
    kind, rel, path, parvane, prelude, with_mandoc = job
    # The page's own root (two levels above it: ROOT, or ROOT/de for a
    # translation), where its includes resolve, as the converter finds it.
    root = os.path.dirname(os.path.dirname(path))
    with open(path, 'rb') as f:
        source = f.read()
    local = os.path.relpath(path, root)
    result = {'kind': kind, 'page': pages_mod.plain_name(rel)}

    status, out, errors = pages_mod.run(pages_mod.groff_command(prelude, local, source), root, TIMEOUT)
    reference_text = text_mod.groff_text(pages_mod.decode(out))
    reference_words = text_mod.words(reference_text)
    reference = (reference_text, reference_words,
                 fonts_mod.font_words(*fonts_mod.groff_fonts(pages_mod.decode(out))))
    result['reference'] = pages_mod.reference_defect(errors) or status
    if not reference_words:
        result['reference'] = 'no words (' + status + ')'
    if not reference_words or result['reference'] != status:
        return result

    status, out, _ = pages_mod.run([parvane, path], root, TIMEOUT)
    body = text_mod.parvane_body(pages_mod.decode(out)) if status == 'ok' else None
    result['parvane'] = judge(body, reference)
    result['parvane']['status'] = status if body is not None or status != 'ok' else 'error page'

    if with_mandoc:
        status, out, _ = pages_mod.run(['mandoc', '-Thtml', local], root, TIMEOUT)
        body = text_mod.mandoc_body(out.decode('utf-8', 'replace')) if out else None
        result['mandoc'] = judge(body, reference)
        result['mandoc']['status'] = status

    result['constructs'] = text_mod.source_constructs(pages_mod.decode(source))
    return result


# ---- figures ----------------------------------------------------------------

def percent(n, total):
    return 100.0 * n / total if total else 0.0


def kind_figures(results, tool):
    judged = [r[tool] for r in results]
    n = len(judged)
    fonts = collections.Counter()
    for j in judged:
        fonts.update(j['fonts'])
    return {
        'font_clean': sum(j['font_clean'] for j in judged),
        'font_clean_share': percent(sum(j['font_clean'] for j in judged), n),
        'kept': percent(fonts['kept'], fonts['styled']) if fonts['styled'] else 100.0,
        'right': percent(fonts['right'], fonts['shown']) if fonts['shown'] else 100.0,
        'styled': fonts['styled'],
        'shown': fonts['shown'],
        'pages': n,
        'clean': sum(j['clean'] for j in judged),
        'clean_share': percent(sum(j['clean'] for j in judged), n),
        'median_recall': 100 * statistics.median(j['recall'] for j in judged) if n else 0.0,
        'median_precision': 100 * statistics.median(j['precision'] for j in judged) if n else 0.0,
        'syntax': sum(1 for j in judged if j['syntax']),
        'dropped': sum(1 for j in judged if j['recall'] < RECALL_CLEAN),
        'excess': sum(1 for j in judged if j['precision'] < PRECISION_CLEAN),
        'failed': sum(1 for j in judged if j['status'] != 'ok'),
        'recall_buckets': bucket_counts(j['recall'] for j in judged),
    }


def bucket_counts(recalls):
    counts = collections.Counter()
    for recall in recalls:
        for label, bound in BUCKETS:
            if recall >= bound:
                counts[label] += 1
                break
    return [counts[label] for label, _ in BUCKETS]


def figures(results, tools):
    groups = {kind: [r for r in results if r['kind'] == kind] for kind in pages_mod.KINDS}
    groups['all'] = results
    return {kind: {tool: kind_figures(group, tool) for tool in tools} for kind, group in groups.items()}


# ---- printing ---------------------------------------------------------------

def print_table(figs, tools):
    print('Clean pages: recall >= 99 %, precision >= 98 %, no troff syntax in the text.')
    print('dropped: recall < 99 %; excess: precision < 98 %; syntax: troff syntax shows;')
    print('failed: the renderer timed out, failed or answered with an error page.')
    print()
    header = f'{"kind":<7} {"tool":<8} {"pages":>5} {"clean":>6} {"clean %":>8} {"med rec":>8} ' \
             f'{"med prec":>8} {"syntax":>6} {"dropped":>7} {"excess":>6} {"failed":>6}'
    print(header)
    print('-' * len(header))
    for kind, per_tool in figs.items():
        for tool in tools:
            f = per_tool[tool]
            print(f'{kind:<7} {tool:<8} {f["pages"]:5d} {f["clean"]:6d} {f["clean_share"]:7.1f}% '
                  f'{f["median_recall"]:7.1f}% {f["median_precision"]:7.1f}% {f["syntax"]:6d} '
                  f'{f["dropped"]:7d} {f["excess"]:6d} {f["failed"]:6d}')
    print()


def print_font_table(figs, tools):
    print('Fonts: each word in the font most of its letters have, against groff\'s; font-clean:')
    print('>= 98 % of the words that both texts hold in groff\'s font; kept: of groff\'s bold and')
    print('italic words, those in the same font; right: of the page\'s bold and italic words,')
    print('those in groff\'s font.  Beside them the word measure\'s clean share.')
    print()
    header = f'{"kind":<7} {"tool":<8} {"pages":>5} {"font-clean":>10} {"share":>7} {"kept":>7} ' \
             f'{"of":>6} {"right":>7} {"of":>6} {"words clean":>11}'
    print(header)
    print('-' * len(header))
    for kind, per_tool in figs.items():
        for tool in tools:
            f = per_tool[tool]
            print(f'{kind:<7} {tool:<8} {f["pages"]:5d} {f["font_clean"]:10d} {f["font_clean_share"]:6.1f}% '
                  f'{f["kept"]:6.1f}% {f["styled"]:6d} {f["right"]:6.1f}% {f["shown"]:6d} '
                  f'{f["clean_share"]:10.1f}%')
    print()


def print_font_differences(results, limit):
    """The font changes of parvane against groff, summed over the pages of
    each kind: which fonts become which, and the words most often set so."""
    for kind in pages_mod.KINDS:
        changes = collections.Counter()
        words = collections.Counter()
        for r in results:
            if r['kind'] != kind:
                continue
            for (word, theirs, mine), n in r['parvane']['font_differences'].items():
                changes[(theirs, mine)] += n
                words[(word, theirs, mine)] += n
        if not changes:
            continue
        print(f'Fonts of {kind} pages that parvane sets otherwise than groff (groff -> parvane: words):')
        print('  ' + ', '.join(f'{t}->{m} {n}' for (t, m), n in changes.most_common()))
        print('  ' + ', '.join(f'{w} {t}->{m}' + (f' x{n}' if n > 1 else '')
                             for (w, t, m), n in words.most_common(limit)))
    print()


def print_worst_fonts(results, limit, tools):
    worst = sorted((r for r in results if not r['parvane']['font_clean']),
                   key=lambda r: r['parvane']['font_share'])[:limit]
    if not worst:
        return
    print(f'The {len(worst)} pages whose fonts parvane sets worst (words in groff\'s font):')
    for r in worst:
        j = r['parvane']
        line = f'{r["page"]} ({r["kind"]}): parvane {100 * j["font_share"]:.1f} % of {j["fonts"]["aligned"]}'
        if 'mandoc' in tools:
            line += f'; mandoc {100 * r["mandoc"]["font_share"]:.1f} %'
        print(line)
        print('    ' + ', '.join(f'{w} {t}->{m}' + (f' x{n}' if n > 1 else '')
                                 for (w, t, m), n in j['font_differences'].most_common(8)))
    print()


def print_buckets(figs, tools):
    print('Recall (share of groff\'s words in the page), pages per bucket:')
    header = f'{"kind":<7} {"tool":<8} ' + ' '.join(f'{label:>6}' for label, _ in BUCKETS)
    print(header)
    print('-' * len(header))
    for kind, per_tool in figs.items():
        for tool in tools:
            print(f'{kind:<7} {tool:<8} ' + ' '.join(f'{n:6d}' for n in per_tool[tool]['recall_buckets']))
    print()


def print_constructs(results, limit):
    unclean = [r for r in results if not r['parvane']['clean']]
    clean = [r for r in results if r['parvane']['clean']]
    usage = collections.Counter()
    usage_clean = collections.Counter()
    for r in unclean:
        usage.update(r['constructs'].keys())
    for r in clean:
        usage_clean.update(r['constructs'].keys())
    print(f'Constructs of the sources: pages using each among the {len(unclean)} pages that '
          f'parvane does not render clean, and among the {len(clean)} it does:')
    print(f'{"construct":<26} {"unclean":>8} {"share":>6} {"clean":>6} {"share":>6}')
    for label, n in usage.most_common(limit):
        print(f'{label:<26} {n:8d} {percent(n, len(unclean)):5.1f}% {usage_clean[label]:6d} '
              f'{percent(usage_clean[label], len(clean)):5.1f}%')
    print()


def words_list(pairs):
    return ' '.join(f'{w}' + (f'x{n}' if n > 1 else '') for w, n in pairs) or '-'


def print_worst(results, limit, tools):
    def badness(r):
        j = r['parvane']
        return (j['clean'], min(j['recall'], j['precision']), -sum(j['syntax'].values()))
    worst = sorted(results, key=badness)[:limit]
    print(f'The {len(worst)} worst pages for parvane (lowest of recall and precision):')
    for r in worst:
        j = r['parvane']
        line = f'{r["page"]} ({r["kind"]}): parvane recall {100 * j["recall"]:.1f} % ' \
               f'precision {100 * j["precision"]:.1f} %'
        if j['status'] != 'ok':
            line += f' [{j["status"]}]'
        if 'mandoc' in tools:
            m = r['mandoc']
            line += f'; mandoc {100 * m["recall"]:.1f} % / {100 * m["precision"]:.1f} %'
        print(line)
        if j['syntax']:
            print(f'    syntax shown: {text_mod.describe_syntax(j["syntax"])}')
        print(f'    missing: {words_list(j["missing"])}')
        print(f'    extra:   {words_list(j["extra"])}')
        constructs = ', '.join(f'{c}' + (f' x{n}' if n > 1 else '')
                               for c, n in r['constructs'].most_common(10))
        print(f'    constructs: {constructs or "-"}')
    print()


def print_syntax_tokens(results, limit):
    tokens = collections.Counter()
    for r in results:
        for token in r['parvane']['syntax']:
            tokens[token] += 1
    if not tokens:
        return
    print('Troff syntax in parvane\'s text: pages showing each token:')
    print('  ' + ', '.join(f'{text_mod.LABELS.get(k, str)(t)} {n}' for (k, t), n in tokens.most_common(limit)))
    print()


# ---- the floor --------------------------------------------------------------

# The floor file's keys: a kind (man, tables, mdoc) for the share of
# word-clean pages, the kind and "-fonts" for the share of font-clean ones.
FLOORS = {kind: 'clean' for kind in pages_mod.KINDS}
FLOORS.update({kind + '-fonts': 'font_clean' for kind in pages_mod.KINDS})


def floor_kind(key):
    return key[:-len('-fonts')] if key.endswith('-fonts') else key


def read_floor(path):
    floor = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].split()
            if len(line) == 2 and line[0] in FLOORS:
                floor[line[0]] = float(line[1])
    return floor


def floor_share(figures_of_kind, measure='clean'):
    """The floor for a kind: the clean share one page below the measured one,
    rounded down to a tenth of a percent.  The page of slack keeps the test
    from failing when a package adds a page to the tree or takes one away,
    which can swap one page of the sample for another."""
    clean, pages = figures_of_kind[measure], figures_of_kind['pages']
    return math.floor(percent(max(clean - 1, 0), pages) * 10) / 10


def write_floor(path, figs, sample, counts):
    with open(path, 'w', encoding='utf-8') as f:
        f.write('# The lowest clean share (%) of parvane\'s pages per kind that the\n'
                '# fidelity measure accepts on its CI sample; ctest fails below it.\n'
                '# Written one page below the measured share (a package that adds a\n'
                '# page to the tree can swap one page of the sample).  When the\n'
                '# converter renders more pages clean, raise it with\n'
                f'#   tests/corpus/fidelity.py --parvane PATH --sample {sample} --write-floor THIS_FILE\n'
                '# and commit the file.  A kind alone is the share of pages whose words\n'
                '# are clean, the kind with "-fonts" the share of pages whose words are\n'
                '# in groff\'s fonts.  Measured when it was written (clean/pages):\n'
                '# ' + ', '.join(f'{key} {figs[floor_kind(key)]["parvane"][measure]}/'
                                 f'{figs[floor_kind(key)]["parvane"]["pages"]}'
                                 f' = {percent(figs[floor_kind(key)]["parvane"][measure], figs[floor_kind(key)]["parvane"]["pages"]):.1f} %'
                                 for key, measure in FLOORS.items()) + '\n')
        for key, measure in FLOORS.items():
            f.write(f'{key} {floor_share(figs[floor_kind(key)]["parvane"], measure):.1f}\n')


def check_floor(floor, figs):
    failed = False
    for key, bound in floor.items():
        f = figs[floor_kind(key)]['parvane']
        share = percent(f[FLOORS[key]], f['pages'])
        verdict = 'ok' if share >= bound else 'BELOW THE FLOOR'
        print(f'floor {key}: clean {share:.1f} % against {bound:.1f} %: {verdict}')
        failed |= share < bound
    return not failed


# ---- the own pages ----------------------------------------------------------

def check_own_pages(results):
    """Prints each own page's recall, precision and troff syntax; true when
    every one is clean."""
    ok = True
    for r in results:
        j = r.get('parvane')
        if j is None:
            print(f'own page {r["page"]}: no reference from groff ({r["reference"]}): NOT CLEAN')
            ok = False
            continue
        verdict = 'clean' if j['clean'] else 'NOT CLEAN'
        syntax = ', '.join(f'{text_mod.LABELS.get(k, str)(t)}' for (k, t) in j['syntax']) or 'none'
        print(f'own page {r["page"]}: recall {100 * j["recall"]:.1f} %, precision {100 * j["precision"]:.1f} %, '
              f'troff syntax {syntax}, {j["status"]}: {verdict}')
        if not j['clean']:
            print(f'    missing {j["missing"]}, added {j["extra"]}')
        ok = ok and j['clean']
    return ok


# ---- main -------------------------------------------------------------------

def json_result(r, tools):
    out = {'page': r['page'], 'kind': r['kind'], 'reference': r['reference']}
    for tool in tools:
        if tool in r:
            j = r[tool]
            out[tool] = {'recall': round(j['recall'], 5), 'precision': round(j['precision'], 5),
                         'clean': j['clean'], 'status': j['status'],
                         'font_share': round(j['font_share'], 5), 'font_clean': j['font_clean'],
                         'fonts': j['fonts'],
                         'syntax': {f'{k}:{t}': n for (k, t), n in j['syntax'].items()}}
    return out


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--parvane', required=True, help='the converter to measure')
    parser.add_argument('--tree', default='/usr/share/man', help='the manual tree (/usr/share/man)')
    parser.add_argument('--sample', choices=sorted(SAMPLES), default='full',
                        help='full: 1125 man, 300 tables, 75 mdoc pages; ci: 560, 150, 75; tree: every page')
    parser.add_argument('--jobs', type=int, default=2, help='pages measured at a time (2)')
    parser.add_argument('--worst', type=int, default=20, help='worst pages listed (20)')
    parser.add_argument('--no-mandoc', action='store_true', help='leave mandoc out')
    parser.add_argument('--json', help='write the figures and every page\'s result to this file')
    parser.add_argument('--floor', help='fail when a clean share is below this file\'s figures')
    parser.add_argument('--write-floor', help='write this run\'s clean shares to this floor file')
    parser.add_argument('--own-tree', help='also measure every page of this tree; each must be clean')
    return parser.parse_args()


def main():
    args = parse_arguments()
    parvane = os.path.abspath(args.parvane)
    if not (os.path.isfile(parvane) and os.access(parvane, os.X_OK)):
        log(f'no converter at {args.parvane}')
        return 2
    if shutil.which('groff') is None or shutil.which('tbl') is None:
        print('fidelity: SKIPPED: groff is not installed (it gives the reference text)')
        return 77
    if not os.path.isdir(args.tree):
        print(f'fidelity: SKIPPED: no manual tree at {args.tree}')
        return 77
    tools = ['parvane']
    if not args.no_mandoc:
        if shutil.which('mandoc'):
            tools.append('mandoc')
        else:
            log('mandoc is not installed: its column is left out')

    started = time.monotonic()
    tree = os.path.realpath(args.tree)
    every = pages_mod.classify_tree(tree)
    chosen = pages_mod.choose(every, SAMPLES[args.sample])
    if not any(chosen.values()):
        print(f'fidelity: SKIPPED: no manual pages under {args.tree}')
        return 77
    counts = {kind: len(chosen[kind]) for kind in pages_mod.KINDS}
    groff_version = subprocess.run(['groff', '--version'], capture_output=True, text=True).stdout
    print(f'fidelity: sample {args.sample} of {tree}: '
          + ', '.join(f'{counts[k]} {k} (of {len(every[k])})' for k in pages_mod.KINDS))
    print(f'fidelity: reference {groff_version.splitlines()[0] if groff_version else "groff"}; '
          f'renderers {", ".join(tools)}; {args.jobs} jobs')

    own = {}
    if args.own_tree:
        if not os.path.isdir(args.own_tree):
            log(f'no tree at {args.own_tree} (--own-tree)')
            return 2
        own_tree = os.path.realpath(args.own_tree)
        own = pages_mod.classify_tree(own_tree)
        if not any(own.values()):
            log(f'no manual pages under {args.own_tree} (--own-tree)')
            return 2

    with tempfile.TemporaryDirectory(prefix='fidelity.') as work:
        root = os.path.join(work, 'tree')
        prelude = pages_mod.write_prelude(os.path.join(work, 'prelude.roff'))
        jobs = []
        for kind in pages_mod.KINDS:
            for rel in chosen[kind]:
                path = pages_mod.lay_out(tree, root, rel)
                if path:
                    jobs.append((kind, rel, path, parvane, prelude, 'mandoc' in tools))
        log(f'laid out {len(jobs)} pages in {time.monotonic() - started:.1f} s')
        own_jobs = []
        for kind in pages_mod.KINDS:
            for rel in own.get(kind, []):
                path = pages_mod.lay_out(own_tree, os.path.join(work, 'own'), rel)
                if path:
                    own_jobs.append((kind, rel, path, parvane, prelude, False))
        results = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for i, result in enumerate(pool.map(measure_page, jobs), 1):
                results.append(result)
                if i % 250 == 0:
                    log(f'{i}/{len(jobs)} pages, {time.monotonic() - started:.0f} s')
            own_results = list(pool.map(measure_page, own_jobs))

    judged = [r for r in results if 'parvane' in r]
    unjudged = [r for r in results if 'parvane' not in r]
    figs = figures(judged, tools)
    elapsed = time.monotonic() - started
    print(f'fidelity: measured {len(judged)} pages in {elapsed:.0f} s; '
          f'{len(unjudged)} left out for want of a reference'
          + (': ' + ', '.join(f'{r["page"]} ({r["reference"]})' for r in unjudged[:10]) if unjudged else ''))
    print()
    print_table(figs, tools)
    print_font_table(figs, tools)
    print_buckets(figs, tools)
    print_syntax_tokens(judged, 25)
    print_constructs(judged, 30)
    print_worst(judged, args.worst, tools)
    print_font_differences(judged, 20)
    print_worst_fonts(judged, args.worst, tools)

    if args.json:
        with open(args.json, 'w', encoding='utf-8') as f:
            json.dump({'sample': args.sample, 'counts': counts, 'seconds': round(elapsed, 1),
                       'figures': figs, 'pages': [json_result(r, tools) for r in results]},
                      f, indent=1)
    if args.write_floor:
        write_floor(args.write_floor, figs, args.sample, counts)
        print(f'fidelity: floor written to {args.write_floor}')
    ok = True
    if args.floor:
        ok = check_floor(read_floor(args.floor), figs)
    own_ok = check_own_pages(own_results)
    print('fidelity: ' + ('passed' if ok and own_ok else
                          'FAILED: ' + '; '.join(([] if ok else ['the clean share fell below the floor'])
                                                 + ([] if own_ok else ['an own page is not clean']))))
    ok = ok and own_ok
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
