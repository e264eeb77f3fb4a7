"""The font side of the fidelity measure: in which font each renderer sets
each word of a page, scored against groff's terminal rendering.

Pure functions over strings; fidelity.py runs the programs and
fidelity_test.py checks these functions on small hand-made inputs.

Fonts are R (roman), B (bold), I (italic) and BI (bold italic); a
typewriter font is roman, as on a terminal.

- groff's terminal text (-P-c): "c BACKSPACE c" is bold, "_ BACKSPACE c"
  italic, "_ BACKSPACE c BACKSPACE c" bold italic.  The header and footer
  lines are dropped as for the words.
- HTML: the font of a letter is that of the elements around it.  b,
  strong, and the headings h1 to h6 (which a browser sets bold) are bold;
  i, em and var italic.  mandoc's semantic elements take the font its
  stylesheet gives them: code.Nm, code.Fl, code.Cm, code.Ic, code.Fn,
  code.Fd, code.In and code.Cd bold, span.Pa italic; its other code, span
  and a elements are roman.
- A word (a maximal run of letters and digits, as for the word measure)
  takes the font most of its letters have; on a tie, the font of its first
  letter.
- The words of the reference and of the page are aligned (equal words
  pair off in order; where the texts differ, alignment resumes where a few
  words agree again), and every aligned pair counts: its fonts agree or
  not.  Words that only one side has count for the word
  measure, not here.

Per page: the share of aligned words in groff's font (a page is font-clean
at 98 % or more); over a kind: of groff's bold and italic words, those set
in the same font (kept), and of the page's bold and italic words, those in
groff's font (right).
"""
import collections
import html
import re

from fidelity_text import COMMENT, HIDDEN, INLINE_TAGS, SPELLING, TAG, WORD

FONT_CLEAN = 0.98
ROMAN, BOLD, ITALIC, BOLD_ITALIC = 'R', 'B', 'I', 'BI'
# One character per letter in the font strings of the texts.
CODE = {ROMAN: 'R', BOLD: 'B', ITALIC: 'I', BOLD_ITALIC: 'X'}
FONT_OF_CODE = {code: font for font, code in CODE.items()}


def font_of(bold, italic):
    return BOLD_ITALIC if bold and italic else BOLD if bold else ITALIC if italic else ROMAN


# ---- groff's terminal text --------------------------------------------------

ESCAPE_SEQUENCE = re.compile(r'\x1b\[[0-9;]*[A-Za-z]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)')
OVERSTRUCK = re.compile(r'([^\x08])((?:\x08[^\x08])+)')


def groff_fonts(output):
    """(text, fonts) of groff's terminal rendering: the fonts a string of
    one code per character of the text (R, B, I, X for bold italic), the
    header and footer lines dropped."""
    output = ESCAPE_SEQUENCE.sub('', output)
    chars, fonts = [], []
    position = 0
    for match in OVERSTRUCK.finditer(output):
        if match.start() > position:
            plain = output[position:match.start()]
            chars.append(plain)
            fonts.append('R' * len(plain))
        strokes = match.group(1) + match.group(2)[1::2]
        shown = strokes[-1]
        italic = strokes[0] == '_' and shown != '_'
        bold = strokes.count(shown) >= 2
        chars.append(shown)
        fonts.append(CODE[font_of(bold, italic)])
        position = match.end()
    if position < len(output):
        chars.append(output[position:])
        fonts.append('R' * (len(output) - position))
    text = ''.join(chars)
    fonts = ''.join(fonts)
    lines = text.split('\n')
    filled = [k for k, line in enumerate(lines) if line.strip()]
    if len(filled) < 2:
        return '', ''
    start = sum(len(line) + 1 for line in lines[:filled[0] + 1])
    end = sum(len(line) + 1 for line in lines[:filled[-1]]) - 1
    if end < start:
        return '', ''
    return text[start:end], fonts[start:end]


# ---- HTML -------------------------------------------------------------------

BOLD_TAGS = frozenset('b strong h1 h2 h3 h4 h5 h6'.split())
ITALIC_TAGS = frozenset('i em var'.split())
BOLD_CLASSES = frozenset('Nm Fl Cm Ic Fn Fd In Cd'.split())
CLASS = re.compile(r"""\bclass\s*=\s*["']?([^"'\s>]+)""", re.I)


def element_font(name, attributes):
    """(bold, italic) that an element gives its content."""
    if name in BOLD_TAGS:
        return True, False
    if name in ITALIC_TAGS:
        return False, True
    match = CLASS.search(attributes)
    style = match.group(1) if match else ''
    if name == 'code' and style in BOLD_CLASSES:
        return True, False
    if name == 'span' and style == 'Pa':
        return False, True
    return False, False


def html_fonts(markup):
    """(text, fonts) of an HTML fragment: the text as html_to_text gives it
    (inline tags vanish, other tags end lines, entities decoded), and a
    string of one font code per character."""
    markup = HIDDEN.sub('\n', COMMENT.sub('', markup))
    chars, fonts = [], []
    open_elements = []          # (name, bold, italic) of the elements open
    bold = italic = 0

    def add(text):
        text = html.unescape(text)
        chars.append(text)
        fonts.append(CODE[font_of(bold > 0, italic > 0)] * len(text))

    position = 0
    for match in TAG.finditer(markup):
        if match.start() > position:
            add(markup[position:match.start()])
        position = match.end()
        tag = match.group(0)
        name = match.group(1).lower()
        if name not in INLINE_TAGS:
            add('\n')
        if tag.startswith('</'):
            for k in range(len(open_elements) - 1, -1, -1):
                if open_elements[k][0] == name:
                    _, b, it = open_elements.pop(k)
                    bold -= b
                    italic -= it
                    break
            continue
        b, it = element_font(name, tag[len(name) + 1:])
        if b or it:
            open_elements.append((name, int(b), int(it)))
            bold += b
            italic += it
    if position < len(markup):
        add(markup[position:])
    return ''.join(chars), ''.join(fonts)


# ---- words and their fonts --------------------------------------------------

SPELLED = re.compile('[' + ''.join(re.escape(c) for c in SPELLING) + ']')


def font_words(text, fonts):
    """The words of a text, lower-cased, each with the font most of its
    letters have (on a tie the font of its first letter), as a list of
    (word, font).  `fonts` has one font code per character of the text."""
    if SPELLED.search(text):
        spelled, spelled_fonts = [], []
        for c, f in zip(text, fonts):
            s = SPELLING.get(c, c)
            spelled.append(s)
            spelled_fonts.append(f * len(s))
        text, fonts = ''.join(spelled), ''.join(spelled_fonts)
    found = []
    for match in WORD.finditer(text):
        letters = fonts[match.start():match.end()]
        first = letters[0]
        if letters.count(first) * 2 >= len(letters):
            code = first
        else:
            code = max('RBIX', key=letters.count)
        found.append((match.group(0).lower(), FONT_OF_CODE[code]))
    return found


RESYNC_WINDOW = 80
RESYNC_RUN = 3


def align(a, b):
    """Index pairs of equal words of two nearly equal word lists, in order:
    equal words pair off; where they differ, the nearest places (fewest
    words passed over on both sides, at most RESYNC_WINDOW on each) from
    which RESYNC_RUN words agree again are taken; without such a place the
    word of the first list is passed over.  Linear in the length of the
    lists for texts that mostly agree (difflib takes minutes on a long
    page)."""
    pairs = []
    i = j = 0
    n, m = len(a), len(b)

    def agree(x, y):
        run = min(RESYNC_RUN, n - x, m - y)
        return run > 0 and all(a[x + k] == b[y + k] for k in range(run))

    while i < n and j < m:
        if a[i] == b[j]:
            pairs.append((i, j))
            i += 1
            j += 1
            continue
        found = None
        for distance in range(1, 2 * RESYNC_WINDOW + 1):
            for skip_a in range(max(0, distance - RESYNC_WINDOW), min(distance, RESYNC_WINDOW) + 1):
                skip_b = distance - skip_a
                if i + skip_a < n and j + skip_b < m and a[i + skip_a] == b[j + skip_b] \
                        and agree(i + skip_a, j + skip_b):
                    found = (skip_a, skip_b)
                    break
            if found:
                break
        if found:
            i += found[0]
            j += found[1]
        else:
            i += 1
    return pairs


def compare_fonts(reference, page):
    """The font figures of a page's words against the reference's: aligned
    words, those in the reference's font, the reference's bold and italic
    words and how many of them the page keeps, the page's bold and italic
    words and how many of them are right, and the words whose font differs
    as a Counter of (word, groff's font, the page's font)."""
    figures = {'aligned': 0, 'agree': 0, 'styled': 0, 'kept': 0, 'shown': 0, 'right': 0}
    differences = collections.Counter()
    for x, y in align([w for w, _ in reference], [w for w, _ in page]):
        word, theirs = reference[x]
        mine = page[y][1]
        figures['aligned'] += 1
        figures['agree'] += theirs == mine
        if theirs != ROMAN:
            figures['styled'] += 1
            figures['kept'] += theirs == mine
        if mine != ROMAN:
            figures['shown'] += 1
            figures['right'] += theirs == mine
        if theirs != mine:
            differences[(word, theirs, mine)] += 1
    return figures, differences


def font_share(figures):
    """The share of a page's aligned words in groff's font (1 without any)."""
    return figures['agree'] / figures['aligned'] if figures['aligned'] else 1.0
