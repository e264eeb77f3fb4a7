// Reading and checking the query: every form the front understands, and
// every kind of text it refuses before anything runs.
#include <gtest/gtest.h>

#include "query.h"

using namespace darvaze;

namespace {

// "n" and "tcl" begin with no digit and count as sections only because they are listed here; "x",
// which is not listed, would be read as a name.
const std::vector<std::string> sections = {"1", "8", "3", "n", "tcl"};

struct accepted_case {
    std::string query_string, path_info;
    request_kind kind;
    std::string section, name;
};

TEST(Query, AcceptedForms)
{
    // The first plus parts section from name only if what stands before it is a section. So
    // "1+g++" gives section 1 and name "g++", while "c++" stays whole. An empty name with a
    // section asks for that section's index, and with neither for the contents.
    const accepted_case cases[] = {
        {"", "", request_kind::contents, "", ""},
        {"", "/", request_kind::contents, "", ""},
        {"1+ls", "", request_kind::page, "1", "ls"},
        {"ls", "", request_kind::page, "", "ls"},
        {"3x+foo", "", request_kind::page, "3x", "foo"},
        {"tcl+after", "", request_kind::page, "tcl", "after"},  // a configured section
        {"c++", "", request_kind::page, "", "c++"},             // "c" is no section
        {"1+g++", "", request_kind::page, "1", "g++"},
        {"3pm+Locale::Maketext", "", request_kind::page, "3pm", "Locale::Maketext"},
        {"8+systemd-fsck@.service", "", request_kind::page, "8", "systemd-fsck@.service"},
        {"1+%6Cs", "", request_kind::page, "1", "ls"},  // escapes of the query are decoded
        {"", "/1+ls", request_kind::page, "1", "ls"},
        {"", "/ls", request_kind::page, "", "ls"},
        {"ignored", "/3+printf", request_kind::page, "3", "printf"},  // the path wins
        {"1", "", request_kind::section_index, "1", ""},
        {"3x", "", request_kind::section_index, "3x", ""},
        {"n", "", request_kind::section_index, "n", ""},
        {"name=ls&section=1", "", request_kind::page, "1", "ls"},
        {"name=ls&section=", "", request_kind::page, "", "ls"},
        {"section=3&name=c%2B%2B", "", request_kind::page, "3", "c++"},
        {"name=&section=8", "", request_kind::section_index, "8", ""},
        {"name=&section=", "", request_kind::contents, "", ""},
        {"name=1", "", request_kind::section_index, "1", ""},
    };
    for (const accepted_case &c : cases) {
        SCOPED_TRACE("query [" + c.query_string + "] path [" + c.path_info + "]");
        request r = parse_request({c.query_string, c.path_info}, sections);
        // The reason is printed with a mismatch, since a form refused by mistake says there what
        // was wrong with it.
        EXPECT_EQ(r.kind, c.kind) << r.reason;
        EXPECT_EQ(r.section, c.section);
        EXPECT_EQ(r.name, c.name);
    }
}

struct refused_case {
    std::string query_string, path_info;
    std::string shown;  // the text shown back (empty: not checked)
};

TEST(Query, HostileAndMalformedQueriesAreRefused)
{
    // Names and sections are judged after decoding: "..%2F..%2Fetc%2Fpasswd" is refused as
    // "../../etc/passwd", and "1%3B+ls" fares like "1;+ls". The zero-byte case gives its length,
    // or the expected text would end at "ls". "1+" is refused although "1" alone is an index,
    // because the plus promises a name. The last three rows go one character past each limit.
    const refused_case cases[] = {
        {"..%2F..%2Fetc%2Fpasswd", "", "../../etc/passwd"},
        {"1+../greet", "", "../greet"},
        {"1+..", "", ".."},
        {"1+a..b", "", "a..b"},
        {"%2Fetc%2Fpasswd", "", "/etc/passwd"},
        {"", "/1+ls/x", ""},
        {"", "/../etc/passwd", ""},
        {"$(id)", "", "$(id)"},
        {"1+$(touch%20x)", "", "$(touch x)"},
        {"1+`id`", "", "`id`"},
        {"1;+ls", "", "1;+ls"},
        {"1%3B+ls", "", "1;+ls"},
        {"section=1%3Bid&name=ls", "", "1;id"},
        {"section=1|x&name=ls", "", "1|x"},
        {"1+ls%00", "", std::string("ls\0", 3)},
        {"1+ls%0Aid", "", "ls\nid"},
        {"1+l%09s", "", "l\ts"},
        {"1+l%7Fs", "", "l\x7fs"},
        {"1+l%C3%A9s", "", "l\xc3\xa9s"},
        {"1+ls&id", "", ""},
        {"1+ls*", "", "ls*"},
        {"1+l?s", "", "l?s"},
        {"1+[", "", "["},
        {"1+-M%2Ftmp", "", "-M/tmp"},
        {"1+.hidden", "", ".hidden"},
        {"1+a b", "", "a b"},
        {"1+", "", ""},
        {"1+%zz", "", ""},
        {"1+%4", "", ""},
        {"name=ls&name=cat", "", ""},
        {"name=ls&other=1", "", ""},
        {"", "/<script>", "<script>"},
        {std::string(max_query + 1, 'a'), "", ""},
        {"1+" + std::string(max_name + 1, 'a'), "", ""},
        {"section=" + std::string(max_section + 1, '1') + "&name=ls", "", ""},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE("query [" + c.query_string + "] path [" + c.path_info + "]");
        request r = parse_request({c.query_string, c.path_info}, sections);
        EXPECT_EQ(r.kind, request_kind::refused);
        EXPECT_FALSE(r.reason.empty());
        // Comparing without this test would demand that nothing be shown back, which the table
        // does not claim for rows such as "1+ls&id".
        if (!c.shown.empty()) {
            EXPECT_EQ(r.shown, c.shown);
        }
    }
}

struct search_form_case {
    std::string query;
    request_kind kind;
    std::string text, section, letter;
};

// The search box, the keyword search, the initials of a section index and
// the stylesheet; blanks around a search are dropped.
TEST(Query, SearchFormsAndInitials)
{
    // In a search a plus is a blank, so "3+printf" stays one text, "3 printf", and sets no
    // section. A letter is one small letter or 0, which may be followed after a letter by a second
    // small letter or 0, as in "ga" and "g0".
    const search_form_case cases[] = {
        {"q=printf%283%29", request_kind::search, "printf(3)", "", ""},
        {"q=+printf.3+", request_kind::search, "printf.3", "", ""},
        {"q=3+printf", request_kind::search, "3 printf", "", ""},
        {"k=list+directory", request_kind::keywords, "list directory", "", ""},
        {"section=1&letter=q", request_kind::section_index, "", "1", "q"},
        {"section=3&letter=0", request_kind::section_index, "", "3", "0"},
        {"section=1&letter=ga", request_kind::section_index, "", "1", "ga"},
        {"section=1&letter=g0", request_kind::section_index, "", "1", "g0"},
        {"asset=manual.css", request_kind::stylesheet, "", "", ""},
    };
    for (const search_form_case &c : cases) {
        SCOPED_TRACE(c.query);
        request r = parse_request({c.query, ""}, sections);
        EXPECT_EQ(r.kind, c.kind) << r.reason;
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.section, c.section);
        EXPECT_EQ(r.letter, c.letter);
    }
    // "q=%20" is left empty once its blank is dropped and fares like "q=". A letter needs a
    // section and cannot go with a name, and a key given twice is refused even when both values
    // agree.
    const char *refused[] = {"q=", "q=%20", "q=a%3Cb", "k=a%22b", "q=a%27b", "k=a%26b", "q=a%5Cb", "q=%C3%A9",
                             "q=a%0Ab", "letter=a", "section=1&letter=A", "section=1&letter=abc",
                             "section=1&letter=0a", "section=1&letter=a1", "section=1&letter=aA",
                             "section=1&letter=a&name=ls", "asset=other.css", "q=a&k=b", "q=a&section=1",
                             "q=a&q=b", "asset=manual.css&asset=manual.css"};
    for (const char *query : refused) {
        SCOPED_TRACE(query);
        EXPECT_EQ(parse_request({query, ""}, sections).kind, request_kind::refused);
    }
    // The search box has the same length limit as a page name, here passed by one character.
    EXPECT_EQ(parse_request({"q=" + std::string(max_name + 1, 'a'), ""}, sections).kind, request_kind::refused);
}

// The last two members have defaults, so that rows which ask for neither the source nor a later
// page of results can leave them out.
struct extended_case {
    std::string query;
    request_kind kind;
    std::string section, name, text, language;
    bool source = false;
    std::size_t page = 0;
};

// Languages, the page's source and the full-text search.
TEST(Query, LanguagesSourcesAndFullText)
{
    // Result pages count from 1 in the query and from 0 in the request, so "page=3" gives 2. The
    // language is kept as it was written, "pt-BR" or "pt_BR", and an empty lang= counts as none.
    // "in" decides what kind of search q becomes. Full text takes characters such as é and "<",
    // which the search box refuses.
    const extended_case cases[] = {
        {"1+ls&source", request_kind::page, "1", "ls", "", "", true},
        {"1+ls&lang=de", request_kind::page, "1", "ls", "", "de"},
        {"8+apt-get&lang=de&source", request_kind::page, "8", "apt-get", "", "de", true},
        {"ls&source&lang=pt-BR", request_kind::page, "", "ls", "", "pt-BR", true},
        {"name=ls&section=1&source", request_kind::page, "1", "ls", "", "", true},
        {"lang=pt_BR", request_kind::contents, "", "", "", "pt_BR"},
        {"section=1&lang=de", request_kind::section_index, "1", "", "", "de"},
        {"1&lang=de", request_kind::section_index, "1", "", "", "de"},
        {"t=zebra", request_kind::full_text, "", "", "zebra", ""},
        {"t=%22a+phrase%22+pre*&section=1&lang=de&page=3", request_kind::full_text, "1", "", "\"a phrase\" pre*",
         "de", false, 2},
        {"t=caf%C3%A9+%3Cb%3E", request_kind::full_text, "", "", "caf\xc3\xa9 <b>", ""},
        {"t=x&lang=", request_kind::full_text, "", "", "x", ""},
        {"q=zebra&in=text", request_kind::full_text, "", "", "zebra", ""},
        {"q=zebra&in=keywords", request_kind::keywords, "", "", "zebra", ""},
        {"q=zebra&in=names&lang=de", request_kind::search, "", "", "zebra", "de"},
        {"k=zebra&lang=fr", request_kind::keywords, "", "", "zebra", "fr"},
    };
    for (const extended_case &c : cases) {
        SCOPED_TRACE(c.query);
        request r = parse_request({c.query, ""}, sections);
        EXPECT_EQ(r.kind, c.kind) << r.reason;
        EXPECT_EQ(r.section, c.section);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.language, c.language);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.page, c.page);
    }
    const std::string long_text(max_text + 1, 'a');
    // "source" goes only with a page and must follow it, "page" only with the full-text search,
    // and "in" only with q. Page 0 would fall before the first, and 501 is already too far. FF and
    // a lone C3 are no complete UTF-8, so they are refused where the é of "caf%C3%A9" is taken.
    const std::string refused[] = {
        "1+ls&source&source", "source&1+ls", "1+ls&1+cat", "1+ls&name=cat", "k=x&source", "1&source",
        "t=x&page=0", "t=x&page=501", "t=x&page=a", "t=x&page=", "q=x&page=2", "1+ls&page=2", "t=%01",
        "t=%FF", "t=%C3", "t=" + long_text, "t=", "t=%20", "lang=%3Cde%3E", "lang=d%20e", "1+ls&lang=de;x",
        "1+ls&lang=de&lang=fr", "q=x&in=other", "in=text", "t=x&k=y", "t=x&letter=a", "t=x&name=ls",
        "asset=manual.css&lang=de", "t=x&section=1%3B",
    };
    for (const std::string &query : refused) {
        SCOPED_TRACE(query);
        request r = parse_request({query, ""}, sections);
        EXPECT_EQ(r.kind, request_kind::refused);
        EXPECT_FALSE(r.reason.empty());
    }
}

TEST(Query, NamesAndSections)
{
    // An empty answer means there is no problem; otherwise it is a text saying what is wrong. Dots
    // and dashes are allowed inside a name but not at its start, and two dots in a row are refused
    // anywhere, so "a.b" passes and "a..b" does not.
    for (const char *good : {"ls", "c++", "x86_64-linux-gnu-gcc-12", "Locale::Maketext", "a.b", "A1"})
        EXPECT_EQ(name_problem(good), "") << good;
    for (const char *bad : {"", "-x", ".x", "a..b", "a/b", "a b", "a;b", "a$b", "a\\b", "a'b", "a\"b", "a<b", "a|b"})
        EXPECT_NE(name_problem(bad), "") << bad;
    for (const char *good : {"1", "3x", "3perl", "n", "tcl"})
        EXPECT_EQ(section_problem(good), "") << good;
    for (const char *bad : {"", "1;", "3 x", "3/x", "3.x", "1+"})
        EXPECT_NE(section_problem(bad), "") << bad;
}

TEST(Query, WordsTheLookupWouldReadAsSections)
{
    // Stricter than section_problem: "3perl" is a well-formed section but is not read as one when
    // it stands alone. The distinction matters for a single word in the query, which opens a
    // section index if it reads as a section and a page if not.
    for (const char *word : {"1", "3x", "3pm", "8c", "n", "tcl"})
        EXPECT_TRUE(read_as_section(word, sections)) << word;
    for (const char *word : {"10", "3perl", "ls", "x", "2to3-2.7"})
        EXPECT_FALSE(read_as_section(word, sections)) << word;
}

TEST(Query, PercentDecoding)
{
    std::string out;
    // The flag says whether a bare plus becomes a blank. An encoded one stays a plus either way,
    // so "a%2bb+c" gives "a+b c" with the flag set. Hex digits may be of either case.
    EXPECT_TRUE(percent_decode("a%2Bb+c", false, out));
    EXPECT_EQ(out, "a+b+c");
    EXPECT_TRUE(percent_decode("a%2bb+c", true, out));
    // The string still held "a+b+c" from the call before, so this also shows that the result
    // replaces the old content and is not added to it.
    EXPECT_EQ(out, "a+b c");
    // An escape cut short by the end of the text fails the whole decoding, as does one with a
    // digit that is not hex. The output is not looked at after a failure.
    EXPECT_FALSE(percent_decode("a%2", false, out));
    EXPECT_FALSE(percent_decode("a%", false, out));
    EXPECT_FALSE(percent_decode("%g0", false, out));
}

}  // namespace
