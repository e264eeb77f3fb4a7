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
    EXPECT_EQ(escape_text("\xe9t\xc3"), "\\xE9t\\xC3");
    // An overlong "<" and a surrogate are no characters: shown as bytes.
    EXPECT_EQ(escape_text("\xe0\x80\xbc"), "\\xE0\\x80\\xBC");
    EXPECT_EQ(escape_text("\xed\xa0\x80"), "\\xED\\xA0\\x80");
    EXPECT_EQ(escape_text(std::string("a\0b", 3)), "a\\x00b");
}

TEST(Pages, FormValuesEncodeEverythingButPlainCharacters)
{
    EXPECT_EQ(form_value("c++"), "c%2B%2B");
    EXPECT_EQ(form_value("Locale::Maketext"), "Locale::Maketext");
    EXPECT_EQ(form_value("a b&c"), "a%20b%26c");
}

TEST(Pages, ResponsesCarryTheirStatus)
{
    EXPECT_EQ(response(200, "x"), "Content-Type: text/html; charset=utf-8\n\nx");
    EXPECT_EQ(response(400, "x").rfind("Status: 400 Bad Request\n", 0), 0u);
    EXPECT_EQ(response(404, "x").rfind("Status: 404 Not Found\n", 0), 0u);
    EXPECT_EQ(response(500, "x").rfind("Status: 500 Internal Server Error\n", 0), 0u);
}

TEST(Pages, ErrorPageShowsTheRequestEscaped)
{
    std::string body = error_body(400, "refused", "<b>$(id)</b>");
    EXPECT_NE(body.find("<TITLE>400 Bad Request</TITLE>"), std::string::npos);
    EXPECT_NE(body.find("&lt;b&gt;$(id)&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(body.find("<b>"), std::string::npos);
}

TEST(Pages, ContentsAndSectionIndexLinkBackToTheFront)
{
    test_support::temp_dir tree, cache;
    tree.write("man/man1/ls.1", ".TH LS 1\n.SH NAME\nls \\- list directory contents\n");
    tree.write("man/man1/c++.1", ".TH C++ 1\n.SH NAME\nc++ \\- compile\n");
    tree.write("man/man3/printf.3", ".TH PRINTF 3\n.SH NAME\nprintf \\- print\n");
    std::string problem;
    std::string bytes = build_index_bytes({tree.path() + "/man"}, nullptr, 1, problem);
    std::shared_ptr<const manual_index> index = manual_index::from_bytes(bytes, problem, {}, bytes);
    ASSERT_TRUE(index) << problem;
    link_style links{"/cgi-bin/man/darvaze", "/manual.css"};
    std::string contents = contents_body(links, *index);
    EXPECT_NE(contents.find("<FORM METHOD=\"GET\" ACTION=\"/cgi-bin/man/darvaze\">"), std::string::npos);
    EXPECT_NE(contents.find("NAME=\"name\""), std::string::npos);
    EXPECT_NE(contents.find("<A HREF=\"/cgi-bin/man/darvaze?section=1\">Section 1</A></TD><TD>User Commands"),
              std::string::npos) << contents;
    EXPECT_NE(contents.find("<OPTION VALUE=\"3\">3</OPTION>"), std::string::npos);
    EXPECT_NE(contents.find("<LINK REL=\"stylesheet\" HREF=\"/manual.css\">"), std::string::npos);
    EXPECT_NE(contents.find("<META NAME=\"viewport\""), std::string::npos);
    std::string index1 = section_body(links, "1", "", section_pages(*index, "1"));
    EXPECT_NE(index1.find("<A HREF=\"/cgi-bin/man/darvaze?1+c%2B%2B\">c++(1)</A>"), std::string::npos) << index1;
    EXPECT_NE(index1.find("list directory contents"), std::string::npos);
    EXPECT_NE(index1.find("<A HREF=\"/cgi-bin/man/darvaze\">Return to Main Contents</A>"), std::string::npos);
}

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
        ASSERT_TRUE(s) << problem;
        EXPECT_EQ(s->host, c.host);
        EXPECT_EQ(s->program, c.program);
    }
}

TEST(Settings, MalformedDeploymentSettingsAreReported)
{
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
        std::string problem;
        EXPECT_FALSE(read_settings(env.lookup(), problem)) << values.begin()->second;
        EXPECT_FALSE(problem.empty());
    }
}

}  // namespace
