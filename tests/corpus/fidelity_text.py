"""The text side of the fidelity measure: what each renderer says a page
holds, cut into words and compared, and the troff syntax that shows in it.

Pure functions over strings; fidelity.py runs the programs and
fidelity_test.py checks these functions on small hand-made inputs.

Rules (the reasons are in fidelity.py's header):

- parvane's HTML: the CGI header, the title block (from "Manpage of" to the
  rule after "Return to Main Contents", and the "BSD mandoc" line of mdoc
  pages), and the end of the page (the Index section and the signature) are
  dropped.  An error page (no title block) has no text.
- mandoc's HTML: only the manual text is kept (its head and foot tables, the
  document head and comments are dropped).
- HTML to text: comments, style and script blocks are dropped; inline tags
  (fonts, links, spans) vanish without a trace, so that "<B>ls</B>(1)" stays
  one run of text; every other tag (paragraphs, breaks, list items, table
  cells, headings) ends a line; then named and numeric entities are decoded.
- groff's terminal text: overstriking (c BACKSPACE c, _ BACKSPACE c) and
  any colour or font sequence are undone, and the first and the last
  non-blank lines, the page header and footer of a page rendered as one long
  page, are dropped.
- Words: maximal runs of Unicode letters and digits, lower-cased, after the
  text is put in canonical composition (NFC) and the characters that the
  converter's special-character table spells as words (Greek letters, the
  micro sign, infinity, integral, partial differential, the circle, final
  sigma, the ligatures) are spelled the same way in every text.
"""
import collections
import html
import re
import unicodedata

# ---- HTML to text -----------------------------------------------------------

INLINE_TAGS = frozenset('''a abbr b big cite code del dfn em font i ins kbd mark nobr q s samp
                           small span strike strong sub sup tt u var wbr'''.split())
COMMENT = re.compile(r'<!--.*?-->', re.S)
HIDDEN = re.compile(r'<(style|script|head)\b[^>]*>.*?</\1\s*>', re.S | re.I)
TAG = re.compile(r'</?([A-Za-z][A-Za-z0-9]*)\b[^>]*>')


def html_to_text(markup):
    """The text a reader sees in an HTML fragment, one block a line."""
    markup = COMMENT.sub('', markup)
    markup = HIDDEN.sub('\n', markup)
    markup = TAG.sub(lambda m: '' if m.group(1).lower() in INLINE_TAGS else '\n', markup)
    return html.unescape(markup)


PARVANE_TITLE = re.compile(r'<HTML><HEAD><TITLE>Manpage of .*?<HR>\n?(?:<BR>BSD mandoc<BR>)?',
                           re.S | re.I)
PARVANE_END = re.compile(r'<HR>\s*<A NAME="index">', re.I)
PARVANE_SIGNATURE = re.compile(r'<HR>\s*This document was created by', re.I)


def strip_cgi_header(output):
    """The document behind a CGI header ("Content-type: ..." and a blank line)."""
    if output[:13].lower() == 'content-type:':
        _, _, rest = output.partition('\n\n')
        return rest
    return output


def parvane_body(output):
    """The HTML of the page's body in parvane's output (without the title
    block, the index and the signature), or None for an error page."""
    document = strip_cgi_header(output)
    if not PARVANE_TITLE.search(document):
        return None
    document = PARVANE_TITLE.sub('\n', document)
    ends = [m.start() for m in PARVANE_END.finditer(document)]
    if not ends:
        ends = [m.start() for m in PARVANE_SIGNATURE.finditer(document)]
    if ends:
        document = document[:ends[-1]]
    return document


def parvane_text(output):
    """The page's text in parvane's output, or None for an error page."""
    body = parvane_body(output)
    return html_to_text(body) if body is not None else None


MANDOC_TEXT = re.compile(r'<div class="manual-text">(.*)<table class="foot">', re.S)
MANDOC_FRAME = re.compile(r'<table class="(?:head|foot)">.*?</table>', re.S)


def mandoc_body(output):
    """The HTML of the manual text in mandoc -Thtml's output."""
    output = COMMENT.sub('', output)
    match = MANDOC_TEXT.search(output)
    if match:
        return match.group(1)
    return MANDOC_FRAME.sub('\n', HIDDEN.sub('\n', output))


def mandoc_text(output):
    """The page's text in mandoc -Thtml's output."""
    return html_to_text(mandoc_body(output))


# ---- groff's terminal text --------------------------------------------------

OVERSTRIKE = re.compile(r'[^\n]\x08')
TERMINAL_SEQUENCE = re.compile(r'\x1b\[[0-9;]*[A-Za-z]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)')


def groff_text(output):
    """The page's text in groff's terminal rendering (one long page): the
    first and the last non-blank lines are its header and footer."""
    output = TERMINAL_SEQUENCE.sub('', OVERSTRIKE.sub('', output))
    lines = output.split('\n')
    filled = [i for i, line in enumerate(lines) if line.strip()]
    if len(filled) < 2:
        return ''
    return '\n'.join(lines[filled[0] + 1:filled[-1]])


# ---- words ------------------------------------------------------------------

# The converter's fixed special-character table writes these characters as
# words ("alpha" for the Greek small alpha, "P" for the capital rho, "mu"
# through the micro sign); they are written so in every text before the
# words are cut, so that the same character counts as the same word.
SPELLING = {
    'Α': 'A', 'Β': 'B', 'Γ': 'Gamma', 'Δ': 'Delta', 'Ε': 'E', 'Ζ': 'Z', 'Η': 'H',
    'Θ': 'Theta', 'Ι': 'I', 'Κ': 'K', 'Λ': 'Lambda', 'Μ': 'M', 'Ν': 'N', 'Ξ': 'Xi',
    'Ο': 'O', 'Π': 'Pi', 'Ρ': 'P', 'Σ': 'Sigma', 'Τ': 'T', 'Υ': 'Y', 'Φ': 'Phi',
    'Χ': 'X', 'Ψ': 'Psi', 'Ω': 'Omega',
    'α': 'alpha', 'β': 'beta', 'γ': 'gamma', 'δ': 'delta', 'ε': 'epsilon', 'ϵ': 'epsilon',
    'ζ': 'zeta', 'η': 'eta', 'θ': 'theta', 'ϑ': 'theta', 'ι': 'iota', 'κ': 'kappa',
    'λ': 'lambda', 'μ': 'mu', 'µ': 'mu', 'ν': 'nu', 'ξ': 'xi', 'ο': 'o', 'π': 'pi',
    'ϖ': 'pi', 'ρ': 'rho', 'ϱ': 'rho', 'σ': 'sigma', 'ς': 's', 'τ': 'tau', 'υ': 'upsilon',
    'φ': 'phi', 'ϕ': 'phi', 'χ': 'chi', 'ψ': 'psi', 'ω': 'omega',
    '∞': 'Infinity', '∫': 'Integral', '∂': 'd', '○': 'o',
    'ﬀ': 'ff', 'ﬁ': 'fi', 'ﬂ': 'fl', 'ﬃ': 'ffi', 'ﬄ': 'ffl',
}
SPELL = str.maketrans(SPELLING)
WORD = re.compile(r'[^\W_]+')


def canonical(text):
    return unicodedata.normalize('NFC', text).translate(SPELL)


def words(text):
    """The multiset of the text's words."""
    return collections.Counter(w.lower() for w in WORD.findall(canonical(text)))


def compare(reference, page):
    """(recall, precision) of the page's words against the reference's."""
    common = sum((reference & page).values())
    ref_total = sum(reference.values())
    page_total = sum(page.values())
    recall = common / ref_total if ref_total else (1.0 if not page_total else 0.0)
    precision = common / page_total if page_total else (1.0 if not ref_total else 0.0)
    return recall, precision


# ---- troff syntax in the text -----------------------------------------------

# An escape as it would stand in troff source: the escape character and its
# name, with the two-character or bracketed argument of \( \* \f \n and the
# like, and the size of \s.  A two-character name holds no white space, so
# that a "\(" that the page shows as text counts as the same token whatever
# follows it in either rendering.
ESCAPE = re.compile(r'\\(?:\(\S\S|\[[^\]\s]*\]|[*fFnmMgkYV](?:\(\S\S|\[[^\]\s]*\]|[^\s(\[])'
                    r'|s[-+]?\d+|[^\s])')
# A request or macro line: a line that begins with the control character
# (or the no-break one) and a name of one to three letters or digits.
REQUEST_LINE = re.compile(r'^[ \t]*([.\'][A-Za-z][A-Za-z0-9]{0,2})(?=[ \t]|$)', re.M)

# Special-character names that a renderer may print instead of the
# character: in brackets they are looked for as such, and the two-letter
# ones of the later set are looked for glued into words (with their case:
# "Fo" and "Fc", the guillemets, also stand for themselves).
GLYPH_NAMES = '''aq cq oq dq lq rq rs ti ha em en hy mi bu co rg tm de dg dd sc ps pl eq mu
                 di ga aa sl ul ru sq Fo Fc fo fc lB rB lC rC la ra lA rA uA dA bq Bq Do Eu
                 ct Ye lh rh ff fi fl br bv ci ts or no pd is if Lq Rq'''.split()
GLYPH_NAMES += ['>=', '<=', '!=', '==', '->', '<-', '<>', '+-', '**', '*a', '*b', '*m', '*p']
BRACKETED = re.compile(r'(?<!\\)\[(?:u[0-9A-Fa-f]{4,6}(?:_[0-9A-Fa-f]{4,6})*|'
                       + '|'.join(re.escape(n) for n in sorted(GLYPH_NAMES, key=len, reverse=True))
                       + r')\]')
# An escape with a bracketed argument whose escape character was lost:
# "m[blue]" of \m[blue], "n[reg]", "*[str]".
BARE_ESCAPE = re.compile(r'(?<![\\A-Za-z0-9_])[*fFnmMk]\[[^\]\s]{0,30}\]')
GLUED_NAMES = ('aq', 'cq', 'oq', 'dq', 'lq', 'rq', 'rs', 'ti', 'ha', 'tm', 'bq', 'Fo', 'Fc')
UNICODE_NAME = re.compile(r'u[0-9a-f]{4,6}')

# mdoc's callable macro names, as they would show when a macro line is
# printed as text instead of being interpreted (English words such as In,
# No, At, It, So, Do, Ta are left out; Fo and Fc, also names of special
# characters, are looked for as glued names).
MDOC_MACROS = frozenset('''Ac Ad An Ao Ap Aq Ar Bc Bo Bq Brc Bro Brq Bsx Bx Cd Cm Dc Dl Dq Dv Dx Ec
    Em Eo Er Es Ev Fa Fl Fn Fr Ft Fx Ic Lb Li Lk Ms Mt Nm Ns Nx Oc Oo Op Os Ot Ox Pa Pc Pf
    Po Pq Qc Ql Qo Qq Sc Sh Sm Sq Ss St Sx Sy Tn Ux Va Vt Xc Xo Xr Bd Ed Bl El Bf Ef Bk Ek Rs Re
    Dd Dt Nd Pp Lp Ud'''.split())
STANDING_WORD = re.compile(r'(?<!\S)[A-Z][a-z]{1,2}(?=[\s.,;:)\]]|$)')
# What is left of the italic corrections \, and \/ when they are printed as
# their characters: a comma glued to the front of a word at the start of a
# word ("[,OPTION/]"), a slash glued to the end of one before a bracket.
CORRECTION = re.compile(r'(?:(?<=[\s\[(=|])|^),(?=[^\W\d_])|(?<=[^\W_])/(?=[\])])', re.M)


def glued_name(word, reference):
    """The special-character name hidden in a word (as it stands, with its
    case) whose lower-case form the reference does not have at all: the
    name alone, or the name with words of the reference (or nothing) on
    either side ("Usercqs" is "user", "cq", "s"), or a Unicode name (u2014).
    None when there is none."""
    lower = word.lower()
    if lower in reference:
        return None
    if UNICODE_NAME.fullmatch(lower):
        return 'uXXXX'
    for name in GLUED_NAMES:
        start = word.find(name)
        while start >= 0:
            before, after = lower[:start], lower[start + len(name):]
            if (not before or before in reference) and (not after or after in reference):
                return name
            start = word.find(name, start + 1)
    return None


def standing_requests(reference_text, name):
    """How often a request name stands as a word in the reference text."""
    return len(re.findall(r'(?<!\S)' + re.escape(name) + r'(?![A-Za-z0-9])', reference_text))


# The typographic characters of groff's terminal output that the converter
# writes in ASCII: folded in both texts before their syntax is compared, so
# that "`\\'" and groff's "‘\\’" are the same text.
ASCII_FOLD = str.maketrans({'‘': '`', '’': "'", '“': '"', '”': '"', '′': "'", '″': '"',
                            '‐': '-', '−': '-', '–': '-', '—': '-', '\xa0': ' '})


def syntax_shown(text, reference_text, reference_words):
    """The troff syntax that the text shows and the reference shows none of,
    as a multiset of (kind, token): kind escape, request, glyph, glued,
    macro or correction.  A token that the reference shows too (an "\\n" of
    a C example, ".IP" in a page about macros) is not counted at all, also
    where the text shows it more often (text shown twice is already counted
    by precision)."""
    found = collections.Counter()
    text = text.translate(ASCII_FOLD)
    reference_text = reference_text.translate(ASCII_FOLD)
    for kind, pattern in (('escape', ESCAPE), ('escape', BARE_ESCAPE), ('glyph', BRACKETED),
                          ('correction', CORRECTION)):
        mine = collections.Counter(pattern.findall(text))
        if mine:
            theirs = set(pattern.findall(reference_text))
            for token, n in mine.items():
                if token not in theirs:
                    found[(kind, token)] += n
    for token, n in collections.Counter(REQUEST_LINE.findall(text)).items():
        if not standing_requests(reference_text, token):
            found[('request', token)] += n
    macros = collections.Counter(w for w in STANDING_WORD.findall(text) if w in MDOC_MACROS)
    if macros:
        theirs = set(STANDING_WORD.findall(reference_text))
        for token, n in macros.items():
            if token not in theirs:
                found[('macro', token)] += n
    # Names already counted as escapes or in brackets are not counted again.
    rest = BRACKETED.sub(' ', BARE_ESCAPE.sub(' ', ESCAPE.sub(' ', text)))
    for word, n in collections.Counter(WORD.findall(canonical(rest))).items():
        name = glued_name(word, reference_words)
        if name:
            found[('glued', name)] += n
    return found


LABELS = {
    'glued': lambda token: token + ' in words',
    'macro': lambda token: token + ' (mdoc)',
    'correction': lambda token: '\\, as ","' if token == ',' else '\\/ as "/"',
}


def describe_syntax(found, limit=6):
    """A short account of a syntax multiset: the most frequent tokens."""
    parts = []
    for (kind, token), n in found.most_common(limit):
        label = LABELS[kind](token) if kind in LABELS else token
        parts.append(f'{label}' + (f' x{n}' if n > 1 else ''))
    if len(found) > limit:
        parts.append('...')
    return ', '.join(parts)


# ---- constructs of the source -----------------------------------------------

# The two-letter special characters that troff has known from the start;
# other names (aq, cq, rs, ...) come from the later, larger set.
CLASSIC_CHARS = frozenset('''** *A *B *C *D *E *F *G *H *I *K *L *M *N *O *P *Q *R *S *T *U *W *X
    *Y *Z *a *b *c *d *e *f *g *h *i *k *l *m *n *o *p *q *r *s *t *u *w *x *y *z +- 12 14 34
    Fi Fl aa ap br bu bv ci co ct de dg di em en eq es ff fi fl fm ga hy lc if is lf lk mi mu
    no or pd pl rc rf rg rk rn ru sc sl sq ts ul >= <='''.split())

R = r'^[.\'][ \t]*'
CONSTRUCTS = [
    ('\\[name] (long)', re.compile(r'\\\[[^\]\s]{3,}\]')),
    ('\\[xx]', re.compile(r'\\\[[^\]\s]{1,2}\]')),
    ('\\*[name]', re.compile(r'\\\*\[')),
    ('\\f[font]', re.compile(r'\\f\[')),
    ('\\n[reg]', re.compile(r'\\n[-+]?\[')),
    ('\\, \\/', re.compile(r'\\[,/]')),
    ('\\m[ \\M[', re.compile(r'\\[mM]\[')),
    ("\\X'", re.compile(r"\\X'")),
    ("\\N'", re.compile(r"\\N'")),
    ("\\Z' \\D' \\o' \\b'", re.compile(r"\\[ZDob]'")),
    ('\\: \\~ \\)', re.compile(r'\\[:~)]')),
    ('\\E', re.compile(r'\\E')),
    ('\\$* \\$@ \\$#', re.compile(r'\\\$[*@#]')),
    ('long names (.de/.ds/.nr)', re.compile(R + r'(?:de1?|ds1?|nr|as1?|am1?|rn|als|rm)[ \t]+'
                                            r'[^ \t\n\\]{3,}', re.M)),
    ('.UR/.MT', re.compile(R + r'(?:UR|MT)\b', re.M)),
    ('.SY/.OP', re.compile(R + r'(?:SY|OP)\b', re.M)),
    ('.EX', re.compile(R + r'EX\b', re.M)),
    ('.TQ', re.compile(R + r'TQ\b', re.M)),
    ('.MR', re.compile(R + r'MR\b', re.M)),
    ('.ie/.el', re.compile(R + r'(?:ie|el)\b', re.M)),
    ('.if', re.compile(R + r'if\b', re.M)),
    ('.while', re.compile(R + r'while\b', re.M)),
    ('.de', re.compile(R + r'de1?\b', re.M)),
    ('.tr', re.compile(R + r'tr\b', re.M)),
    ('.char', re.compile(R + r'(?:char|fchar|schar)\b', re.M)),
    ('.ec/.eo/.cc', re.compile(R + r'(?:ec|eo|cc|c2)\b', re.M)),
    ('.di/.da', re.compile(R + r'(?:di|da|box)\b', re.M)),
    ('.do/.mso', re.compile(R + r'(?:do|mso)\b', re.M)),
    ('.so', re.compile(R + r'so\b', re.M)),
    ('.EQ', re.compile(R + r'EQ\b', re.M)),
    ('.PS', re.compile(R + r'PS\b', re.M)),
    ('T{', re.compile(r'T\{[ \t]*$', re.M)),
    ('.Bl -column', re.compile(R + r'Bl[ \t]+-column', re.M)),
    ('.Lk/.Mt', re.compile(R + r'(?:Lk|Mt)\b', re.M)),
    ('.Ex/.Rv -std', re.compile(R + r'(?:Ex|Rv)[ \t]+-std', re.M)),
    ('.St', re.compile(R + r'St\b', re.M)),
    ('.Fo/.Fn', re.compile(R + r'(?:Fo|Fn)\b', re.M)),
    ('.Rs', re.compile(R + r'Rs\b', re.M)),
    ('.Ns/.Pf', re.compile(R + r'(?:Ns|Pf)\b|[ \t]Ns[ \t]', re.M)),
    ('.Xo/.Eo', re.compile(R + r'(?:Xo|Eo)\b', re.M)),
    ('mdoc macro as argument', re.compile(
        R + r'[A-Z][a-z]{1,2}\b[^\n]*[ \t](?:Aq|Mt|Fn|Fa|Ft|Ar|Fl|Cm|Xr|Pa|Nm|Dq|Qq|Sq|Pq|Op|Ns|Pf|Em'
        r'|Sy|Li|Ic|Ev|Dv|Va|Er|Lk|Sx|An|Ox|Bx|Nx|Fx|Ux|Dx|Bsx|Vt|Cd|Ad)(?=[ \t]|$)', re.M)),
]
SPECIAL_CHAR = re.compile(r'\\\((..)')
ACCENTED = re.compile(r"[`'^:~,/][A-Za-z]|[oO]a|ss|ae|AE|oe|OE|-D|Sd|TP|Tp")


def source_constructs(source):
    """The troff constructs that a page's source uses of those that often
    cause losses, as a multiset of labels; \\(xx names outside the classic
    set are counted by name, those of accented letters (\\(:a, \\('e) as
    one construct."""
    found = collections.Counter()
    for label, pattern in CONSTRUCTS:
        n = len(pattern.findall(source))
        if n:
            found[label] = n
    for name in SPECIAL_CHAR.findall(source):
        if ACCENTED.fullmatch(name):
            found['\\(xx accented letters'] += 1
        elif name not in CLASSIC_CHARS:
            found['\\(' + name] += 1
    return found
