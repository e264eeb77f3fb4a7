#!/usr/bin/env python3
"""Writes a generated manual page of about SIZE bytes to standard output.

The page is made of numbered chunks, each a section with a subsection, a
string, a number register and a user macro (defined under names that run
through thousands of two-character names), a call of the macro, a text
paragraph that uses them and mentions other pages, a tagged list, a bullet
list with an indented no-fill block, and a table.  The text comes from a
fixed pseudo-random sequence, so the same size always gives the same page.

    make_page.py SIZE        SIZE in bytes, or with a K or M suffix
"""
import random
import string
import sys

WORDS = ('the of and to in is that for it as with was on be by this are from or an which can at '
         'file page option value list table string register macro section text line output input '
         'read write name number default set when each more than one other first last given used').split()
ALPHABET = string.ascii_letters + string.digits
# Two-character names that requests and macros already have.
TAKEN = set('''
Ad Ar At Bd Be Bk Bl Bt Bx Cd Cm DT Dd Dl Dq Dt Dv Ed Ek El Em Ev Fl Fr HP IP IX Ic It LP Li Ms Nd
Nm No Ns OP Oc Oo Op Or Os PD PP Pa Pf Pp Pq Ql RE RS Re Rs SB SH SM SS Sh Sm Sq Ss Sy TH TP TS TX
Tn Ux Va Xc Xo Xr ab am as br c2 cc ce de di ds ec el eo ex fc fi ft ie if ig in nN nf nr nx ps rm
rn so sp ta ti tm BI BR IB IR RB RI TE
'''.split())
NAMES = [a + b for a in ALPHABET for b in ALPHABET if a + b not in TAKEN]


def two_char_name(i):
    return NAMES[i % len(NAMES)]


def sentence(rng, n):
    return ' '.join(rng.choice(WORDS) for _ in range(n))


def chunk(rng, i):
    name = two_char_name(i)
    older = two_char_name(rng.randrange(i + 1))
    lines = [
        f'.SH SECTION {i} {sentence(rng, 2).upper()}',
        f'.SS Part {i}.1',
        f'.ds {name} {sentence(rng, 3)} \\fB{i}\\fP',
        f'.nr {name} {i} 2',
        f'.de {name}',
        '.B "\\\\$1" \\\\$2',
        f'.nr {name} +1',
        '..',
        f'.{name} call{i} "{sentence(rng, 2)}"',
        '.PP',
        f'{sentence(rng, 8)} \\*({name} and \\*({older} with \\n({name} and \\n+({older};',
        f'see {rng.choice(WORDS)}({rng.randrange(1, 9)}), http://www.example.org/page{i}.html',
        f'or mail\\-{i}@example.org. {sentence(rng, 10)}',
        '.TP',
        f'.B \\-{rng.choice(string.ascii_lowercase)} " {rng.choice(WORDS)}"',
        f'{sentence(rng, 12)}',
        f'.IP \\(bu 4',
        f'{sentence(rng, 9)} \\fI{rng.choice(WORDS)}\\fR.',
        '.RS',
        '.nf',
        f'{rng.choice(WORDS)} \\-\\-{rng.choice(WORDS)}={i}',
        f'\t{sentence(rng, 4)}',
        '.fi',
        '.RE',
        '.TS',
        'box tab(;);',
        'l | l | n.',
        f'{rng.choice(WORDS)};{rng.choice(WORDS)};{i}',
        '_',
        f'{rng.choice(WORDS)};T{{',
        f'{sentence(rng, 6)}',
        f'T}};{rng.randrange(1000)}.{rng.randrange(100)}',
        '.TE',
    ]
    return '\n'.join(lines) + '\n'


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    arg = sys.argv[1].upper()
    size = int(arg[:-1]) * {'K': 1024, 'M': 1024 * 1024}[arg[-1]] if arg[-1] in 'KM' else int(arg)
    rng = random.Random(1)
    out = ['.TH GENERATED 7 "2024-01-01" "generated" "Generated pages"\n',
           '.SH NAME\ngenerated \\- a page made by a script\n']
    total = sum(len(s) for s in out)
    i = 0
    while total < size:
        text = chunk(rng, i)
        out.append(text)
        total += len(text)
        i += 1
    sys.stdout.write(''.join(out))


if __name__ == '__main__':
    main()
