// The mdoc enclosures: a pair of marks around the rest of the line (.Aq,
// .Bq, .Brq, .Dq, .Pq, .Qq, .Sq, .Op, .Ql) or around whatever comes between
// an opening and a closing macro, over several lines if need be (.Ao/.Ac,
// .Bo/.Bc, .Bro/.Brc, .Do/.Dc, .Po/.Pc, .Qo/.Qc, .So/.Sc, .Oo/.Oc, .Eo/.Ec).
// The closing delimiters that end a line stay outside the closing mark.
#include <string>
#include <string_view>

#include "fonts.h"
#include "mdoc_engine.h"
#include "output.h"
#include "state.h"
#include "typography.h"

namespace parvane {

namespace {

struct marks {
    mark_text open;
    mark_text close;
    bool roman;        // the marks are written in the roman font (options)
    bool typographic;  // quotes and angle brackets: the document's own marks
    mark open_mark = mark::open_quote;
    mark close_mark = mark::close_quote;
};

constexpr marks angle{{}, {}, false, true, mark::open_angle, mark::close_angle};
constexpr marks bracket{{"[", 1}, {"]", 1}, false, false};
constexpr marks brace{{"{", 1}, {"}", 1}, false, false};
constexpr marks double_quote{{}, {}, false, true, mark::open_quote, mark::close_quote};
constexpr marks parenthesis{{"(", 1}, {")", 1}, false, false};
constexpr marks straight_quote{{"&quot;", 1}, {"&quot;", 1}, false, false};
constexpr marks single_quote{{}, {}, false, true, mark::open_single, mark::close_single};
constexpr marks option{{"[", 1}, {"]", 1}, true, false};

// Option groups open in a synopsis, whose words stay on one line.
int open_option_groups = 0;

void keep_together(const marks &m, int step)
{
    if (&m != &option)
        return;
    if (!mandoc_synopsis)
        open_option_groups = 0;
    else if (step > 0 && open_option_groups < 1000000)
        open_option_groups++;
    else if (step < 0 && open_option_groups > 0)
        open_option_groups--;
}

mark_text opening_text(const marks &m) { return m.typographic ? typographic(m.open_mark) : m.open; }
mark_text closing_text(const marks &m) { return m.typographic ? typographic(m.close_mark) : m.close; }

void open_mark(const marks &m)
{
    if (m.roman)
        out_html(change_to_font('R'));
    mark_text text = opening_text(m);
    mdoc_opening(text.html, text.columns);
}

void close_mark(const marks &m)
{
    if (m.roman)
        out_html(change_to_font('R'));
    mark_text text = closing_text(m);
    mdoc_closing(text.html, text.columns);
}

// Whether the text of an argument ends with a backslash character.
bool ends_with_backslash(const std::string &text)
{
    static constexpr std::string_view names[] = {"\\e", "\\\\", "\\(rs", "\\[rs]"};
    for (std::string_view name : names)
        if (text.size() >= name.size() && text.compare(text.size() - name.size(), name.size(), name) == 0)
            return true;
    return false;
}

// The marks around the arguments up to the line's closing delimiters.  A
// closing quote mark does not stand against a backslash, where the two
// would read as an escape.
std::size_t enclose(const marks &m, const mdoc_args &args, std::size_t at, std::size_t end)
{
    std::size_t inside_end = trailing_delimiters(args, at, end);
    open_mark(m);
    keep_together(m, 1);
    mdoc_run(args, at, inside_end);
    keep_together(m, -1);
    if (inside_end > at && closing_text(m).html[0] == '\'' && ends_with_backslash(args[inside_end - 1].text))
        mdoc_html(" ", 1);
    close_mark(m);
    return inside_end;
}

template <const marks &m>
std::size_t enclosure(const mdoc_args &args, std::size_t at, std::size_t end)
{
    return enclose(m, args, at, end);
}

template <const marks &m>
std::size_t opening(const mdoc_args &, std::size_t at, std::size_t)
{
    open_mark(m);
    keep_together(m, 1);
    return at;
}

template <const marks &m>
std::size_t closing(const mdoc_args &, std::size_t at, std::size_t)
{
    keep_together(m, -1);
    close_mark(m);
    return at;
}

// .Ql literal: quotes its first word (a macro name and the word behind
// it count as one); what follows stands outside the quotes.
std::size_t macro_Ql(const mdoc_args &args, std::size_t at, std::size_t end)
{
    std::size_t inside_end = trailing_delimiters(args, at, end);
    std::size_t cut = at;
    while (cut < inside_end) {
        const std::string &word = args[cut++].text;
        std::size_t n = word.size();
        bool looks_like_macro = n >= 2 && word[n - 2] >= 'A' && word[n - 2] <= 'Z' && word[n - 1] >= 'a' &&
                                word[n - 1] <= 'z';
        if (!looks_like_macro)
            break;
    }
    open_mark(single_quote);
    mdoc_run(args, at, cut);
    close_mark(single_quote);
    return cut;
}

// .Eo [open] ... .Ec [close]: marks the page chooses.
std::size_t macro_Eo(const mdoc_args &args, std::size_t at, std::size_t end)
{
    mdoc_space();
    if (plain_word_at(args, at, end) || (at < end && delimiter_of(args[at]) != mdoc_delimiter::none))
        mdoc_text(args[at++].text);
    mdoc_word_written();
    mdoc_glue();
    return at;
}

std::size_t macro_Ec(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (plain_word_at(args, at, end) || (at < end && delimiter_of(args[at]) != mdoc_delimiter::none))
        mdoc_text(args[at++].text);
    mdoc_word_written();
    return at;
}

// .Es open close and .En text: an enclosure whose marks .Es chose.
std::string es_open, es_close;

std::size_t macro_Es(const mdoc_args &args, std::size_t at, std::size_t end)
{
    es_open = at < end ? args[at++].text : std::string();
    es_close = at < end ? args[at++].text : std::string();
    return at;
}

std::size_t macro_En(const mdoc_args &args, std::size_t at, std::size_t end)
{
    std::size_t inside_end = trailing_delimiters(args, at, end);
    mdoc_space();
    mdoc_text(es_open);
    mdoc_word_written();
    mdoc_glue();
    mdoc_run(args, at, inside_end);
    mdoc_text(es_close);
    mdoc_word_written();
    return inside_end;
}

}  // namespace

void add_mdoc_enclosure_macros(mdoc_registry &r)
{
    r["Aq"] = {enclosure<angle>, true, false};
    r["Ao"] = {opening<angle>, true, false};
    r["Ac"] = {closing<angle>, true, false};
    r["Bq"] = {enclosure<bracket>, true, false};
    r["Bo"] = {opening<bracket>, true, false};
    r["Bc"] = {closing<bracket>, true, false};
    r["Brq"] = {enclosure<brace>, true, false};
    r["Bro"] = {opening<brace>, true, false};
    r["Brc"] = {closing<brace>, true, false};
    r["Dq"] = {enclosure<double_quote>, true, true};
    r["Do"] = {opening<double_quote>, true, false};
    r["Dc"] = {closing<double_quote>, true, false};
    r["Pq"] = {enclosure<parenthesis>, true, true};
    r["Po"] = {opening<parenthesis>, true, false};
    r["Pc"] = {closing<parenthesis>, true, false};
    r["Qq"] = {enclosure<straight_quote>, true, false};
    r["Qo"] = {opening<straight_quote>, true, false};
    r["Qc"] = {closing<straight_quote>, true, false};
    r["Sq"] = {enclosure<single_quote>, true, true};
    r["So"] = {opening<single_quote>, true, false};
    r["Sc"] = {closing<single_quote>, true, false};
    r["Op"] = {enclosure<option>, true, true};
    r["Oo"] = {opening<option>, true, true};
    r["Oc"] = {closing<option>, true, false};
    r["Ql"] = {macro_Ql, true, true};
    r["Eo"] = {macro_Eo, true, false};
    r["Ec"] = {macro_Ec, true, false};
    r["Es"] = {macro_Es, true, false};
    r["En"] = {macro_En, true, false};
}

bool mdoc_keeping_together() { return open_option_groups > 0 && mandoc_synopsis; }

void reset_mdoc_enclosure_state()
{
    open_option_groups = 0;
    es_open.clear();
    es_close.clear();
}

}  // namespace parvane
