// Link detection: every kind of trigger, the forms that link and the
// forms that stay text.
#include <gtest/gtest.h>

#include <string>

#include "cgibase.h"
#include "driver.h"
#include "links.h"
#include "markup_check.h"
#include "parvane_test.h"
#include "platform.h"

using namespace parvane_test;

namespace {

// What add_links writes for one line.
std::string linked(const std::string &line)
{
    // add_links takes a non-const pointer, so it gets a copy of its own and the case's text stays
    // intact for the failure message.
    std::string writable = line;
    std::string out;
    // The expected links hold the default host and path. Settings left by an earlier conversion in
    // this process would change the prefix that page() spells out.
    parvane::reset_cgibase();
    parvane::platform::redirect({&out, nullptr, nullptr});
    parvane::add_links(writable.data());
    // The redirect holds the address of the local string, so it has to end before the function
    // returns. Otherwise later output would go to a dead object.
    parvane::platform::redirect({});
    return out;
}

// The section comes first in the query and only the name is shown: page("3X11", "foo") ends in
// ?3X11+foo and shows foo. The "(3X11)" behind it stays outside the link, so the cases add it
// themselves.
std::string page(const std::string &section, const std::string &name)
{
    return "<A HREF=\"http://localhost/cgi-bin/man/parvane?" + section + "+" + name + "\">" + name + "</A>";
}

std::string anchor(const std::string &target, const std::string &shown)
{
    return "<A HREF=\"" + target + "\">" + shown + "</A>";
}

// The line is HTML as add_links meets it, with markup characters already escaped. An include
// therefore reads &lt;stdio.h&gt; here, not <stdio.h>.
struct link_case {
    const char *what;
    std::string line;
    std::string expected;
};

void check(const link_case *begin, const link_case *end)
{
    for (const link_case *c = begin; c != end; ++c)
        EXPECT_EQ(linked(c->line), c->expected) << c->what << ": " << c->line;
}

}  // namespace

// These lines hold triggers without what a link needs around them. "(1) first" has no name before
// the parenthesis, and as it opens the line there is nothing to step back over. The empty line and
// the lines without a newline must end at the string's terminator.
TEST(Links, LinesWithoutLinksPassUnchanged)
{
    const link_case cases[] = {
        {"no trigger", "plain text, nothing here\n", "plain text, nothing here\n"},
        {"empty line", "", ""},
        {"just a newline", "\n", "\n"},
        {"markup only", "<B>bold</B> &amp; &lt;x&gt;\n", "<B>bold</B> &amp; &lt;x&gt;\n"},
        {"parenthesis at the start", "(1) first\n", "(1) first\n"},
        {"lone triggers", "@ ( :// www. ftp. .h&gt;", "@ ( :// www. ftp. .h&gt;"},
    };
    check(std::begin(cases), std::end(cases));
}

// Accepted sections are a digit from 1, a digit with one letter, a digit and X with more behind
// it, or the letters n and l alone. So 3S and 3X11 link, while 0, 11, 3pm and x stay text.
TEST(Links, ManualPageReferences)
{
    // Font tags between the name and the parenthesis are stepped over and the link goes inside
    // them, so that the tags still nest. In "B>(1)" the tag has no opening on the line, and the
    // search for one has to stop at the line's start. In "&gt;(1)" the semicolon is no name
    // character, so the entity's letters are not taken for a page.
    const link_case cases[] = {
        {"two references and font tags", "see <B>ls</B>(1) and cat(1)\n",
         "see <B>" + page("1", "ls") + "</B>(1) and " + page("1", "cat") + "(1)\n"},
        {"digit and letter", "printf(3S)", page("3S", "printf") + "(3S)"},
        {"digit and X with more", "foo(3X11)", page("3X11", "foo") + "(3X11)"},
        {"letter n", "x.y(n)", page("n", "x.y") + "(n)"},
        {"letter l", "lib(l)", page("l", "lib") + "(l)"},
        {"digit and letter m", "mount(8m).", page("8m", "mount") + "(8m)."},
        {"plus is not a name character", "a+b(1)", "a+" + page("1", "b") + "(1)"},
        {"underscore and dash", "my_tool-x(1)", page("1", "my_tool-x") + "(1)"},
        {"two tags before", "<I>a</I><B>b</B>(1)", "<I>a</I><B>" + page("1", "b") + "</B>(1)"},
        {"nested tags", "<B><I>ls</I></B>(1)", "<B><I>" + page("1", "ls") + "</I></B>(1)"},
        {"section zero", "foo(0)", "foo(0)"},
        {"section letter x", "foo(x)", "foo(x)"},
        {"section too long", "foo(12345678)", "foo(12345678)"},
        {"blank before", "f (1)", "f (1)"},
        {"empty section", "foo()", "foo()"},
        {"unclosed", "foo(1", "foo(1"},
        {"digit and two letters", "perl(3pm)", "perl(3pm)"},
        {"two digits", "foo(11)", "foo(11)"},
        {"tag with nothing in it", "<B></B>(1)", "<B></B>(1)"},
        {"tag opened before the line", "B>(1)", "B>(1)"},
        {"entity before", "&gt;(1)", "&gt;(1)"},
        {"second parenthesis links", "f (1) g(2)", "f (1) " + page("2", "g") + "(2)"},
    };
    check(std::begin(cases), std::end(cases));
}

// The scheme is the whole run of lower-case letters before "://". In dqhttp the run is not a known
// scheme and nothing links; in Xhttp the capital ends the run, so http links and X stays in front.
TEST(Links, Urls)
{
    const link_case cases[] = {
        {"http", "see http://x now", "see " + anchor("http://x", "http://x") + " now"},
        {"https", "https://example.org/a?b=c\n",
         anchor("https://example.org/a?b=c", "https://example.org/a?b=c") + "\n"},
        {"three letters", "ftp://f", anchor("ftp://f", "ftp://f")},
        {"six letters, no scheme of the web", "abcdef://x", "abcdef://x"},
        {"data", "data://text/html,x", "data://text/html,x"},
        {"git and ssh", "git://h/r ssh://h/r", "git://h/r ssh://h/r"},
        {"file", "file://etc/passwd", "file://etc/passwd"},
        {"a scheme glued to a word", "dqhttp://x", "dqhttp://x"},
        {"capitals", "ABCD://x", "ABCD://x"},
        {"capital before a lower-case scheme", "Xhttp://y", "X" + anchor("http://y", "http://y")},
        {"two letters", "ab://x", "ab://x"},
        {"seven letters", "abcdefg://x", "abcdefg://x"},
        {"nothing behind", "http:// x", "http:// x"},
        {"at the end", "http://", "http://"},
        {"ends at an entity", "http://a.b/&lt;", anchor("http://a.b/", "http://a.b/") + "&lt;"},
        {"ends at a tag", "<B>http://a</B>", "<B>" + anchor("http://a", "http://a") + "</B>"},
        {"ends at a quote", "http://a\"b", anchor("http://a", "http://a") + "\"b"},
        {"host with www inside, linked once", "http://www.x.org/ y",
         anchor("http://www.x.org/", "http://www.x.org/") + " y"},
        {"reference inside a URL", "http://x/ls(1)", anchor("http://x/ls(1)", "http://x/ls(1)")},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Links, HostNames)
{
    const link_case cases[] = {
        {"www and one character", "www.x", anchor("http://www.x", "www.x")},
        {"final period left out", "at www.gnu.org.", "at " + anchor("http://www.gnu.org", "www.gnu.org") + "."},
        {"www and a blank", "www. x", "www. x"},
        {"www at the end", "www.", "www."},
        {"ftp host", "ftp.gnu.org/pub", anchor("ftp://ftp.gnu.org", "ftp.gnu.org") + "/pub"},
        {"ftp and a blank", "ftp. x", "ftp. x"},
        {"letters before www", "awww.b", "a" + anchor("http://www.b", "www.b")},
        {"www twice", "www.www.x", anchor("http://www.www.x", "www.www.x")},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Links, MailAddresses)
{
    const link_case cases[] = {
        {"two and five", "ab@cdefg", anchor("mailto:ab@cdefg", "ab@cdefg")},
        {"domain of four", "ab@cdef", anchor("mailto:ab@cdef", "ab@cdef")},
        {"usual address", "mail bug-x@gnu.org.\n", "mail " + anchor("mailto:bug-x@gnu.org", "bug-x@gnu.org") + ".\n"},
        {"local part characters", "<a.b%c+d_e@f.org>",
         "<" + anchor("mailto:a.b%c+d_e@f.org", "a.b%c+d_e@f.org") + ">"},
        {"one-character local part", "a@example.org", "a@example.org"},
        {"three-character domain", "ab@cde", "ab@cde"},
        {"bare at sign", "x @ y", "x @ y"},
        {"second at sign links", "a@b cd@efgh", "a@b " + anchor("mailto:cd@efgh", "cd@efgh")},
        {"in an entity", "&lt;ab@cdef.org&gt;", "&lt;" + anchor("mailto:ab@cdef.org", "ab@cdef.org") + "&gt;"},
    };
    check(std::begin(cases), std::end(cases));
}

// The trigger is ".h&gt;", and the name reaches back to the nearest semicolon, normally the end of
// &lt;. What that semicolon closes is not checked, as "x;y.h&gt;" shows; without one there is no
// link.
TEST(Links, IncludeFiles)
{
    const link_case cases[] = {
        {"usual include", "&lt;sys/types.h&gt;",
         "&lt;" + anchor("file:/usr/include/sys/types.h", "sys/types.h") + "&gt;"},
        {"inside text", "#include &lt;stdio.h&gt;\n",
         "#include &lt;" + anchor("file:/usr/include/stdio.h", "stdio.h") + "&gt;\n"},
        {"nearest semicolon", "x;y.h&gt;", "x;" + anchor("file:/usr/include/y.h", "y.h") + "&gt;"},
        {"no semicolon", "stdio.h&gt;", "stdio.h&gt;"},
        {"two includes", "&lt;a.h&gt; &lt;b.h&gt;",
         "&lt;" + anchor("file:/usr/include/a.h", "a.h") + "&gt; &lt;" + anchor("file:/usr/include/b.h", "b.h") +
             "&gt;"},
        {"not after .h", "&lt;a.c&gt;", "&lt;a.c&gt;"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Links, TriggersMixInOneLine)
{
    EXPECT_EQ(linked("ls(1), http://x.org, me@host.org, www.a.b, &lt;a.h&gt; and ftp.c.d\n"),
              page("1", "ls") + "(1), " + anchor("http://x.org,", "http://x.org,") + " " +
                  anchor("mailto:me@host.org", "me@host.org") + ", " + anchor("http://www.a.b", "www.a.b") +
                  ", &lt;" + anchor("file:/usr/include/a.h", "a.h") + "&gt; and " + anchor("ftp://ftp.c.d", "ftp.c.d") +
                  "\n");
}

// Together the two options replace scheme and host by lynxcgi: and a directory, and put a slash
// instead of the question mark before the section.
TEST(Links, LinkSettingsShapeReferences)
{
    std::string out = run_parvane(".TH A 1\nsee ls(1)\n", {"-l", "-p"}).out;
    EXPECT_NE(out.find("see <A HREF=\"lynxcgi:/home/httpd/cgi-bin/man/parvane/1+ls\">ls</A>(1)\n"),
              std::string::npos)
        << out;
}

// An empty host gives links without scheme and host, which lead to the
// server the page was had from, whatever name it was reached by.
TEST(Links, EmptyHostGivesLinksWithoutHost)
{
    std::string out = run_parvane(".TH A 1\nsee ls(1)\n", {"-H", "", "-M", "/cgi-bin/man/darvaze"}).out;
    EXPECT_NE(out.find("see <A HREF=\"/cgi-bin/man/darvaze?1+ls\">ls</A>(1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("<A HREF=\"/cgi-bin/man/darvaze\">Return to Main Contents</A>"), std::string::npos) << out;
    EXPECT_NE(out.find("<A HREF=\"/cgi-bin/man/darvaze\">parvane</A>"), std::string::npos) << out;
    // The page itself names no URL, so a single "http:" would mean that some link kept its scheme.
    EXPECT_EQ(out.find("http:"), std::string::npos) << out;
    // The markup check takes such a link as the converter's own, but not
    // one that names another server by "//".
    EXPECT_EQ(markup_check::first_fault(out), "");
    std::string other = out;
    // Replacing the path's first slash makes the target start with "//", which browsers read as a
    // host name under the page's own scheme. The reference has to be present in the output, since
    // replace throws when given npos.
    other.replace(other.find("/cgi-bin/man/darvaze?1+ls"), 1, "//evil.example");
    EXPECT_NE(markup_check::first_fault(other), "");
}
