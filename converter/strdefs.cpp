// The definitions every page starts with: the special characters, the
// predefined strings and the predefined number registers.
#include "strdefs.h"

#include <array>

#include "state.h"
#include "typography.h"

namespace parvane {

namespace {

// One predefined string or special character. The width is kept apart from the text because the
// two can differ in HTML: the entity for one half takes 6 bytes but 1 column, while Delta takes 5
// of both. A changed text needs its width adjusted by hand.
struct standard_definition {
    char first;
    // The blank is part of the name code: 'R' and a blank give 82 * 256 + 32 = 21024, so a lookup
    // has to use the same blank.
    char second;  // a blank for a one-character name
    const char *text;
    int width;    // output columns
};

// One predefined number register, named in the same way as a string. Registers have a list of
// their own, so one name can stand for both.
struct standard_register {
    char first;
    char second;
    int value;
};

// The special characters named by \(xy, with their HTML and width.
constexpr std::array<standard_definition, 100> standardchar = {{
    {'*', '*', "*", 1},
    {'*', 'A', "A", 1},
    {'*', 'B', "B", 1},
    {'*', 'C', "Xi", 2},
    {'*', 'D', "Delta", 5},
    {'*', 'E', "E", 1},
    {'*', 'F', "Phi", 3},
    {'*', 'G', "Gamma", 5},
    {'*', 'H', "Theta", 5},
    {'*', 'I', "I", 1},
    {'*', 'K', "K", 1},
    {'*', 'L', "Lambda", 6},
    {'*', 'M', "M", 1},
    {'*', 'N', "N", 1},
    {'*', 'O', "O", 1},
    {'*', 'P', "Pi", 2},
    {'*', 'Q', "Psi", 3},
    {'*', 'R', "P", 1},
    {'*', 'S', "Sigma", 5},
    {'*', 'T', "T", 1},
    {'*', 'U', "Y", 1},
    {'*', 'W', "Omega", 5},
    {'*', 'X', "X", 1},
    {'*', 'Y', "H", 1},
    {'*', 'Z', "Z", 1},
    {'*', 'a', "alpha", 5},
    {'*', 'b', "beta", 4},
    {'*', 'c', "xi", 2},
    {'*', 'd', "delta", 5},
    {'*', 'e', "epsilon", 7},
    {'*', 'f', "phi", 3},
    {'*', 'g', "gamma", 5},
    {'*', 'h', "theta", 5},
    {'*', 'i', "iota", 4},
    {'*', 'k', "kappa", 5},
    {'*', 'l', "lambda", 6},
    {'*', 'm', "&#181;", 1},
    {'*', 'n', "nu", 2},
    {'*', 'o', "o", 1},
    {'*', 'p', "pi", 2},
    {'*', 'q', "psi", 3},
    {'*', 'r', "rho", 3},
    {'*', 's', "sigma", 5},
    {'*', 't', "tau", 3},
    {'*', 'u', "upsilon", 7},
    {'*', 'w', "omega", 5},
    {'*', 'x', "chi", 3},
    {'*', 'y', "eta", 3},
    {'*', 'z', "zeta", 4},
    {'+', '-', "&#177;", 1},
    {'1', '2', "&#189;", 1},
    {'1', '4', "&#188;", 1},
    {'3', '4', "&#190;", 1},
    {'F', 'i', "ffi", 3},
    {'F', 'l', "ffl", 3},
    {'a', 'a', "&#180;", 1},
    {'a', 'p', "~", 1},
    {'b', 'r', "|", 1},
    {'b', 'u', "*", 1},
    {'b', 'v', "|", 1},
    {'c', 'i', "o", 1},
    {'c', 'o', "&#169;", 1},
    {'c', 't', "&#162;", 1},
    {'d', 'e', "&#176;", 1},
    {'d', 'g', "+", 1},
    {'d', 'i', "&#247;", 1},
    {'e', 'm', "---", 3},
    {'e', 'n', "-", 1},
    {'e', 'q', "=", 1},
    {'e', 's', "&#216;", 1},
    {'f', 'f', "ff", 2},
    {'f', 'i', "fi", 2},
    {'f', 'l', "fl", 2},
    {'f', 'm', "&#180;", 1},
    {'g', 'a', "`", 1},
    {'h', 'y', "-", 1},
    {'l', 'c', "|&#175;", 2},
    {'i', 'f', "Infinity", 8},
    {'i', 's', "Integral", 8},
    {'l', 'f', "|_", 2},
    {'l', 'k', "<FONT SIZE=\"+2\">{</FONT>", 1},
    {'m', 'i', "-", 1},
    {'m', 'u', "&#215;", 1},
    {'n', 'o', "&#172;", 1},
    {'o', 'r', "|", 1},
    {'p', 'd', "d", 1},
    {'p', 'l', "+", 1},
    {'r', 'c', "&#175;|", 2},
    {'r', 'f', "_|", 2},
    {'r', 'g', "&#174;", 1},
    {'r', 'k', "<FONT SIZE=\"+2\">}</FONT>", 1},
    {'r', 'n', "&#175;", 1},
    {'r', 'u', "_", 1},
    {'s', 'c', "&#167;", 1},
    {'s', 'l', "/", 1},
    {'s', 'q', "[]", 2},
    {'t', 's', "s", 1},
    {'u', 'l', "_", 1},
    {'>', '=', "&gt;", 1},
    {'<', '=', "&lt;", 1},
}};

// The quote strings are two plain characters each, hence width 2. They go to strdef, apart from
// the special characters in chardef.
constexpr std::array<standard_definition, 3> standardstring = {{
    {'R', ' ', "&#174;", 1},
    {'l', 'q', "``", 2},
    {'r', 'q', "''", 2},
}};

// The formatter mode shows in n and .A (set for a character terminal)
// and in t and .T (its negation).
constexpr std::array<standard_register, 9> standardint = {{
    {'n', ' ', nroff},
    {'t', ' ', !nroff},
    {'o', ' ', 1},
    {'e', ' ', 0},
    {'.', 'l', 70},
    {'.', '$', 0},
    {'.', 'A', nroff},
    {'.', 'T', !nroff},
    {'.', 'V', 1},
}};

// Fills a definition list so that a walk from its head meets the entries
// in table order; every text becomes the list's own copy.
template <std::size_t N>
void load_definitions(record_list<definition> &list, const std::array<standard_definition, N> &table)
{
    // Without this a second load would leave the old records in the list behind the new ones.
    list.clear();
    // push puts each record at the head, so the table is read backwards and its first entry ends
    // up first. The test comes before the decrement: for N = 3 the body sees 2, 1 and 0, and the
    // unsigned index needs no negative value to stop.
    for (std::size_t i = N; i-- > 0;) {
        definition *d = list.push(name_code(table[i].first, table[i].second));
        d->st = table[i].text;
        d->slen = table[i].width;
    }
}

}  // namespace

// Replaces whatever the four lists held: definitions and register values from an earlier page are
// gone, and pointers to them are invalid.
void stdinit()
{
    load_definitions(chardef, standardchar);
    load_definitions(strdef, standardstring);
    intdef.clear();
    // Filled here and not by load_definitions, whose records carry a text and a width instead of a
    // value.
    for (std::size_t i = standardint.size(); i-- > 0;) {
        number_register *reg = intdef.push(name_code(standardint[i].first, standardint[i].second));
        reg->val = standardint[i].value;
        reg->incr = 0;
    }
    defdef.clear();
    // Comes last because the steps above empty the lists and would remove anything added to them
    // earlier.
    load_typography();
}

}  // namespace parvane
