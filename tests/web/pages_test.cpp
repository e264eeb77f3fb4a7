// The front's own pages and its settings: escaping of everything that
// came with a request, the CGI status lines, and which settings are taken.
#include <gtest/gtest.h>

#include <map>

#include "html.h"
#include "manual_index.h"
#include "pages.h"
#include "run_program.h"
#include "search.h"
#include "settings.h"

using namespace darvaze;

namespace {

TEST(Pages, EscapeLeavesNoMarkupAndShowsOddBytes)
{
    // The pairs hold std::string because the value with a zero byte needs its length given: built
    // from a bare literal it would end after "a". Control bytes and bytes above 0x7F turn into a
    // backslash, an x and two upper-case hex digits, one group per byte, so the two bytes of an é
    // give two groups.
    const std::pair<std::string, std::string> cases[] = {
        {"ls", "ls"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a&b\"c", "a&amp;b&quot;c"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"a\nb\tc\x7f", "a\\x0Ab\\x09c\\x7F"},
        {"\xc3\xa9", "\\xC3\\xA9"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(escape(in), out);
}

TEST(Pages, TextEscapeKeepsUtf8Only)
{
    EXPECT_EQ(escape_text("caf\xc3\xa9 <b>"), "caf\xc3\xa9 &lt;b&gt;");
    // E9 opens a three-byte sequence, but "t" cannot continue it, and C3 stands at the end with
    // nothing after it. Just those bytes are spelled out, and the "t" between them stays as it is.
    EXPECT_EQ(escape_text("\xe9t\xc3"), "\\xE9t\\xC3");
    // An overlong "<" and a surrogate are no characters: shown as bytes.
    EXPECT_EQ(escape_text("\xe0\x80\xbc"), "\\xE0\\x80\\xBC");
    // The bits of ED A0 80 work out to 0xD000 + 0x20 * 64 = 0xD800, the first surrogate, as those
    // of E0 80 BC above work out to 0x3C. Decoding by arithmetic alone would let both through.
    EXPECT_EQ(escape_text("\xed\xa0\x80"), "\\xED\\xA0\\x80");
    EXPECT_EQ(escape_text(std::string("a\0b", 3)), "a\\x00b");
}

TEST(Pages, FormValuesEncodeEverythingButPlainCharacters)
{
    // A plus must become %2B, since form decoding reads a bare plus as a blank and "c++" would
    // arrive as "c" with two blanks. The blank is written %20, which decodes the same whether or
    // not plus signs are turned into blanks.
    EXPECT_EQ(form_value("c++"), "c%2B%2B");
    EXPECT_EQ(form_value("Locale::Maketext"), "Locale::Maketext");
    EXPECT_EQ(form_value("a b&c"), "a%20b%26c");
}

TEST(Pages, ResponsesCarryTheirStatus)
{
    // Compared whole, to show that a 200 carries no Status line; CGI takes its absence as success.
    // The empty line ends the header, so the body must come right after it.
    EXPECT_EQ(response(200, "x"), "Content-Type: text/html; charset=utf-8\n\nx");
    // rfind with position 0 can match only at the very start, so this also requires Status to be
    // the first header line.
    EXPECT_EQ(response(400, "x").rfind("Status: 400 Bad Request\n", 0), 0u);
    EXPECT_EQ(response(404, "x").rfind("Status: 404 Not Found\n", 0), 0u);
    EXPECT_EQ(response(500, "x").rfind("Status: 500 Internal Server Error\n", 0), 0u);
}

TEST(Pages, ErrorPageShowsTheRequestEscaped)
{
    std::string body = error_body(400, "refused", "<b>$(id)</b>");
    EXPECT_NE(body.find("<TITLE>400 Bad Request</TITLE>"), std::string::npos);
    EXPECT_NE(body.find("&lt;b&gt;$(id)&lt;/b&gt;"), std::string::npos);
    // The search minds case: the page's own tags are in capitals, so a lower-case <b> could come
    // only from the request text.
    EXPECT_EQ(body.find("<b>"), std::string::npos);
}

TEST(Pages, ContentsAndSectionIndexLinkBackToTheFront)
{
    test_support::temp_dir tree, cache;
    // English pages lie directly under man, German ones under man/de. That makes three English
    // pages in sections 1 and 3 and one German page in section 1, the counts the checks below rely
    // on.
    tree.write("man/man1/ls.1", ".TH LS 1\n.SH NAME\nls \\- list directory contents\n");
    tree.write("man/man1/c++.1", ".TH C++ 1\n.SH NAME\nc++ \\- compile\n");
    tree.write("man/man3/printf.3", ".TH PRINTF 3\n.SH NAME\nprintf \\- print\n");
    tree.write("man/de/man1/ls.1", ".TH LS 1\n.SH NAME\nls \\- Verzeichnisinhalte auflisten\n");
    std::string problem;
    std::optional<manual_index> index = listing_index({tree.path() + "/man"}, {}, true, 1, problem);
    ASSERT_TRUE(index) << problem;
    link_style links{"/cgi-bin/man/darvaze", "/manual.css", ""};
    std::string contents = contents_body(links, *index, "en");
    EXPECT_NE(contents.find("<FORM METHOD=\"GET\" ACTION=\"/cgi-bin/man/darvaze\">"), std::string::npos);
    EXPECT_NE(contents.find("NAME=\"name\""), std::string::npos);
    EXPECT_NE(contents.find("NAME=\"t\""), std::string::npos);
    EXPECT_NE(contents.find("<A HREF=\"/cgi-bin/man/darvaze?section=1\">Section 1</A></TD><TD>User Commands"),
              std::string::npos) << contents;
    EXPECT_NE(contents.find("<OPTION VALUE=\"3\">3</OPTION>"), std::string::npos);
    EXPECT_NE(contents.find("<LINK REL=\"stylesheet\" HREF=\"/manual.css\">"), std::string::npos);
    EXPECT_NE(contents.find("<META NAME=\"viewport\""), std::string::npos);
    // The languages with their counts, each leading to its contents.
    EXPECT_NE(contents.find("<LI><STRONG>English</STRONG> <SPAN CLASS=\"quiet\">(3)</SPAN></LI>"), std::string::npos)
        << contents;
    EXPECT_NE(contents.find("<A HREF=\"/cgi-bin/man/darvaze?lang=de\" HREFLANG=\"de\" LANG=\"de\">Deutsch</A> "
                            "<SPAN CLASS=\"quiet\">(1)</SPAN>"),
              std::string::npos)
        << contents;
    // The German tree has no man3, so its contents must leave Section 3 out although the same
    // index holds it for English. The language travels on in each section link, its ampersand
    // written &amp; inside the attribute.
    std::string german = contents_body(links, *index, "de");
    EXPECT_NE(german.find("<TITLE>Manual pages (Deutsch)</TITLE>"), std::string::npos);
    EXPECT_NE(german.find("?section=1&amp;lang=de\">Section 1</A>"), std::string::npos) << german;
    EXPECT_EQ(german.find("Section 3"), std::string::npos);
    std::string index1 = section_body(links, *index, "1", "en", "");
    // The first plus in the link parts section from name, so those of the name itself are encoded,
    // while the visible text keeps "c++". The quote right after the name shows that an English
    // link carries no lang.
    EXPECT_NE(index1.find("<A HREF=\"/cgi-bin/man/darvaze?1+c%2B%2B\">c++(1)</A>"), std::string::npos) << index1;
    EXPECT_NE(index1.find("list directory contents"), std::string::npos);
    EXPECT_NE(index1.find("<A HREF=\"/cgi-bin/man/darvaze\">Return to Main Contents</A>"), std::string::npos);
    std::string german1 = section_body(links, *index, "1", "de", "");
    EXPECT_NE(german1.find("?1+ls&amp;lang=de\">ls(1)</A>"), std::string::npos) << german1;
    EXPECT_NE(german1.find("LANG=\"de\">&mdash; Verzeichnisinhalte auflisten"), std::string::npos) << german1;
}

// A large section opens on the first letter that has pages, not on the
// names that begin otherwise; a letter of more than a thousand pages is
// split by its next letter.
TEST(Pages, SectionIndexByInitials)
{
    test_support::temp_dir tree;
    // The first two begin with no letter and belong under "#". "g" has no second character and
    // "g++" no letter there, so once G is split both fall under "G#".
    std::vector<std::string> names = {"2to3", "_private", "g", "g++"};
    for (int i = 0; i < 12; ++i)
        names.push_back("apple" + std::to_string(i));
    // With the 400 names below and the two short ones, G comes to 700 + 400 + 2 = 1102 pages, past
    // the thousand that makes it split. The whole section holds 4 + 12 + 700 + 400 + 1 = 1117.
    for (int i = 0; i < 700; ++i)
        names.push_back("gawk" + std::to_string(i));
    for (int i = 0; i < 400; ++i)
        names.push_back("gbar" + std::to_string(i));
    names.push_back("zip");
    for (const std::string &n : names)
        tree.write("man/man1/" + n + ".1", "");
    std::string problem;
    std::optional<manual_index> index = listing_index({tree.path() + "/man"}, {}, false, 1, problem);
    ASSERT_TRUE(index) << problem;
    link_style links{"/m", "", ""};
    struct initial_case {
        std::string asked;
        std::vector<std::string> holds, lacks;
    };
    // Asking for "g" opens its first part, Ga, with 700 pages, and offers Gb and G# as links. The
    // names are looked for with the > and < around them, so that a hit is the complete link text
    // and not a piece of a longer name.
    const initial_case cases[] = {
        {"", {"<STRONG>A</STRONG>", ">apple0(1)<", "12 of 1117 pages", "letter=0\">#</A>"}, {">2to3(1)<", "Ga"}},
        {"0", {"<STRONG>#</STRONG>", ">2to3(1)<", ">_private(1)<", "2 of 1117"}, {">apple0(1)<"}},
        {"g", {"<STRONG>G</STRONG>", "<STRONG>Ga</STRONG>", "letter=gb\">Gb</A>", "letter=g0\">G#</A>",
               ">gawk0(1)<", "700 of 1117"}, {">gbar0(1)<", ">g(1)<"}},
        {"gb", {"<STRONG>G</STRONG>", "<STRONG>Gb</STRONG>", ">gbar399(1)<", "400 of 1117"}, {">gawk0(1)<"}},
        {"g0", {"<STRONG>G#</STRONG>", ">g(1)<", ">g++(1)<", "2 of 1117"}, {">gawk0(1)<"}},
        {"z", {"<STRONG>Z</STRONG>", ">zip(1)<", "1 of 1117"}, {}},
        {"q", {"<STRONG>A</STRONG>", ">apple0(1)<"}, {}},  // a letter without pages: the first
    };
    for (const initial_case &c : cases) {
        SCOPED_TRACE(c.asked);
        std::string body = section_body(links, *index, "1", "en", c.asked);
        for (const std::string &h : c.holds)
            EXPECT_NE(body.find(h), std::string::npos) << h;
        for (const std::string &l : c.lacks)
            EXPECT_EQ(body.find(l), std::string::npos) << l;
    }
}

// Stands in for the process environment. The function from lookup keeps a pointer to this object
// and hands out pointers into its strings, so the object must outlive it and its values must stay
// unchanged meanwhile. An unset name gives null, which differs from one set to an empty string.
struct fake_environment {
    std::map<std::string, std::string> values;
    environment lookup() const
    {
        return [this](const char *name) -> const char * {
            auto it = values.find(name);
            return it == values.end() ? nullptr : it->second.c_str();
        };
    }
};

TEST(Settings, DefaultsAndNormalisedManualPath)
{
    fake_environment env{{{"DARVAZE_MANPATH", "/a//b/;/c;;/a/b"}}};
    std::string problem;
    std::optional<settings> s = read_settings(env.lookup(), problem);
    ASSERT_TRUE(s) << problem;
    // "/a//b/" is reduced to "/a/b", the empty item between the two semicolons is dropped, and the
    // last "/a/b" then equals the first and is dropped too. The order of first appearance stays.
    EXPECT_EQ(s->manpath, (std::vector<std::string>{"/a/b", "/c"}));
    EXPECT_EQ(s->sections.front(), "1");
    EXPECT_EQ(s->host, "");  // links without host
    EXPECT_EQ(s->program, "/cgi-bin/man/parvane");
    EXPECT_EQ(s->separator, '?');
    EXPECT_EQ(s->temp, "/tmp");
    EXPECT_EQ(s->timeout, default_timeout);
    fake_environment timed{{{"DARVAZE_TIMEOUT", "3"}}};
    s = read_settings(timed.lookup(), problem);
    ASSERT_TRUE(s) << problem;
    EXPECT_EQ(s->timeout, 3u);
}

TEST(Settings, ClientValuesAreTakenOnlyWhenWellFormed)
{
    struct host_case {
        std::map<std::string, std::string> env;
        std::string host, program;
    };
    // The links name a host only when the deployment gives one; what a
    // request sends (its Host, the server's name) never reaches them.
    const host_case cases[] = {
        {{{"HTTP_HOST", "example.org:8080"}, {"SCRIPT_NAME", "/cgi-bin/x"}}, "", "/cgi-bin/x"},
        {{{"HTTP_HOST", "[::1]:80"}}, "", "/cgi-bin/man/parvane"},
        {{{"HTTP_HOST", "evil\"><script>"}, {"SERVER_NAME", "srv"}, {"SERVER_PORT", "81"}}, "",
         "/cgi-bin/man/parvane"},
        {{{"HTTP_HOST", "a b"}, {"SCRIPT_NAME", "/x\"y"}}, "", "/cgi-bin/man/parvane"},
        {{{"HTTP_HOST", "x:99999999"}, {"SCRIPT_NAME", "/a/../b"}}, "", "/cgi-bin/man/parvane"},
        {{{"SCRIPT_NAME", "//evil.example/x"}}, "", "/cgi-bin/man/parvane"},
        {{{"DARVAZE_HOST", "127.0.0.1:9"}, {"HTTP_HOST", "other"}, {"DARVAZE_PROGRAM", "/m"}}, "127.0.0.1:9", "/m"},
    };
    for (const host_case &c : cases) {
        fake_environment env{c.env};
        std::string problem;
        std::optional<settings> s = read_settings(env.lookup(), problem);
        // Ill-formed request values must not make the settings fail: they are passed over and the
        // default is used. A malformed deployment variable, in the next test, does make them fail.
        ASSERT_TRUE(s) << problem;
        EXPECT_EQ(s->host, c.host);
        // DARVAZE_PROGRAM comes before SCRIPT_NAME, and the default comes last. A SCRIPT_NAME with
        // two leading slashes is not taken, because a browser would read such a link as naming
        // another host.
        EXPECT_EQ(s->program, c.program);
    }
}

TEST(Settings, MalformedDeploymentSettingsAreReported)
{
    // One bad variable per map, so each failure has a single cause. ";" has only empty items and
    // leaves no directory; "3s" is not a number throughout; an empty timeout is an error, though
    // an unset one means the default.
    const std::map<std::string, std::string> cases[] = {
        {{"DARVAZE_MANPATH", "relative/man"}},
        {{"DARVAZE_MANPATH", "/usr/../etc"}},
        {{"DARVAZE_MANPATH", ";"}},
        {{"DARVAZE_SECTIONS", "1;a b"}},
        {{"DARVAZE_TOVIK", "tovik"}},
        {{"DARVAZE_HOST", "a\"b"}},
        {{"DARVAZE_LYNXCGI", "/a b"}},
        {{"DARVAZE_PROGRAM", "x"}},
        {{"DARVAZE_SEPARATOR", "&"}},
        {{"DARVAZE_TIMEOUT", "0"}},
        {{"DARVAZE_TIMEOUT", "3s"}},
        {{"DARVAZE_TIMEOUT", "99999"}},
        {{"DARVAZE_TIMEOUT", ""}},
    };
    for (const auto &values : cases) {
        fake_environment env{values};
        // Declared afresh in each round, so that text found in it must come from this call and not
        // from the case before.
        std::string problem;
        EXPECT_FALSE(read_settings(env.lookup(), problem)) << values.begin()->second;
        EXPECT_FALSE(problem.empty());
    }
}

}  // namespace
