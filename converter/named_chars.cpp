// The table of named special characters and the names derived from
// Unicode code points and from input character codes.
#include "named_chars.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace parvane {

namespace {

struct named_char {
    std::string_view name;
    char32_t code[3];  // the character(s) it stands for; unused places are 0
};

// Every name of groff's list of glyph names, sorted by name (byte order)
// for the binary search.  Accented letters are given as their precomposed
// character; the accents alone as their spacing form (what the name shows
// when it stands alone); the ligatures as the letters they join.
constexpr named_char named_chars[] = {
    {"!=", {0x2260}},                // not equal to
    {"%0", {0x2030}},                // per mille sign
    {"'A", {0x00C1}},                // latin capital letter a with acute
    {"'C", {0x0106}},                // latin capital letter c with acute
    {"'E", {0x00C9}},                // latin capital letter e with acute
    {"'I", {0x00CD}},                // latin capital letter i with acute
    {"'O", {0x00D3}},                // latin capital letter o with acute
    {"'U", {0x00DA}},                // latin capital letter u with acute
    {"'Y", {0x00DD}},                // latin capital letter y with acute
    {"'a", {0x00E1}},                // latin small letter a with acute
    {"'c", {0x0107}},                // latin small letter c with acute
    {"'e", {0x00E9}},                // latin small letter e with acute
    {"'i", {0x00ED}},                // latin small letter i with acute
    {"'o", {0x00F3}},                // latin small letter o with acute
    {"'u", {0x00FA}},                // latin small letter u with acute
    {"'y", {0x00FD}},                // latin small letter y with acute
    {"**", {0x2217}},                // asterisk operator
    {"*A", {0x0391}},                // greek capital letter alpha
    {"*B", {0x0392}},                // greek capital letter beta
    {"*C", {0x039E}},                // greek capital letter xi
    {"*D", {0x0394}},                // greek capital letter delta
    {"*E", {0x0395}},                // greek capital letter epsilon
    {"*F", {0x03A6}},                // greek capital letter phi
    {"*G", {0x0393}},                // greek capital letter gamma
    {"*H", {0x0398}},                // greek capital letter theta
    {"*I", {0x0399}},                // greek capital letter iota
    {"*K", {0x039A}},                // greek capital letter kappa
    {"*L", {0x039B}},                // greek capital letter lamda
    {"*M", {0x039C}},                // greek capital letter mu
    {"*N", {0x039D}},                // greek capital letter nu
    {"*O", {0x039F}},                // greek capital letter omicron
    {"*P", {0x03A0}},                // greek capital letter pi
    {"*Q", {0x03A8}},                // greek capital letter psi
    {"*R", {0x03A1}},                // greek capital letter rho
    {"*S", {0x03A3}},                // greek capital letter sigma
    {"*T", {0x03A4}},                // greek capital letter tau
    {"*U", {0x03A5}},                // greek capital letter upsilon
    {"*W", {0x03A9}},                // greek capital letter omega
    {"*X", {0x03A7}},                // greek capital letter chi
    {"*Y", {0x0397}},                // greek capital letter eta
    {"*Z", {0x0396}},                // greek capital letter zeta
    {"*a", {0x03B1}},                // greek small letter alpha
    {"*b", {0x03B2}},                // greek small letter beta
    {"*c", {0x03BE}},                // greek small letter xi
    {"*d", {0x03B4}},                // greek small letter delta
    {"*e", {0x03B5}},                // greek small letter epsilon
    {"*f", {0x03D5}},                // greek phi symbol
    {"*g", {0x03B3}},                // greek small letter gamma
    {"*h", {0x03B8}},                // greek small letter theta
    {"*i", {0x03B9}},                // greek small letter iota
    {"*k", {0x03BA}},                // greek small letter kappa
    {"*l", {0x03BB}},                // greek small letter lamda
    {"*m", {0x03BC}},                // greek small letter mu
    {"*n", {0x03BD}},                // greek small letter nu
    {"*o", {0x03BF}},                // greek small letter omicron
    {"*p", {0x03C0}},                // greek small letter pi
    {"*q", {0x03C8}},                // greek small letter psi
    {"*r", {0x03C1}},                // greek small letter rho
    {"*s", {0x03C3}},                // greek small letter sigma
    {"*t", {0x03C4}},                // greek small letter tau
    {"*u", {0x03C5}},                // greek small letter upsilon
    {"*w", {0x03C9}},                // greek small letter omega
    {"*x", {0x03C7}},                // greek small letter chi
    {"*y", {0x03B7}},                // greek small letter eta
    {"*z", {0x03B6}},                // greek small letter zeta
    {"+-", {0x00B1}},                // plus-minus sign
    {"+e", {0x03F5}},                // greek lunate epsilon symbol
    {"+f", {0x03C6}},                // greek small letter phi
    {"+h", {0x03D1}},                // greek theta symbol
    {"+p", {0x03D6}},                // greek pi symbol
    {",C", {0x00C7}},                // latin capital letter c with cedilla
    {",c", {0x00E7}},                // latin small letter c with cedilla
    {"-", {0x2212}},                 // minus sign: \[-] is the glyph of \-
    {"-+", {0x2213}},                // minus-or-plus sign
    {"->", {0x2192}},                // rightwards arrow
    {"-D", {0x00D0}},                // latin capital letter eth
    {"-h", {0x210F}},                // planck constant over two pi
    {".i", {0x0131}},                // latin small letter dotless i
    {".j", {0x0237}},                // latin small letter dotless j
    {"/L", {0x0141}},                // latin capital letter l with stroke
    {"/O", {0x00D8}},                // latin capital letter o with stroke
    {"/_", {0x2220}},                // angle
    {"/l", {0x0142}},                // latin small letter l with stroke
    {"/o", {0x00F8}},                // latin small letter o with stroke
    {"12", {0x00BD}},                // vulgar fraction one half
    {"14", {0x00BC}},                // vulgar fraction one quarter
    {"18", {0x215B}},                // vulgar fraction one eighth
    {"34", {0x00BE}},                // vulgar fraction three quarters
    {"38", {0x215C}},                // vulgar fraction three eighths
    {"3d", {0x2234}},                // therefore
    {"58", {0x215D}},                // vulgar fraction five eighths
    {"78", {0x215E}},                // vulgar fraction seven eighths
    {":A", {0x00C4}},                // latin capital letter a with diaeresis
    {":E", {0x00CB}},                // latin capital letter e with diaeresis
    {":I", {0x00CF}},                // latin capital letter i with diaeresis
    {":O", {0x00D6}},                // latin capital letter o with diaeresis
    {":U", {0x00DC}},                // latin capital letter u with diaeresis
    {":Y", {0x0178}},                // latin capital letter y with diaeresis
    {":a", {0x00E4}},                // latin small letter a with diaeresis
    {":e", {0x00EB}},                // latin small letter e with diaeresis
    {":i", {0x00EF}},                // latin small letter i with diaeresis
    {":o", {0x00F6}},                // latin small letter o with diaeresis
    {":u", {0x00FC}},                // latin small letter u with diaeresis
    {":y", {0x00FF}},                // latin small letter y with diaeresis
    {"<-", {0x2190}},                // leftwards arrow
    {"<<", {0x226A}},                // much less-than
    {"<=", {0x2264}},                // less-than or equal to
    {"<>", {0x2194}},                // left right arrow
    {"==", {0x2261}},                // identical to
    {"=~", {0x2245}},                // approximately equal to
    {">=", {0x2265}},                // greater-than or equal to
    {">>", {0x226B}},                // much greater-than
    {"AE", {0x00C6}},                // latin capital letter ae
    {"AN", {0x2227}},                // logical and
    {"Ah", {0x2135}},                // alef symbol
    {"Bq", {0x201E}},                // double low-9 quotation mark
    {"CL", {0x2663}},                // black club suit
    {"CR", {0x21B5}},                // downwards arrow with corner leftwards
    {"Cs", {0x00A4}},                // currency sign
    {"DI", {0x2666}},                // black diamond suit
    {"Do", {0x0024}},                // dollar sign
    {"Eu", {0x20AC}},                // euro sign
    {"Fc", {0x00BB}},                // right-pointing double angle quotation mark
    {"Fi", {0x0066, 0x0066, 0x0069}}, // latin small letter f, latin small letter f, latin small letter i
    {"Fl", {0x0066, 0x0066, 0x006C}}, // latin small letter f, latin small letter f, latin small letter l
    {"Fn", {0x0192}},                // latin small letter f with hook
    {"Fo", {0x00AB}},                // left-pointing double angle quotation mark
    {"HE", {0x2665}},                // black heart suit
    {"IJ", {0x0132}},                // latin capital ligature ij
    {"Im", {0x2111}},                // black-letter capital i
    {"OE", {0x0152}},                // latin capital ligature oe
    {"OK", {0x2713}},                // check mark
    {"OR", {0x2228}},                // logical or
    {"Of", {0x00AA}},                // feminine ordinal indicator
    {"Om", {0x00BA}},                // masculine ordinal indicator
    {"Po", {0x00A3}},                // pound sign
    {"Re", {0x211C}},                // black-letter capital r
    {"S1", {0x00B9}},                // superscript one
    {"S2", {0x00B2}},                // superscript two
    {"S3", {0x00B3}},                // superscript three
    {"SP", {0x2660}},                // black spade suit
    {"Sd", {0x00F0}},                // latin small letter eth
    {"TP", {0x00DE}},                // latin capital letter thorn
    {"Tp", {0x00FE}},                // latin small letter thorn
    {"Ye", {0x00A5}},                // yen sign
    {"^A", {0x00C2}},                // latin capital letter a with circumflex
    {"^E", {0x00CA}},                // latin capital letter e with circumflex
    {"^I", {0x00CE}},                // latin capital letter i with circumflex
    {"^O", {0x00D4}},                // latin capital letter o with circumflex
    {"^U", {0x00DB}},                // latin capital letter u with circumflex
    {"^a", {0x00E2}},                // latin small letter a with circumflex
    {"^e", {0x00EA}},                // latin small letter e with circumflex
    {"^i", {0x00EE}},                // latin small letter i with circumflex
    {"^o", {0x00F4}},                // latin small letter o with circumflex
    {"^u", {0x00FB}},                // latin small letter u with circumflex
    {"`A", {0x00C0}},                // latin capital letter a with grave
    {"`E", {0x00C8}},                // latin capital letter e with grave
    {"`I", {0x00CC}},                // latin capital letter i with grave
    {"`O", {0x00D2}},                // latin capital letter o with grave
    {"`U", {0x00D9}},                // latin capital letter u with grave
    {"`a", {0x00E0}},                // latin small letter a with grave
    {"`e", {0x00E8}},                // latin small letter e with grave
    {"`i", {0x00EC}},                // latin small letter i with grave
    {"`o", {0x00F2}},                // latin small letter o with grave
    {"`u", {0x00F9}},                // latin small letter u with grave
    {"a\"", {0x02DD}},               // double acute accent
    {"a-", {0x00AF}},                // macron
    {"a.", {0x02D9}},                // dot above
    {"a^", {0x005E}},                // circumflex accent
    {"aa", {0x00B4}},                // acute accent
    {"ab", {0x02D8}},                // breve
    {"ac", {0x00B8}},                // cedilla
    {"ad", {0x00A8}},                // diaeresis
    {"ae", {0x00E6}},                // latin small letter ae
    {"ah", {0x02C7}},                // caron
    {"an", {0x23AF}},                // horizontal line extension
    {"ao", {0x02DA}},                // ring above
    {"ap", {0x223C}},                // tilde operator
    {"aq", {0x0027}},                // apostrophe
    {"at", {0x0040}},                // commercial at
    {"a~", {0x007E}},                // tilde
    {"ba", {0x007C}},                // vertical line
    {"bb", {0x00A6}},                // broken bar
    {"bq", {0x201A}},                // single low-9 quotation mark
    {"br", {0x2502}},                // box drawings light vertical
    {"braceex", {0x23AA}},           // curly bracket extension
    {"braceleftbt", {0x23A9}},       // left curly bracket lower hook
    {"braceleftex", {0x23AA}},       // curly bracket extension
    {"braceleftmid", {0x23A8}},      // left curly bracket middle piece
    {"bracelefttp", {0x23A7}},       // left curly bracket upper hook
    {"bracerightbt", {0x23AD}},      // right curly bracket lower hook
    {"bracerightex", {0x23AA}},      // curly bracket extension
    {"bracerightmid", {0x23AC}},     // right curly bracket middle piece
    {"bracerighttp", {0x23AB}},      // right curly bracket upper hook
    {"bracketleftbt", {0x23A3}},     // left square bracket lower corner
    {"bracketleftex", {0x23A2}},     // left square bracket extension
    {"bracketlefttp", {0x23A1}},     // left square bracket upper corner
    {"bracketrightbt", {0x23A6}},    // right square bracket lower corner
    {"bracketrightex", {0x23A5}},    // right square bracket extension
    {"bracketrighttp", {0x23A4}},    // right square bracket upper corner
    {"bu", {0x2022}},                // bullet
    {"bv", {0x23AA}},                // curly bracket extension
    {"c*", {0x2297}},                // circled times
    {"c+", {0x2295}},                // circled plus
    {"ca", {0x2229}},                // intersection
    {"ci", {0x25CB}},                // white circle
    {"co", {0x00A9}},                // copyright sign
    {"coproduct", {0x2210}},         // n-ary coproduct
    {"cq", {0x2019}},                // right single quotation mark
    {"ct", {0x00A2}},                // cent sign
    {"cu", {0x222A}},                // union
    {"dA", {0x21D3}},                // downwards double arrow
    {"da", {0x2193}},                // downwards arrow
    {"dd", {0x2021}},                // double dagger
    {"de", {0x00B0}},                // degree sign
    {"dg", {0x2020}},                // dagger
    {"di", {0x00F7}},                // division sign
    {"dq", {0x0022}},                // quotation mark
    {"em", {0x2014}},                // em dash
    {"en", {0x2013}},                // en dash
    {"eq", {0x003D}},                // equals sign
    {"es", {0x2205}},                // empty set
    {"eu", {0x20AC}},                // euro sign
    {"f/", {0x2044}},                // fraction slash
    {"fa", {0x2200}},                // for all
    {"fc", {0x203A}},                // single right-pointing angle quotation mark
    {"ff", {0x0066, 0x0066}},        // latin small letter f, latin small letter f
    {"fi", {0x0066, 0x0069}},        // latin small letter f, latin small letter i
    {"fl", {0x0066, 0x006C}},        // latin small letter f, latin small letter l
    {"fm", {0x2032}},                // prime
    {"fo", {0x2039}},                // single left-pointing angle quotation mark
    {"ga", {0x0060}},                // grave accent
    {"gr", {0x2207}},                // nabla
    {"hA", {0x21D4}},                // left right double arrow
    {"ha", {0x005E}},                // circumflex accent
    {"hbar", {0x210F}},              // planck constant over two pi
    {"ho", {0x02DB}},                // ogonek
    {"hy", {0x2010}},                // hyphen
    {"ib", {0x2286}},                // subset of or equal to
    {"if", {0x221E}},                // infinity
    {"ij", {0x0133}},                // latin small ligature ij
    {"integral", {0x222B}},          // integral
    {"ip", {0x2287}},                // superset of or equal to
    {"is", {0x222B}},                // integral
    {"lA", {0x21D0}},                // leftwards double arrow
    {"lB", {0x005B}},                // left square bracket
    {"lC", {0x007B}},                // left curly bracket
    {"la", {0x27E8}},                // mathematical left angle bracket
    {"lb", {0x23A9}},                // left curly bracket lower hook
    {"lc", {0x2308}},                // left ceiling
    {"lf", {0x230A}},                // left floor
    {"lh", {0x261C}},                // white left pointing index
    {"lk", {0x23A8}},                // left curly bracket middle piece
    {"lq", {0x201C}},                // left double quotation mark
    {"lt", {0x23A7}},                // left curly bracket upper hook
    {"lz", {0x25CA}},                // lozenge
    {"mc", {0x00B5}},                // micro sign
    {"md", {0x22C5}},                // dot operator
    {"mi", {0x2212}},                // minus sign
    {"mo", {0x2208}},                // element of
    {"mu", {0x00D7}},                // multiplication sign
    {"nb", {0x2284}},                // not a subset of
    {"nc", {0x2285}},                // not a superset of
    {"ne", {0x2262}},                // not identical to
    {"nm", {0x2209}},                // not an element of
    {"no", {0x00AC}},                // not sign
    {"oA", {0x00C5}},                // latin capital letter a with ring above
    {"oa", {0x00E5}},                // latin small letter a with ring above
    {"oe", {0x0153}},                // latin small ligature oe
    {"oq", {0x2018}},                // left single quotation mark
    {"or", {0x007C}},                // vertical line
    {"parenleftbt", {0x239D}},       // left parenthesis lower hook
    {"parenleftex", {0x239C}},       // left parenthesis extension
    {"parenlefttp", {0x239B}},       // left parenthesis upper hook
    {"parenrightbt", {0x23A0}},      // right parenthesis lower hook
    {"parenrightex", {0x239F}},      // right parenthesis extension
    {"parenrighttp", {0x239E}},      // right parenthesis upper hook
    {"pc", {0x00B7}},                // middle dot
    {"pd", {0x2202}},                // partial differential
    {"pl", {0x002B}},                // plus sign
    {"pp", {0x22A5}},                // up tack
    {"product", {0x220F}},           // n-ary product
    {"ps", {0x00B6}},                // pilcrow sign
    {"pt", {0x221D}},                // proportional to
    {"r!", {0x00A1}},                // inverted exclamation mark
    {"r?", {0x00BF}},                // inverted question mark
    {"rA", {0x21D2}},                // rightwards double arrow
    {"rB", {0x005D}},                // right square bracket
    {"rC", {0x007D}},                // right curly bracket
    {"ra", {0x27E9}},                // mathematical right angle bracket
    {"radicalex", {0x203E}},         // overline: no code of its own; extends a root sign
    {"rb", {0x23AD}},                // right curly bracket lower hook
    {"rc", {0x2309}},                // right ceiling
    {"rf", {0x230B}},                // right floor
    {"rg", {0x00AE}},                // registered sign
    {"rh", {0x261E}},                // white right pointing index
    {"rk", {0x23AC}},                // right curly bracket middle piece
    {"rn", {0x203E}},                // overline
    {"rq", {0x201D}},                // right double quotation mark
    {"rs", {0x005C}},                // reverse solidus
    {"rt", {0x23AB}},                // right curly bracket upper hook
    {"ru", {0x005F}},                // low line: a baseline rule, no code of its own
    {"sb", {0x2282}},                // subset of
    {"sc", {0x00A7}},                // section sign
    {"sd", {0x2033}},                // double prime
    {"sh", {0x0023}},                // number sign
    {"sl", {0x002F}},                // solidus
    {"sp", {0x2283}},                // superset of
    {"sq", {0x25A1}},                // white square
    {"sqrt", {0x221A}},              // square root
    {"sqrtex", {0x203E}},            // overline, as radicalex
    {"sr", {0x221A}},                // square root
    {"ss", {0x00DF}},                // latin small letter sharp s
    {"st", {0x220B}},                // contains as member
    {"sum", {0x2211}},               // n-ary summation
    {"t+-", {0x00B1}},               // plus-minus sign
    {"tdi", {0x00F7}},               // division sign
    {"te", {0x2203}},                // there exists
    {"tf", {0x2234}},                // therefore
    {"ti", {0x007E}},                // tilde
    {"tm", {0x2122}},                // trade mark sign
    {"tmu", {0x00D7}},               // multiplication sign
    {"tno", {0x00AC}},               // not sign
    {"ts", {0x03C2}},                // greek small letter final sigma
    {"uA", {0x21D1}},                // upwards double arrow
    {"ua", {0x2191}},                // upwards arrow
    {"ul", {0x005F}},                // low line
    {"vA", {0x21D5}},                // up down double arrow
    {"vS", {0x0160}},                // latin capital letter s with caron
    {"vZ", {0x017D}},                // latin capital letter z with caron
    {"va", {0x2195}},                // up down arrow
    {"vs", {0x0161}},                // latin small letter s with caron
    {"vz", {0x017E}},                // latin small letter z with caron
    {"wp", {0x2118}},                // script capital p
    {"|=", {0x2243}},                // asymptotically equal to
    {"~=", {0x2248}},                // almost equal to
    {"~A", {0x00C3}},                // latin capital letter a with tilde
    {"~N", {0x00D1}},                // latin capital letter n with tilde
    {"~O", {0x00D5}},                // latin capital letter o with tilde
    {"~a", {0x00E3}},                // latin small letter a with tilde
    {"~n", {0x00F1}},                // latin small letter n with tilde
    {"~o", {0x00F5}},                // latin small letter o with tilde
    {"~~", {0x2248}},                // almost equal to
};

constexpr bool sorted_without_duplicates()
{
    for (std::size_t i = 1; i < std::size(named_chars); i++)
        if (!(named_chars[i - 1].name < named_chars[i].name))
            return false;
    return true;
}
static_assert(sorted_without_duplicates(), "named_chars must be sorted by name, each name once");

const named_char *find_named(std::string_view name)
{
    const named_char *end = std::end(named_chars);
    const named_char *it = std::lower_bound(std::begin(named_chars), end, name,
                                            [](const named_char &c, std::string_view n) { return c.name < n; });
    return it != end && it->name == name ? it : nullptr;
}

// A character that may stand in a page's text: not a control character
// (C0, DEL, C1: a browser shows "&#150;" as a Windows-1252 dash), not a
// surrogate, not a noncharacter, not past the last code point.
bool is_showable(char32_t c)
{
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return false;
    if (c >= 0xd800 && c <= 0xdfff)
        return false;
    if ((c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe)
        return false;
    return c <= 0x10ffff;
}

void append_html(std::string &out, char32_t c)
{
    switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    default: break;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(c));
    out += ';';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;  // lower case is no digit of a Unicode name
}

// One code point of a Unicode name: 4 to 6 upper-case hexadecimal digits,
// zero-padded to 4 and no further.  Returns 0 when malformed.
char32_t unicode_component(std::string_view digits)
{
    if (digits.size() < 4 || digits.size() > 6 || (digits.size() > 4 && digits[0] == '0'))
        return 0;
    char32_t value = 0;
    for (char c : digits) {
        int d = hex_digit(c);
        if (d < 0)
            return 0;
        value = value * 16 + static_cast<char32_t>(d);
    }
    return value;
}

// "u" followed by code points joined by '_': the first is the base
// character, the others combining characters, written in that order.
std::string unicode_name(std::string_view rest)
{
    std::string out;
    for (;;) {
        std::size_t end = rest.find('_');
        char32_t c = unicode_component(rest.substr(0, end));
        if (!is_showable(c))
            return {};
        append_html(out, c);
        if (end == std::string_view::npos)
            return out;
        rest.remove_prefix(end + 1);
    }
}

// "char" followed by a decimal code 0-255 without leading zeros: the
// input character of that code, read as Latin-1.
std::string input_code_name(std::string_view digits)
{
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0'))
        return {};
    char32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return {};
        value = value * 10 + static_cast<char32_t>(c - '0');
    }
    if (value > 255 || !is_showable(value))
        return {};
    std::string out;
    append_html(out, value);
    return out;
}

}  // namespace

std::string named_character(std::string_view name)
{
    if (const named_char *c = find_named(name)) {
        std::string out;
        for (char32_t code : c->code)
            if (code != 0)
                append_html(out, code);
        return out;
    }
    if (name.size() > 1 && name[0] == 'u')
        return unicode_name(name.substr(1));
    if (name.size() > 4 && name.substr(0, 4) == "char")
        return input_code_name(name.substr(4));
    return {};
}

}  // namespace parvane
