// The built front as a CGI program, without a web server: the answers to
// good, unknown and hostile requests over the test tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "run_program.h"
#include "web_tree.h"

namespace {

class Front : public ::testing::Test {
protected:
    void SetUp() override
    {
        man_ = web_test::write_tree(tree_);
        tree_.write("man/man1/escape.1", ".so ../../../../../../../../../../etc/passwd\n");
        // Compressed by its name, but not in a way the lookup reads.
        tree_.write("man/man1/broken.1.zst", "not zstd data");
    }

    std::string get(const std::string &query, const std::string &path_info = "",
                    std::vector<std::pair<std::string, std::string>> more = {})
    {
        test_support::program_call call;
        // A front that hangs fails its test instead of holding up the suite.
        call.program = "/usr/bin/timeout";
        call.args = {"-k", "5", "60", DARVAZE_BINARY};
        call.env = {
            {"GATEWAY_INTERFACE", "CGI/1.1"},
            {"REQUEST_METHOD", "GET"},
            {"QUERY_STRING", query},
            {"PATH_INFO", path_info},
            {"SCRIPT_NAME", "/cgi-bin/man/darvaze"},
            {"HTTP_HOST", "127.0.0.1:8000"},
            {"DARVAZE_MANPATH", man_},
            {"DARVAZE_CONFIG", tree_.path() + "/tovik.conf"},
            {"DARVAZE_SECTIONS", web_test::test_sections},
            {"DARVAZE_TOVIK", TOVIK_BINARY},
            {"TMPDIR", scratch_.path()},
            {"DARVAZE_CACHE", cache_.path() + "/index"},
            {"DARVAZE_INDEX_BUILDER", "off"},
            {"SOURCE_DATE_EPOCH", "0"},
        };
        for (auto &m : more)
            call.env.push_back(m);
        call.directory = work_.path();
        test_support::program_result r = test_support::run_program(call);
        EXPECT_EQ(r.status, 0) << r.err;
        last_err_ = r.err;
        return r.out;
    }

    // Builds the index of the tree as it is now (requests here start no
    // builder of their own: they answer from the index, or while there is
    // none from a listing of the tree).
    void reindex()
    {
        test_support::program_call call;
        call.program = DARVAZE_BINARY;
        call.args = {"--update-index"};
        call.env = {{"DARVAZE_MANPATH", man_},
                    {"DARVAZE_SECTIONS", web_test::test_sections},
                    {"DARVAZE_CACHE", cache_.path() + "/index"},
                    {"TMPDIR", scratch_.path()}};
        test_support::program_result r = test_support::run_program(call);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    bool scratch_is_empty() const
    {
        DIR *d = opendir(scratch_.path().c_str());
        int entries = 0;
        while (dirent *e = readdir(d))
            entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(d);
        return entries == 0;
    }

    test_support::temp_dir tree_, scratch_, work_, cache_;
    std::string man_;
    std::string last_err_;
};

struct page_case {
    std::string query, path_info;
    std::vector<std::string> holds;
};

TEST_F(Front, PagesPlainCompressedLinkedAndIncluded)
{
    const page_case cases[] = {
        {"1+greet", "", {"<H1>GREET</H1>", "SEE ALSO</H2>",
                         "<A HREF=\"/cgi-bin/man/darvaze?1+farewell\">farewell</A>",
                         "<A HREF=\"/cgi-bin/man/darvaze?3+hello\">hello</A>",
                         "<A HREF=\"/cgi-bin/man/darvaze\">parvane</A>"}},
        {"greet", "", {"<H1>GREET</H1>"}},
        {"1+farewell", "", {"<H1>FAREWELL</H1>", "say goodbye"}},        // gzip
        {"alias", "", {"<H1>GREET</H1>"}},                               // .so link
        {"3+hello", "", {"<H1>HELLO</H1>", "Shared text from an included file."}},  // include in a gzip tree
        {"3x+xtra", "", {"<H1>XTRA</H1>"}},                              // 3x found in man3
        {"", "/3+hello", {"<H1>HELLO</H1>"}},
        {"name=farewell&section=", "", {"<H1>FAREWELL</H1>"}},
    };
    for (const page_case &c : cases) {
        SCOPED_TRACE(c.query + c.path_info);
        std::string answer = get(c.query, c.path_info);
        EXPECT_EQ(web_test::cgi_status(answer), 200);
        EXPECT_EQ(answer.rfind("Content-Type: text/html; charset=UTF-8\nContent-Length: ", 0), 0u) << answer.substr(0, 200);
        for (const std::string &text : c.holds)
            EXPECT_NE(answer.find(text), std::string::npos) << text << "\n" << answer;
    }
    EXPECT_TRUE(scratch_is_empty());
}

TEST_F(Front, ContentsAndSectionIndex)
{
    std::string contents = get("");
    EXPECT_EQ(web_test::cgi_status(contents), 200);
    EXPECT_NE(contents.find("<FORM METHOD=\"GET\" ACTION=\"/cgi-bin/man/darvaze\">"), std::string::npos);
    EXPECT_NE(contents.find("?section=1\">Section 1</A>"), std::string::npos);
    EXPECT_NE(contents.find("?section=3\">Section 3</A>"), std::string::npos);
    std::string index = get("section=3");
    EXPECT_EQ(web_test::cgi_status(index), 200);
    for (const char *name : {"hello(3)", "shared(3)", "xtra(3x)"})
        EXPECT_NE(index.find(std::string(">") + name + "</A>"), std::string::npos) << name;
    EXPECT_EQ(web_test::cgi_status(get("7")), 404);
}

struct status_case {
    std::string query, path_info;
    int status;
};

TEST_F(Front, HostileAndUnknownRequests)
{
    std::string marker = work_.path() + "/ran";
    const status_case cases[] = {
        {"1+..%2F..%2Fetc%2Fpasswd", "", 400},
        {"../greet", "", 400},
        {"1+$(touch%20" + marker + ")", "", 400},
        {"1+`touch%20" + marker + "`", "", 400},
        {"1;touch%20" + marker + "+greet", "", 400},
        {"section=1;touch%20" + marker + "&name=greet", "", 400},
        {"1+greet%00", "", 400},
        {"1+gr%0Aeet", "", 400},
        {"1+gre*", "", 400},
        {"1+-M%2F", "", 400},
        {"", "/1+$(touch " + marker + ")", 400},
        {"", "/1+../greet", 400},
        {"1+nosuchpage", "", 404},
        {"nosuchpage", "", 404},
        {"3+greet", "", 404},
        {"escape", "", 200},      // its link leads out of the tree: no manual page
        {"1+broken", "", 500},    // cannot be decompressed
    };
    for (const status_case &c : cases) {
        SCOPED_TRACE(c.query + c.path_info);
        std::string answer = get(c.query, c.path_info);
        EXPECT_EQ(web_test::cgi_status(answer), c.status) << answer;
        EXPECT_EQ(answer.find("root:"), std::string::npos);
        EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8\nContent-Length: "), std::string::npos);
    }
    struct stat st;
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "a request ran a command";
    EXPECT_TRUE(scratch_is_empty());
}

struct search_case {
    std::string query;
    int status;
    std::vector<std::string> holds, lacks;
};

// The search box, the lookups of a page by name in every form, the page
// for a name that is not there, the keyword search and the pages of one
// initial of a section.
TEST_F(Front, SearchAndPagesThatLeadSomewhere)
{
    tree_.write("man/man3/greet.3", ".TH GREET 3\n.SH NAME\ngreet \\- the greeting call\n");
    reindex();
    const std::string front = "/cgi-bin/man/darvaze";
    const search_case cases[] = {
        {"q=GREET%281%29", 302, {"Location: " + front + "?1+greet\n"}, {}},
        {"q=hello.3", 302, {"Location: " + front + "?3+hello\n"}, {}},
        {"q=hello%283%29", 302, {"Location: " + front + "?3+hello\n"}, {}},
        {"q=3+xtra", 302, {"Location: " + front + "?3x+xtra\n"}, {}},
        {"q=greet", 200, {"greet is in several sections", "?1+greet\">greet(1)</A>", "?3+greet\">greet(3)</A>",
                          "say hello to the world", "the greeting call"}, {}},
        {"q=fare", 200, {"Pages beginning with fare", "?1+farewell\">farewell(1)</A>"}, {}},
        {"q=grete", 404, {"Nothing found for grete", "?q=greet\">greet</A>", "NAME=\"q\""}, {}},
        {"GREET", 200, {"<H1>GREET</H1>"}, {}},
        {"1+greet", 200, {"<BODY>\n<DIV CLASS=\"bar\">", "?section=1\">Section 1</A>",
                          "Also: <A HREF=\"/cgi-bin/man/darvaze?3+greet\">greet(3)</A>"}, {}},
        {"hello.3", 200, {"<H1>HELLO</H1>"}, {}},
        {"5+greet", 404, {"No manual page greet(5)", "The name is in other sections", "?1+greet\">greet(1)</A>",
                          "NAME=\"q\" VALUE=\"greet\""}, {}},
        {"k=GOODBYE", 200, {"?1+farewell\">farewell(1)</A>"}, {"greet(1)"}},
        {"k=greeting+function", 200, {"?3+hello\">hello(3)</A>"}, {"farewell(1)"}},
        {"section=1&letter=g", 200, {"?1+greet\">greet(1)</A>"}, {"farewell(1)</A>"}},
        {"", 200, {"Section 1</A></TD><TD>User Commands", "NAME=\"k\"", "<META NAME=\"viewport\""}, {}},
    };
    for (const search_case &c : cases) {
        SCOPED_TRACE(c.query);
        std::string answer = get(c.query);
        EXPECT_EQ(web_test::cgi_status(answer), c.status) << answer;
        for (const std::string &text : c.holds)
            EXPECT_NE(answer.find(text), std::string::npos) << text << "\n" << answer;
        for (const std::string &text : c.lacks)
            EXPECT_EQ(answer.find(text), std::string::npos) << text << "\n" << answer;
    }
    std::string sheet = get("asset=manual.css");
    EXPECT_EQ(sheet.rfind("Content-Type: text/css; charset=utf-8\n", 0), 0u) << sheet.substr(0, 100);
    EXPECT_NE(sheet.find("@media (prefers-color-scheme: dark)"), std::string::npos);
}

// The new forms of the query get clean 400 answers for everything they
// do not take, and nothing of what was sent comes back unescaped.
TEST_F(Front, HostileSearchesAreRefused)
{
    const std::string long_text(300, 'a');
    const char *queries[] = {
        "q=%3Cscript%3Ealert(1)%3C%2Fscript%3E", "k=%22%3E%3Csvg%20onload%3Dalert(1)%3E", "q=a%00b",
        "k=%E2%80%AEevil", "q=%0D%0ALocation:%20http://evil", "q=%20%20", "q=", "section=1&letter=z1",
        "letter=a", "section=1&letter=%3C", "asset=..%2F..%2Fetc%2Fpasswd", "asset=manual.css&q=x", "q=x&k=y",
        "q=x&q=y", "k=%", "k=a%2", "q=back%5Cslash", "other=1",
    };
    std::vector<std::string> all(std::begin(queries), std::end(queries));
    all.push_back("q=" + long_text);
    for (const std::string &query : all) {
        SCOPED_TRACE(query);
        std::string answer = get(query);
        EXPECT_EQ(web_test::cgi_status(answer), 400) << answer;
        std::string head = answer.substr(0, answer.find("\n\n"));
        std::string body = answer.substr(head.size());
        for (const char *bad : {"<script", "<svg", "onload=alert(1)>", "\r", "root:"})
            EXPECT_EQ(body.find(bad), std::string::npos) << bad << "\n" << answer;
        EXPECT_EQ(head.find("Location:"), std::string::npos);
    }
}

// The character set the converter's document declares goes into the
// front's own header.
TEST_F(Front, CharsetOfThePageIsSent)
{
    tree_.write("man/man1/latin.1", ".TH LATIN 1\n.SH NAME\nlatin \\- caf\xe9\n");
    tree_.write("man/man1/utf.1", ".TH UTF 1\n.SH NAME\nutf \\- caf\xc3\xa9\n");
    std::string latin = get("1+latin");
    EXPECT_EQ(latin.rfind("Content-Type: text/html; charset=ISO-8859-1\nContent-Length: ", 0), 0u) << latin.substr(0, 200);
    EXPECT_NE(latin.find("<META CHARSET=\"ISO-8859-1\">"), std::string::npos);
    std::string utf = get("1+utf");
    EXPECT_EQ(utf.rfind("Content-Type: text/html; charset=UTF-8\nContent-Length: ", 0), 0u) << utf.substr(0, 200);
}

// Pages without compressed includes are converted where they lie: with no
// scratch directory to be had, they are still served; a page whose
// include exists only compressed needs one.
TEST_F(Front, NoScratchCopyWhereNoneIsNeeded)
{
    const std::pair<std::string, int> cases[] = {
        {"1+greet", 200}, {"1+farewell", 200}, {"alias", 200}, {"3x+xtra", 200}, {"3+hello", 500},
    };
    for (const auto &[query, status] : cases) {
        SCOPED_TRACE(query);
        std::string answer = get(query, "", {{"TMPDIR", work_.path() + "/missing"}});
        EXPECT_EQ(web_test::cgi_status(answer), status) << answer.substr(0, 400);
    }
    EXPECT_NE(last_err_.find("no scratch directory"), std::string::npos) << last_err_;
}

// A converted page is kept and sent again as it was, until the page file
// changes; pages with includes and a disabled cache keep nothing; an entry
// that is not the front's own (a link, a foreign key) is never sent.
TEST_F(Front, ConvertedPagesAreKeptUntilThePageChanges)
{
    namespace fs = std::filesystem;
    std::string first = get("1+greet");
    ASSERT_EQ(web_test::cgi_status(first), 200);
    std::vector<fs::path> kept;
    for (const auto &entry : fs::recursive_directory_iterator(cache_.path() + "/index/pages")) {
        if (entry.is_regular_file())
            kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    // Sent from the entry: what the entry says is what comes back.
    std::string entry;
    {
        std::ifstream in(kept[0], std::ios::binary);
        entry.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_NE(entry.find("say hello to the world"), std::string::npos);
    entry.replace(entry.find("say hello to the world"), 22, "KEPT COPY");
    std::ofstream(kept[0], std::ios::binary | std::ios::trunc) << entry;
    EXPECT_NE(get("1+greet").find("KEPT COPY"), std::string::npos);
    // A page with an include is kept too, with what it includes; an
    // included file changed within the last second is not trusted to stay
    // as it was read, so the tree is let age past that first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    get("alias");
    std::size_t entries = 0;
    for (const auto &entry : fs::recursive_directory_iterator(cache_.path() + "/index/pages"))
        entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2u);
    // The page changes: its new text is sent.
    tree_.write("man/man1/greet.1", ".TH GREET 1\n.SH NAME\ngreet \\- changed text\n");
    std::string changed = get("1+greet");
    EXPECT_NE(changed.find("changed text"), std::string::npos) << changed;
    // An entry whose key is not the page's is not sent; nor is a link.
    for (const auto &entry : fs::recursive_directory_iterator(cache_.path() + "/index/pages")) {
        if (entry.is_regular_file()) {
            std::ofstream(entry.path(), std::ios::trunc) << "page forged\nContent-Type: text/html\n\nFORGED";
        }
    }
    EXPECT_EQ(get("1+greet").find("FORGED"), std::string::npos);
    test_support::temp_dir elsewhere;
    std::string forged = elsewhere.write("forged", "FORGED");
    for (const auto &entry : fs::recursive_directory_iterator(cache_.path() + "/index/pages")) {
        if (entry.is_regular_file()) {
            fs::remove(entry.path());
            fs::create_symlink(forged, entry.path());
        }
    }
    EXPECT_EQ(get("1+greet").find("FORGED"), std::string::npos);
    // Without a page cache nothing is kept.
    test_support::temp_dir other;
    get("1+farewell", "", {{"DARVAZE_PAGE_CACHE", "0"}, {"DARVAZE_CACHE", other.path() + "/c"}});
    EXPECT_FALSE(fs::exists(other.path() + "/c/pages"));
}

// A kept page is not sent once a file its includes read has changed,
// whatever request included it, nor once a file they looked for and did
// not find appears. Links name no host, so the Host of a request makes no
// entry of its own.
TEST_F(Front, KeptPagesFollowWhatTheyInclude)
{
    namespace fs = std::filesystem;
    auto entries = [&] {
        std::size_t n = 0;
        for (const auto &entry : fs::recursive_directory_iterator(cache_.path() + "/index/pages"))
            n += entry.is_regular_file();
        return n;
    };
    const std::pair<std::string, std::string> forms[] = {
        {"plain", ".so man1/part.1"},
        {"if", ".if 1 .so man1/part.1"},
        {"ie", ".ie 1 .so man1/part.1\n.el nothing"},
        {"nop", ".nop .so man1/part.1"},
        {"cc", ".cc #\n#so man1/part.1\n#cc ."},
        {"macro", ".de X\n.so man1/part.1\n..\n.X"},
        {"later", ".so man1/later.1"},
    };
    for (const auto &[name, lines] : forms)
        tree_.write("man/man1/inc" + name + ".1",
                    ".TH INC 1\n.SH NAME\ninc \\- includes\n.SH DESCRIPTION\n" + lines + "\n");
    tree_.write("man/man1/part.1", "FIRST-TEXT\n");
    // Files changed just before a conversion are not trusted to it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (const auto &[name, lines] : forms) {
        SCOPED_TRACE(name);
        std::string first = get("1+inc" + name);
        EXPECT_EQ(first.find("FIRST-TEXT") != std::string::npos, name != "later") << first;
    }
    EXPECT_EQ(entries(), std::size(forms));
    for (const auto &[name, lines] : forms)
        EXPECT_EQ(get("1+inc" + name).find("SECOND-TEXT"), std::string::npos);
    tree_.write("man/man1/part.1", "SECOND-TEXT\n");
    tree_.write("man/man1/later.1", "SECOND-TEXT\n");
    for (const auto &[name, lines] : forms) {
        SCOPED_TRACE(name);
        std::string again = get("1+inc" + name);
        EXPECT_NE(again.find("SECOND-TEXT"), std::string::npos) << again;
        EXPECT_EQ(again.find("FIRST-TEXT"), std::string::npos) << again;
    }
    // Fifty hosts, one entry.
    get("1+greet");
    std::size_t before = entries();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(web_test::cgi_status(get("1+greet", "", {{"HTTP_HOST", "host" + std::to_string(i) + ".example"}})),
                  200);
    EXPECT_EQ(entries(), before);
}

// When no index can be kept (the cache directory is a link) the front
// answers from a listing of the tree, and says why in the log.
TEST_F(Front, NoIndexStillServes)
{
    test_support::temp_dir elsewhere;
    std::string link = work_.path() + "/cache-link";
    ASSERT_EQ(symlink(elsewhere.path().c_str(), link.c_str()), 0);
    for (const char *query : {"1+greet", "", "section=1", "q=farewell", "3+hello"}) {
        SCOPED_TRACE(query);
        std::string answer = get(query, "", {{"DARVAZE_CACHE", link}});
        EXPECT_LT(web_test::cgi_status(answer), 400) << answer;
        EXPECT_NE(last_err_.find("no index is kept"), std::string::npos) << last_err_;
    }
    // The full-text search waits for an index.
    std::string text = get("t=greeting", "", {{"DARVAZE_CACHE", link}});
    EXPECT_EQ(web_test::cgi_status(text), 503) << text;
    EXPECT_NE(text.find("being built"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST_F(Front, ErrorPagesEscapeWhatTheyShow)
{
    std::string answer = get("%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    EXPECT_EQ(web_test::cgi_status(answer), 400);
    EXPECT_EQ(answer.find("<script>"), std::string::npos);
    EXPECT_NE(answer.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

TEST_F(Front, OnlyGetAndHeadAreAnswered)
{
    EXPECT_EQ(web_test::cgi_status(get("1+greet", "", {{"REQUEST_METHOD", "POST"}})), 405);
    EXPECT_EQ(web_test::cgi_status(get("1+greet", "", {{"REQUEST_METHOD", "HEAD"}})), 200);
}

TEST_F(Front, LinkSettingsOfTheDeployment)
{
    std::string lynx = get("1+greet", "", {{"DARVAZE_LYNXCGI", "/srv/www"}});
    EXPECT_NE(lynx.find("<A HREF=\"lynxcgi:/srv/www/cgi-bin/man/darvaze?1+farewell\">"), std::string::npos) << lynx;
    std::string path = get("1+greet", "", {{"DARVAZE_SEPARATOR", "/"}, {"DARVAZE_HOST", "example.org"}});
    EXPECT_NE(path.find("<A HREF=\"http://example.org/cgi-bin/man/darvaze/1+farewell\">"), std::string::npos) << path;
    // Links name no host unless the deployment does: neither the Host
    // header nor the server's name reaches them.
    std::string hostile = get("1+greet", "", {{"HTTP_HOST", "x\"><script>"}, {"SERVER_NAME", "srv"}});
    EXPECT_EQ(hostile.find("<script>"), std::string::npos);
    EXPECT_EQ(hostile.find("srv"), std::string::npos);
    EXPECT_NE(hostile.find("<A HREF=\"/cgi-bin/man/darvaze?1+farewell\">"), std::string::npos) << hostile;
}

// A script name that is not a plain absolute path ("//host/..." would
// send a redirection to another site) gives way to the default path.
TEST_F(Front, ScriptNameMustBeAPlainAbsolutePath)
{
    for (const char *name : {"//evil.example/x", "/cgi-bin//darvaze", "/./darvaze", "/cgi-bin/man/.", "x/darvaze"}) {
        SCOPED_TRACE(name);
        std::string answer = get("q=greet", "", {{"SCRIPT_NAME", name}});
        EXPECT_EQ(web_test::cgi_status(answer), 302) << answer;
        EXPECT_NE(answer.find("\nLocation: /cgi-bin/man/parvane?1+greet\n"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("evil"), std::string::npos);
    }
    std::string answer = get("q=greet", "", {{"SCRIPT_NAME", "/man/darvaze.cgi"}});
    EXPECT_NE(answer.find("\nLocation: /man/darvaze.cgi?1+greet\n"), std::string::npos) << answer;
}

// Every answer tells the length of its body, so that one cut off (a front
// killed as it writes) cannot pass for complete.
TEST_F(Front, EveryAnswerTellsItsLength)
{
    const std::pair<std::string, std::vector<std::pair<std::string, std::string>>> cases[] = {
        {"1+greet", {}},   {"1+greet", {}},           {"alias", {}},         {"", {}},
        {"section=1", {}}, {"q=greet", {}},           {"q=gr", {}},          {"k=hello", {}},
        {"1+nothere", {}}, {"%3Cx%3E", {}},           {"asset=manual.css", {}},
        {"1+greet", {{"REQUEST_METHOD", "POST"}}},     {"1+greet", {{"DARVAZE_MANPATH", "relative"}}},
        {"1+farewell", {{"DARVAZE_PAGE_CACHE", "0"}}},
    };
    for (const auto &[query, more] : cases) {
        SCOPED_TRACE(query);
        std::string answer = get(query, "", more);
        std::size_t end = answer.find("\n\n");
        ASSERT_NE(end, std::string::npos) << answer;
        std::string head = answer.substr(0, end + 1);
        std::size_t at = head.find("\nContent-Length: ");
        if (head.rfind("Content-Length: ", 0) == 0)
            at = 0;
        else
            ASSERT_NE(at, std::string::npos) << head;
        at = head.find(':', at) + 2;
        EXPECT_EQ(head.substr(at, head.find('\n', at) - at), std::to_string(answer.size() - end - 2)) << head;
    }
}

TEST_F(Front, BrokenSettingsAnswer500)
{
    std::string answer = get("1+greet", "", {{"DARVAZE_MANPATH", "relative"}});
    EXPECT_EQ(web_test::cgi_status(answer), 500);
    EXPECT_NE(last_err_.find("DARVAZE_MANPATH"), std::string::npos);
    answer = get("1+greet", "", {{"DARVAZE_PROGRAM", "//evil.example/x"}});
    EXPECT_EQ(web_test::cgi_status(answer), 500);
    EXPECT_NE(last_err_.find("DARVAZE_PROGRAM"), std::string::npos);
}

// A served tree with hostile files in it: includes that lead out of the
// tree by name, by a string, through symbolic links and into FIFOs; a
// FIFO as a page; file names and page text that carry markup. The
// programs of a request get three seconds in all.
class Hostile : public Front {
protected:
    void SetUp() override
    {
        Front::SetUp();
        std::ifstream passwd("/etc/passwd");
        std::getline(passwd, passwd_line_);
        ASSERT_FALSE(passwd_line_.empty());
        outside_.write("secret.1", "SECRET-OUTSIDE\n");
        test_support::program_call gzip;
        gzip.program = "/bin/gzip";
        gzip.args = {"-n", outside_.path() + "/secret.1"};
        ASSERT_EQ(test_support::run_program(gzip).status, 0);

        const std::string head = ".TH INC 1\n.SH NAME\ninc \\- hostile includes\n.SH DESCRIPTION\nBefore.\n";
        const std::pair<const char *, std::string> pages[] = {
            {"abs", ".so /etc/passwd"},
            {"up", ".so ../../../../../../../../../../etc/passwd"},
            {"str", ".ds F /etc/pass\n.so \\*Fwd"},
            {"link", ".so man1/evil.1"},
            {"dirlink", ".so mane/passwd"},
            {"gzlink", ".so man1/secret.1"},
            {"fifo", ".so man1/fifo.1"},
            {"fifoabs", ".so " + man_ + "/man1/fifo.1"},
            // Beside the tree, where the name's "../" leads.
            {"beside", ".so neighbour"},
            {"besideabs", ".so " + tree_.path() + "/neighbour"},
        };
        tree_.write("neighbour", "NEIGHBOUR-OF-THE-TREE\n");
        for (const auto &[name, line] : pages)
            tree_.write("man/man1/inc" + std::string(name) + ".1", head + line + "\nAfter.\n");
        ASSERT_EQ(symlink("/etc/passwd", (man_ + "/man1/evil.1").c_str()), 0);
        ASSERT_EQ(symlink("/etc", (man_ + "/mane").c_str()), 0);
        ASSERT_EQ(symlink((outside_.path() + "/secret.1.gz").c_str(), (man_ + "/man1/secret.1.gz").c_str()), 0);
        ASSERT_EQ(mkfifo((man_ + "/man1/fifo.1").c_str(), 0644), 0);
        tree_.write("man/man1/inv.1\"><svg onload=alert(1)>", "Not a manual page.\n");
        tree_.write("man/man1/script.1", ".TH SCRIPT 1\n.SH NAME\nscript \\- markup\n.SH DESCRIPTION\n"
                                         "\\(<s\\(cr\\(ip\\(t>alert(1)\\(<//s\\(cr\\(ip\\(t>\n");
        tree_.write("man/man1/schemes.1", ".TH SCHEMES 1\n.SH NAME\nschemes \\- links\n.SH DESCRIPTION\n"
                                          ".UR javascript:alert(1)\nclick\n.UE\n.PP\n"
                                          ".UR data://text/html;base64,PHNjcmlwdD4=\ndata\n.UE\n.PP\n"
                                          "See javascript://%0Aalert(2) and data://text/html,x and\n"
                                          "vbscript://x and JaVaScRiPt://y.\n"
                                          ".PP\nA real one: http://example.org/ and ftp.example.org.\n");
    }

    std::string ask(const std::string &query) { return get(query, "", {{"DARVAZE_TIMEOUT", "3"}}); }

    // What no answer may hold: the outside files' text and the front's
    // scratch path.
    void expect_nothing_leaked(const std::string &answer)
    {
        EXPECT_EQ(answer.find(passwd_line_), std::string::npos) << answer;
        EXPECT_EQ(answer.find("SECRET-OUTSIDE"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("NEIGHBOUR-OF-THE-TREE"), std::string::npos) << answer;
        EXPECT_EQ(answer.find(scratch_.path()), std::string::npos) << answer;
    }

    // Each page is shown around its include, and nothing of the outside
    // reaches the answer.
    void check_includes(const std::vector<std::string> &pages)
    {
        for (const std::string &page : pages) {
            SCOPED_TRACE(page);
            std::string answer = ask("1+" + page);
            EXPECT_EQ(web_test::cgi_status(answer), 200) << answer;
            EXPECT_NE(answer.find("<H1>INC</H1>"), std::string::npos) << answer;
            EXPECT_NE(answer.find("After."), std::string::npos) << answer;
            expect_nothing_leaked(answer);
        }
        EXPECT_TRUE(scratch_is_empty());
    }

    std::string passwd_line_;
    test_support::temp_dir outside_;
};

// Files the page copier reaches through the tree: links out of it (to a
// file, through a linked directory, to a compressed file) and a FIFO,
// named relatively or absolutely. None is read; the page is shown
// without it.
TEST_F(Hostile, IncludesThroughTheTreeStayInsideIt)
{
    check_includes({"inclink", "incdirlink", "incgzlink", "incfifo", "incfifoabs"});
}

// Include names that lead out of the tree by themselves, which only the
// converter reads: by an absolute name, by "../" steps, by a name built
// from a string; and to the directory that holds the tree, by the name
// whose "../" leads there and by its absolute name.
TEST_F(Hostile, IncludesByNamesThatLeadOutside)
{
    check_includes({"incabs", "incup", "incstr", "incbeside", "incbesideabs"});
}

// Scratch copies that killed fronts left behind are removed when a front
// starts: those no live front holds (locked), made a while ago, and never
// through a link.
TEST_F(Hostile, ScratchCopiesOfKilledFrontsAreRemoved)
{
    namespace fs = std::filesystem;
    auto old = [](const std::string &path) {
        struct timeval times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(lutimes(path.c_str(), times), 0) << path;
    };
    std::string stale = scratch_.path() + "/darvaze.Stale1";
    scratch_.write("darvaze.Stale1/tree/man1/x.1", "left behind");
    old(stale);
    std::string fresh = scratch_.path() + "/darvaze.Fresh1";
    scratch_.write("darvaze.Fresh1/tree/man1/x.1", "being made");
    std::string held = scratch_.path() + "/darvaze.Held01";
    scratch_.write("darvaze.Held01/tree/man1/x.1", "in use");
    old(held);
    int lock = open(held.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::string linked = scratch_.path() + "/darvaze.Link01";
    outside_.write("keep/x.1", "not the front's");
    ASSERT_EQ(symlink((outside_.path() + "/keep").c_str(), linked.c_str()), 0);
    old(linked);
    EXPECT_EQ(web_test::cgi_status(ask("1+greet")), 200);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh + "/tree/man1/x.1"));
    EXPECT_TRUE(fs::exists(held + "/tree/man1/x.1"));
    EXPECT_TRUE(fs::exists(outside_.path() + "/keep/x.1"));
    close(lock);
    fs::remove_all(fresh);
    fs::remove_all(held);
    fs::remove(linked);
}

// A page that is a link out of the tree is not read: the index leaves it
// out.
TEST_F(Hostile, PageThatLeadsOutsideIsNotRead)
{
    std::string answer = ask("1+evil");
    EXPECT_EQ(web_test::cgi_status(answer), 404) << answer;
    expect_nothing_leaked(answer);
}

// The processes whose parent is this test that have not ended: with the
// test as subreaper, whatever the front leaves running comes here.
// Those that have ended are collected first.
std::vector<pid_t> live_children()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> out;
    DIR *proc = opendir("/proc");
    while (dirent *e = proc ? readdir(proc) : nullptr) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])))
            continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        fields >> state >> parent;
        if (parent == getpid() && state != 'Z')
            out.push_back(std::atoi(e->d_name));
    }
    if (proc)
        closedir(proc);
    return out;
}

// A FIFO as a page: the lookup that would wait on it for ever is stopped
// at the time bound (503), or passes it by (404); either way the front
// answers, and leaves no process and no scratch copy behind.
TEST_F(Hostile, FifoPageIsAnsweredAndLeavesNothingBehind)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::string answer = ask("1+fifo");
    int status = web_test::cgi_status(answer);
    EXPECT_TRUE(status == 503 || status == 404) << answer;
    EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8\nContent-Length: "), std::string::npos) << answer;
    // Processes killed by the front may still be on their way out.
    std::vector<pid_t> left = live_children();
    for (int i = 0; i < 50 && !left.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = live_children();
    }
    EXPECT_TRUE(left.empty()) << left.size() << " processes left, the first " << left.front();
    for (pid_t pid : left)
        kill(pid, SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(scratch_is_empty());
}

// A file named with markup is named in the answer only as it was asked
// for, escaped; nothing tells where the server keeps its files.
TEST_F(Hostile, FileNameWithMarkupIsNotShown)
{
    const std::pair<std::string, std::string> cases[] = {
        {"inv", "The requested file inv is not a valid (unformatted) man page."},
        {"1+inv", "The requested file inv(1) is not a valid (unformatted) man page."},
    };
    for (const auto &[query, sentence] : cases) {
        SCOPED_TRACE(query);
        std::string answer = ask(query);
        EXPECT_EQ(web_test::cgi_status(answer), 200) << answer;
        EXPECT_NE(answer.find("<TITLE>Invalid Manpage</TITLE>"), std::string::npos) << answer;
        EXPECT_NE(answer.find(sentence), std::string::npos) << answer;
        EXPECT_EQ(answer.find("<svg"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("file:"), std::string::npos) << answer;
        EXPECT_EQ(answer.find(tree_.path()), std::string::npos) << answer;
        expect_nothing_leaked(answer);
    }
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Markup made of special characters, and links whose scheme would run
// script or carry a document, do not reach the answer.
TEST_F(Hostile, PageTextMakesNoScriptAndNoOtherSchemes)
{
    for (const char *query : {"1+script", "1+schemes"}) {
        SCOPED_TRACE(query);
        std::string answer = ask(query);
        ASSERT_EQ(web_test::cgi_status(answer), 200) << answer;
        EXPECT_EQ(lower(answer).find("<script"), std::string::npos) << answer;
        for (const std::string &href : web_test::hrefs(answer)) {
            std::string scheme = web_test::href_scheme(href);
            EXPECT_TRUE(scheme.empty() || scheme == "http" || scheme == "https" || scheme == "ftp" ||
                        scheme == "mailto" || scheme == "file")
                << href;
        }
    }
}

}  // namespace
