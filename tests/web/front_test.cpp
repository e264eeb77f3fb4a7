// The built front as a CGI program, without a web server: the answers to
// good, unknown and hostile requests over the test tree.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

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
        call.program = DARVAZE_BINARY;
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
            {"DARVAZE_PARVANE", PARVANE_BINARY},
            {"TMPDIR", scratch_.path()},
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

    bool scratch_is_empty() const
    {
        DIR *d = opendir(scratch_.path().c_str());
        int entries = 0;
        while (dirent *e = readdir(d))
            entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(d);
        return entries == 0;
    }

    test_support::temp_dir tree_, scratch_, work_;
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
        {"1+greet", "", {"<H1>GREET</H1>", "<H2>SEE ALSO</H2>",
                         "<A HREF=\"http://127.0.0.1:8000/cgi-bin/man/darvaze?1+farewell\">farewell</A>",
                         "<A HREF=\"http://127.0.0.1:8000/cgi-bin/man/darvaze?3+hello\">hello</A>",
                         "<A HREF=\"http://127.0.0.1:8000/cgi-bin/man/darvaze\">Return to Main Contents</A>"}},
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
        EXPECT_EQ(answer.rfind("Content-type: text/html\n\n", 0), 0u) << answer.substr(0, 200);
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
    for (const char *name : {"hello", "shared", "xtra"})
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
        {"escape", "", 404},      // its link leads out of the manual path
        {"1+broken", "", 500},    // cannot be decompressed
    };
    for (const status_case &c : cases) {
        SCOPED_TRACE(c.query + c.path_info);
        std::string answer = get(c.query, c.path_info);
        EXPECT_EQ(web_test::cgi_status(answer), c.status) << answer;
        EXPECT_EQ(answer.find("root:"), std::string::npos);
        EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8\n\n"), std::string::npos);
    }
    struct stat st;
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "a request ran a command";
    EXPECT_TRUE(scratch_is_empty());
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
    // A Host header that is no host name does not reach the links.
    std::string hostile = get("1+greet", "", {{"HTTP_HOST", "x\"><script>"}, {"SERVER_NAME", "srv"}});
    EXPECT_EQ(hostile.find("<script>"), std::string::npos);
    EXPECT_NE(hostile.find("http://srv"), std::string::npos);
}

TEST_F(Front, BrokenSettingsAnswer500)
{
    std::string answer = get("1+greet", "", {{"DARVAZE_MANPATH", "relative"}});
    EXPECT_EQ(web_test::cgi_status(answer), 500);
    EXPECT_NE(last_err_.find("DARVAZE_MANPATH"), std::string::npos);
    answer = get("1+greet", "", {{"DARVAZE_PARVANE", "/nonexistent/parvane"}});
    EXPECT_EQ(web_test::cgi_status(answer), 500);
}

}  // namespace
