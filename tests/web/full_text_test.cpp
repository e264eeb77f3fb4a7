// The full-text search: what a visitor types read into a query (and the
// plain word for what cannot be read), the text of a converted page, and
// searches over a built index: ranking, snippets, filters and pages of
// hits.
#include <gtest/gtest.h>

#include <algorithm>

#include "cache_dir.h"
#include "full_text.h"
#include "index_build.h"
#include "page_text.h"
#include "run_program.h"

using namespace darvaze;

namespace {

// Two tests call the query reader and the page-text reader directly on literal input. The rest
// share one index, built once by TextSearch from troff pages it writes to a temporary tree, so
// they follow the whole path: page source, conversion, index, parsed query, ranked hits. Because
// that index is shared, a test may search it but must not change it. The wording of the fixture
// pages carries the expected counts and orders, so a word added to one page can alter results in
// several tests.
TEST(FullText, QueriesAsTyped)
{
    // Each word comes out in its own quotes, which is what keeps NOT or NEAR(a from acting as an
    // operator. A star stays outside the quotes, after a space: zeb* becomes "zeb" *. Punctuation
    // is dropped only when it stands alone, so --all keeps its dashes.
    const std::pair<std::string, std::string> read[] = {
        {"zebra", "\"zebra\""},
        {"  zebra   crossing ", "\"zebra\" \"crossing\""},
        {"\"zebra crossing\"", "\"zebra crossing\""},
        {"zeb*", "\"zeb\" *"},
        {"\"zebra cross\"* light", "\"zebra cross\" * \"light\""},
        // Operators of the query language are words like any other.
        {"NOT zebra OR NEAR(a b)", "\"NOT\" \"zebra\" \"OR\" \"NEAR(a\" \"b)\""},
        {"--all -l", "\"--all\" \"-l\""},
        {"O_NONBLOCK", "\"O_NONBLOCK\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"zebra -- | ;", "\"zebra\""},  // punctuation alone is no word
    };
    for (const auto &[typed, expression] : read) {
        SCOPED_TRACE(typed);
        text_query q = parse_text_query(typed);
        EXPECT_EQ(q.problem, "");
        EXPECT_EQ(q.expression, expression);
    }
    // The second string is only a fragment of the message, looked up with find, so the full
    // wording may change around it. The letters a to q are 17 words, one over the limit.
    const std::pair<std::string, std::string> malformed[] = {
        {"\"zebra crossing", "not closed"},
        {"*", "beginning of a word"},
        {"zeb*ra", "only end a word"},
        {"\"zebra\"crossing", "stand apart"},
        {"", "no words"},
        {"-- |", "no words"},
        {"a b c d e f g h i j k l m n o p q", "at most 16"},
        {"bad \xff byte", "not text"},
    };
    for (const auto &[typed, problem] : malformed) {
        SCOPED_TRACE(typed);
        text_query q = parse_text_query(typed);
        EXPECT_NE(q.problem.find(problem), std::string::npos) << q.problem;
        // A query with a problem leaves no half-built expression behind.
        EXPECT_EQ(q.expression, "");
    }
}

TEST(FullText, WordsOfAConvertedPage)
{
    // The wanted text lies between the rule that closes the index and the rule before the closing
    // credit. The index has its own H2, which must not turn up among the headings.
    const std::string html =
        "<!DOCTYPE html>\n<HTML><HEAD><TITLE>Manpage of LS</TITLE></HEAD><BODY>\n<H1>LS</H1>\n"
        "Section: User Commands (1)<BR>Updated: 2022<BR><A HREF=\"#index\">Index</A>\n<HR>\n"
        "<A NAME=\"index\">&nbsp;</A><H2>Index</H2>\n<DL>\n<DT><A HREF=\"#lbAB\">NAME</A><DD>\n</DL>\n<HR>\n"
        "<A NAME=\"lbAB\">&nbsp;</A>\n<H2 ID=\"NAME\">NAME</H2>\nls - list\n<H3>Exit&nbsp;status</H3>\n"
        "<B>ls</B>(1) &lt;b&gt; caf&#233; &#x263A;<P>next\x01line\n<HR>\nThis document was created by\n"
        "<A HREF=\"x\">parvane</A>\n</BODY>\n</HTML>\n";
    page_text t = text_of_page(html, "UTF-8");
    EXPECT_EQ(t.headings, "NAME | Exit status");
    // Inline tags join and block tags separate: <B>ls</B>(1) gives ls(1), while <P> gives a space.
    // The control byte 01 also becomes a space, and entities are decoded, so &lt;b&gt; is the
    // plain text <b>. Headings are kept out of the body.
    EXPECT_EQ(t.body, "ls - list ls(1) <b> caf\xc3\xa9 \xe2\x98\xba next line");
    // The modern document: only its MAIN, without the permalink signs.
    const std::string modern =
        "<!DOCTYPE html>\n<HTML><HEAD><TITLE>ls(1) &mdash; list</TITLE></HEAD><BODY>\n<DIV CLASS=\"manual\">\n"
        "<HEADER>\n<DIV CLASS=\"head\"><SPAN>LS(1)</SPAN></DIV>\n<H1>LS</H1>\n</HEADER>\n"
        "<NAV CLASS=\"contents\"><DETAILS><SUMMARY>Contents</SUMMARY>\n<UL>\n<LI><A HREF=\"#NAME\">NAME</A></LI>\n"
        "</UL></DETAILS></NAV>\n<MAIN>\n<H2 ID=\"NAME\"><A CLASS=\"permalink\" HREF=\"#NAME\">#</A>NAME</H2>\n"
        "ls - list\n<DL><DT ID=\"a\"><A CLASS=\"permalink\" HREF=\"#a\">#</A><B>-a</B><DD>all\n</DL>\n</MAIN>\n"
        "<FOOTER CLASS=\"foot\"><SPAN>GNU</SPAN></FOOTER>\n</DIV>\n<DIV CLASS=\"signature\"><HR>\n"
        "This document was created by\n<A HREF=\"x\">parvane</A>\n</DIV>\n</BODY>\n</HTML>\n";
    page_text m = text_of_page(modern, "UTF-8");
    EXPECT_EQ(m.headings, "NAME");
    EXPECT_EQ(m.body, "ls - list -a all");
    // A page in ISO-8859-1 comes out as UTF-8.
    page_text latin = text_of_page("<BODY><HR>caf\xe9</BODY>", "ISO-8859-1");
    // Text after a single rule is kept although no second rule follows. The one byte e9 becomes
    // the two bytes c3 a9.
    EXPECT_EQ(latin.body, "caf\xc3\xa9");
}

// A tree whose pages hold "zebra" in their names, descriptions, headings
// or bodies, in two sections and two languages.
class TextSearch : public ::testing::Test {
protected:
    // Runs once for all the tests of the suite, since building the index means converting every
    // page.
    static void SetUpTestSuite()
    {
        tree_ = new test_support::temp_dir;
        cache_ = new test_support::temp_dir;
        auto page = [](const std::string &name, const std::string &section, const std::string &description,
                       const std::string &body) {
            return ".TH " + name + " " + section + "\n.SH NAME\n" + name + " \\- " + description +
                   "\n.SH DESCRIPTION\n" + body + "\n";
        };
        tree_->write("man/man1/zebra.1", page("zebra", "1", "draw stripes", "Draws black and white lines."));
        tree_->write("man/man1/stripes.1", page("stripes", "1", "what a zebra wears", "Lines of two colours."));
        // The only page with "passes", and the one with markup characters in its text; the phrase
        // and snippet tests rest on this wording.
        tree_->write("man/man1/savanna.1", page("savanna", "1", "a grassland",
                                                "Many animals live here; once in a while a zebra passes by. "
                                                "Quote: <script>zebra</script> & more."));
        tree_->write("man/man5/zebra.conf.5", page("zebra.conf", "5", "settings", "Configures the zebra herd."));
        tree_->write("man/de/man1/zebra.1", page("zebra", "1", "Streifen zeichnen", "Zeichnet Zebras und Streifen."));
        // These 24 pages and zebra.conf(5), whose body also says "herd", make the 25 hits that the
        // paging test counts.
        for (int i = 0; i < 24; ++i)
            tree_->write("man/man7/herd" + std::to_string(i) + ".7",
                         page("herd" + std::to_string(i), "7", "a herd", "A herd of zebras, number " + std::to_string(i) + "."));
        settings s;
        s.manpath = {tree_->path() + "/man"};
        s.cache = cache_->path();
        s.temp = cache_->path();
        std::string problem;
        open_file cache = open_cache_directory(s.cache, problem);
        build_report report;
        ASSERT_TRUE(update_index(s, cache, s.cache, 2, report)) << report.problem;
        std::vector<std::string> notes;
        // Moved out of the optional to the heap, so that the index outlives this function.
        index_ = new manual_index(std::move(*open_index(s, {}, problem, notes)));
    }

    static void TearDownTestSuite()
    {
        // The index goes before the directory that holds its file, the reverse of the order in
        // which they were made.
        delete index_;
        delete cache_;
        delete tree_;
    }

    // Gives hits in ranked order as labels such as zebra(1), with the language added when it is
    // not English: zebra(1)de. An empty section or language does not filter, and pages count from
    // 0. The query must be a valid one.
    static std::vector<std::string> found(const std::string &typed, const std::string &section = "",
                                          const std::string &language = "", std::size_t page = 0)
    {
        text_results r = search_text(*index_, parse_text_query(typed), section, language, page);
        EXPECT_EQ(r.problem, "");
        std::vector<std::string> out;
        for (const text_hit &h : r.hits)
            out.push_back(h.page.name + "(" + h.page.section + ")" + (h.page.language == "en" ? "" : h.page.language));
        return out;
    }

    // Static because the test library makes a new fixture object for each test.
    static test_support::temp_dir *tree_, *cache_;
    static manual_index *index_;
};

test_support::temp_dir *TextSearch::tree_;
test_support::temp_dir *TextSearch::cache_;
manual_index *TextSearch::index_;

TEST_F(TextSearch, PagesNamedSoComeFirst)
{
    // Limited to English, as the German page is named zebra too.
    std::vector<std::string> hits = found("zebra", "", "en");
    ASSERT_GE(hits.size(), 4u);
    // The page named so first, then by relevance.
    EXPECT_EQ(hits[0], "zebra(1)");
    EXPECT_EQ(hits[1], "zebra.conf(5)");
    EXPECT_EQ(hits[2], "stripes(1)");
    EXPECT_NE(std::find(hits.begin(), hits.end(), "savanna(1)"), hits.end());
}

TEST_F(TextSearch, PhrasesPrefixesAndFilters)
{
    EXPECT_EQ(found("\"zebra passes\""), (std::vector<std::string>{"savanna(1)"}));
    EXPECT_TRUE(found("\"passes zebra\"").empty());
    std::vector<std::string> both = found("zebra stripes", "", "en");
    ASSERT_GE(both.size(), 2u);
    // Only the first two are sorted: which of them ranks higher is left open, but both must
    // precede the rest.
    std::sort(both.begin(), both.begin() + 2);
    EXPECT_EQ(both[0], "stripes(1)");  // the two pages named by a word come first
    EXPECT_EQ(both[1], "zebra(1)");
    std::vector<std::string> prefixed = found("zebr*", "7");
    // 24 pages match, but one page of hits holds 20.
    EXPECT_EQ(prefixed.size(), 20u);  // "zebras" of the herd, section 7 only, a page of hits
    EXPECT_EQ(found("zebra", "5"), (std::vector<std::string>{"zebra.conf(5)"}));
    EXPECT_EQ(found("zebra", "", "de"), (std::vector<std::string>{"zebra(1)de"}));
    EXPECT_EQ(found("Streifen"), (std::vector<std::string>{"zebra(1)de"}));
    EXPECT_TRUE(found("zebra", "", "fr").empty());
    EXPECT_TRUE(found("giraffe").empty());
}

TEST_F(TextSearch, PagesOfHits)
{
    text_results first = search_text(*index_, parse_text_query("herd"), "", "", 0);
    EXPECT_EQ(first.hits.size(), hits_per_page);
    EXPECT_TRUE(first.more);
    // The total counts the hits of all pages, not just this one, so the second page has 25 - 20 =
    // 5.
    EXPECT_EQ(first.total, 25u);  // the herd, and zebra.conf(5) that configures it
    text_results second = search_text(*index_, parse_text_query("herd"), "", "", 1);
    EXPECT_EQ(second.hits.size(), 5u);
    EXPECT_FALSE(second.more);
    // No page twice.
    std::vector<std::int64_t> ids;
    for (const text_results *r : {&first, &second}) {
        for (const text_hit &h : r->hits)
            ids.push_back(h.page.id);
    }
    // std::unique finds only neighbouring duplicates, hence the sort.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // A page number past the end gives an empty list.
    EXPECT_TRUE(search_text(*index_, parse_text_query("herd"), "", "", 5).hits.empty());
}

TEST_F(TextSearch, SnippetsMarkTheWordsAndEscapeTheText)
{
    text_results r = search_text(*index_, parse_text_query("passes"), "", "", 0);
    ASSERT_EQ(r.hits.size(), 1u);
    const std::string &snippet = r.hits[0].snippet;
    EXPECT_NE(snippet.find("a zebra <MARK>passes</MARK> by"), std::string::npos) << snippet;
    r = search_text(*index_, parse_text_query("script"), "", "", 0);
    ASSERT_EQ(r.hits.size(), 1u);
    // The index holds the decoded text, so the snippet must escape it again while its own MARK
    // tags stay real. Each occurrence of the word is marked, even inside the escaped tags.
    EXPECT_NE(r.hits[0].snippet.find("&lt;<MARK>script</MARK>&gt;zebra&lt;/<MARK>script</MARK>&gt; &amp; more"),
              std::string::npos)
        << r.hits[0].snippet;
    EXPECT_EQ(r.hits[0].snippet.find("<script"), std::string::npos);
}

}  // namespace
