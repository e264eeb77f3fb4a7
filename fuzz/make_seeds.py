#!/usr/bin/env python3
"""Lays out the starting corpus of the converter's fuzz target.

The pages come from the project itself: the troff text that the converter's
tests hold in their string literals (adjacent literals joined), the pages of
examples/, and the small pages of fuzz/seeds/converter.  A text without a
title request gets one in front, so that its body reaches the output path.

    make_seeds.py OUTPUT_DIR
"""
import hashlib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

SIMPLE_ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', 'a': '\a', 'b': '\b', 'f': '\f',
                  'v': '\v', '\\': '\\', '"': '"', "'": "'", '?': '?', '0': '\0'}


def literals(source):
    """Yields runs of adjacent string literals of a C++ source, joined."""
    i, n = 0, len(source)
    run, last_end = None, -1
    token = re.compile(r'R"([^(\s]*)\(|"|//|/\*|\'(?:\\.|[^\\\'])\'')
    while i < n:
        m = token.search(source, i)
        if not m:
            break
        text = m.group(0)
        if text == '//':
            i = source.find('\n', m.end())
            i = n if i < 0 else i
            continue
        if text == '/*':
            i = source.find('*/', m.end())
            i = n if i < 0 else i + 2
            continue
        if text.startswith("'"):
            i = m.end()
            continue
        if text.startswith('R"'):
            close = ')' + m.group(1) + '"'
            end = source.find(close, m.end())
            if end < 0:
                break
            value = source[m.end():end]
            after = end + len(close)
        else:
            j, out = m.end(), []
            while j < n and source[j] != '"':
                if source[j] == '\\' and j + 1 < n:
                    c = source[j + 1]
                    if c in SIMPLE_ESCAPES and not (c == '0' and j + 2 < n and source[j + 2] in '01234567'):
                        out.append(SIMPLE_ESCAPES[c])
                        j += 2
                    elif c == 'x':
                        k = j + 2
                        while k < n and source[k] in '0123456789abcdefABCDEF':
                            k += 1
                        out.append(chr(int(source[j + 2:k], 16) & 0xff))
                        j = k
                    elif c in '01234567':
                        k = j + 1
                        while k < n and k < j + 4 and source[k] in '01234567':
                            k += 1
                        out.append(chr(int(source[j + 1:k], 8) & 0xff))
                        j = k
                    else:
                        out.append(c)
                        j += 2
                else:
                    out.append(source[j])
                    j += 1
            value = ''.join(out)
            after = j + 1
        if run is not None and source[last_end:m.start()].strip() == '':
            run += value
        else:
            if run is not None:
                yield run
            run = value
        last_end = after
        i = after
    if run is not None:
        yield run


def looks_like_troff(text):
    return '\n' in text and len(text) >= 6 and (text.startswith('.') or '\n.' in text or '\\f' in text
                                               or '\\*' in text or 'T{' in text)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pages = []
    tests = os.path.join(ROOT, 'tests', 'converter')
    for name in sorted(os.listdir(tests)):
        if name.endswith('.cpp'):
            with open(os.path.join(tests, name), encoding='utf-8', errors='surrogateescape') as f:
                for text in literals(f.read()):
                    if looks_like_troff(text):
                        pages.append(text)
    for folder in (os.path.join(ROOT, 'examples'), os.path.join(HERE, 'seeds', 'converter')):
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding='utf-8', errors='surrogateescape') as f:
                pages.append(f.read())
    written = 0
    for text in pages:
        if '.TH' not in text and '.Dt' not in text:
            text = '.TH A 1\n' + text
        data = text.encode('utf-8', errors='surrogateescape')
        name = hashlib.sha1(data).hexdigest()
        path = os.path.join(out, name)
        if not os.path.exists(path):
            with open(path, 'wb') as f:
                f.write(data)
            written += 1
    print(f'{written} seed pages in {out}')


if __name__ == '__main__':
    main()
