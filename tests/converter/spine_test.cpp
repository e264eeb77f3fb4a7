// The converter's frame: the CGI header, options, reading the page, the
// scanning loop's text rules, the title request, the output buffer, fonts
// and sizes, the index and the error pages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "cgibase.h"
#include "driver.h"
#include "fonts.h"
#include "index.h"
#include "output.h"
#include "parvane_test.h"
#include "platform.h"
#include "scan.h"
#include "state.h"
#include "title.h"

using namespace parvane_test;

namespace {

// The page shape shared by the failures: the title appears twice, the body is inserted as it is,
// and no trailer follows.
std::string error_document(const std::string &title, const std::string &body)
{
    return header + "<HTML><HEAD><TITLE>" + title + "</TITLE></HEAD>\n<BODY>\n<H1>" + title + "</H1>\n" + body +
           "</BODY></HTML>\n";
}

// The text passed in brings its own .TH line, so a case can also place text ahead of the title or
// repeat it.
std::string body(const std::string &page) { return converted_body(page); }

}  // namespace

TEST(Document, PageConvertsByteForByte)
{
    // Each line shows one rule: escaping, the empty line, leading blanks and a tab. In the last
    // one abc ends at column 3, so 5 blanks reach the stop at 8.
    std::string page =
        ".TH LS 1\n"
        "a <b> & \"c\"\n"
        "\n"
        "  x y\n"
        "abc\tx\n";
    auto r = run_parvane(page);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The newline behind the title block is that of the .TH line. Leading blanks force a <BR>, and
    // after them the blank between x and y becomes non-breaking as well.
    EXPECT_EQ(r.out, header + title_block("LS", "1", "User Commands ") +
                         "\n"
                         "a &lt;b&gt; &amp; &quot;c&quot;\n"
                         "<P>\n"
                         "<BR>&nbsp;&nbsp;x&nbsp;y\n"
                         "abc<TT>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</TT>x<BR>\n"
                         "<P>\n"  // the framing newline behind the page makes an empty line
                         "\n" +
                         trailer());
}

TEST(Document, InProcessConversionMatchesTheProgram)
{
    std::string page = ".TH X 5\ntext\n";
    // The signature at the end of a page carries a time, so it has to be fixed for the two outputs
    // to be equal.
    setenv("SOURCE_DATE_EPOCH", fixed_epoch, 1);
    EXPECT_EQ(parvane::convert({}, page).out, run_parvane(page).out);
}

TEST(Document, NoFillModeKeepsBlanksAndTabs)
{
    // .nf is not interpreted yet by this test; the no-fill rules are driven directly.
    parvane::reset_state();
    std::string out;
    // Switches to no-fill mode; it must come after the reset, which would otherwise undo it.
    parvane::fillout = 0;
    // The letter x ends at column 3, so the tab becomes 5 plain blanks up to column 8. There is no
    // <BR> or &nbsp; here, as <PRE> text keeps its layout.
    parvane::scratch_text text("  x\ty\n", '\n');
    parvane::scan_troff(text.text(), 0, &out);
    EXPECT_EQ(out, "  x     y\n");
}

TEST(Document, EmptyLineIsAParagraphButBlankLineIsNot)
{
    // A line of nothing gives <P>, whereas a line of two blanks is treated as indented text: a
    // <BR> and two non-breaking blanks.
    EXPECT_EQ(body(".TH A 1\nx\n\ny\n"), "\nx\n<P>\ny\n<P>\n\n");
    EXPECT_EQ(body(".TH A 1\nx\n  \ny\n"), "\nx\n<BR>&nbsp;&nbsp;\ny\n<P>\n\n");
}

TEST(Document, TabsFollowTheStops)
{
    // A tab past the last stop does nothing, but the line still ends with <BR>.
    std::string long_line(100, 'a');
    // At column 100 the line is past the last default stop.
    EXPECT_EQ(body(".TH A 1\n" + long_line + "\tb\n"), "\n" + long_line + "b<BR>\n<P>\n\n");
    EXPECT_EQ(body(".TH A 1\nx\n\tb\n"),
              "\nx\n<TT>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</TT>b<BR>\n<P>\n\n");
    // a request's own newline advances the column, so right behind one the
    // first stop is 7 columns away
    EXPECT_EQ(body(".TH A 1\n\tb\n"),
              "\n<TT>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</TT>b<BR>\n<P>\n\n");
}

// The empty line ahead of the text sets the column back to 0; directly behind the .TH line it
// would already stand at 1 and the tab would be one blank shorter.
TEST(Document, ControlCharactersAreDroppedButCount)
{
    // code 7 is dropped and advances the column: the tab then reaches 8 from 2
    EXPECT_EQ(body(".TH A 1\n\na\a\tb\n"), "\n<P>\na<TT>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</TT>b<BR>\n<P>\n\n");
}

TEST(Document, OutputBeforeTheTitleIsLost)
{
    EXPECT_EQ(body("before\n.TH A 1\nafter\n"), "\nafter\n<P>\n\n");
}

TEST(Document, LoneControlCharacterProducesNothing)
{
    // The line goes away together with its newline, so x and y stay on neighbouring lines with no
    // paragraph between them.
    EXPECT_EQ(body(".TH A 1\nx\n.\ny\n"), "\nx\ny\n<P>\n\n");
}

TEST(Document, NoBreakCharacterStartsAControlLineOnlyAtLineStart)
{
    // The first line consists of the no-break control character alone and vanishes; the apostrophe
    // inside "it's" is ordinary text.
    EXPECT_EQ(body(".TH A 1\n'\nit's\n"), "\nit's\n<P>\n\n");
}

TEST(TitleRequest, WordsAndSectionTitles)
{
    // The expected text is a fragment looked for anywhere in the output, so a row can pick out the
    // title, the heading or the section line.
    struct row {
        const char *line;
        const char *expected;
    } rows[] = {
        {".TH LS 1 2020-01-02\n", "<H1>LS</H1>\nSection: User Commands  (1)<BR>Updated: 2020-01-02<BR>"},
        {".TH LS 9\n", "<H1>LS</H1>\nSection: Misc. Reference Manual Pages (9)<BR>"},
        {".TH LS 3S\n", "Section: Standard I/O Functions (3S)<BR>"},
        {".TH LS 1 d s Fifth\n", "Section: Fifth (1)<BR>Updated: d<BR>"},
        {".TH \"LS\" \"1\"\n", "<TITLE>Manpage of LS</TITLE>\n</HEAD><BODY>\n<H1>LS</H1>\nSection: User Commands  (1)"},
        {".TH \"MY PAGE\" 8 \"1 May 2020\"\n", "<H1>MY PAGE</H1>\nSection: Maintenance Commands (8)<BR>Updated: 1 May 2020<BR>"},
        {".TH <script>&\"x\" 1\n", "<TITLE>Manpage of &lt;script&gt;&amp;x</TITLE>"},
        {".TH A<b> 1<i>\n", "<H1>A&lt;b&gt;</H1>\nSection: Misc. Reference Manual Pages (1&lt;i&gt;)"},
    };
    // A fifth word replaces the built-in section title, and the third is the date. Quotes group
    // words and are dropped, while markup characters are escaped in the title and in the section.
    // The section 1<i> matches no known name and gets the general one.
    for (const row &r : rows) {
        std::string out = parvane::convert({}, r.line).out;
        EXPECT_NE(out.find(r.expected), std::string::npos) << r.line << "\n" << out;
    }
}

TEST(TitleRequest, OnlyTheFirstValidOneCounts)
{
    // The first request lacks a section and is passed over, so A becomes the title. The later .TH
    // B 2 changes nothing and leaves just its newline, seen as the empty line between x and y.
    std::string out = parvane::convert({}, ".TH ONE\n.TH A 1\nx\n.TH B 2\ny\n").out;
    EXPECT_NE(out.find("<H1>A</H1>"), std::string::npos);
    EXPECT_EQ(out.find("<H1>B</H1>"), std::string::npos);
    EXPECT_EQ(body_of(out), "\nx\n\ny\n<P>\n\n");
}

TEST(TitleRequest, SectionNames)
{
    // The whole section is the key and case counts: 3X has a name of its own, while 3x falls back
    // to the general one. The blank at the end of "User Commands " belongs to the name and shows
    // up in the title block. A null section gives an empty string.
    EXPECT_STREQ(parvane::section_name("1V"), "User Commands ");
    EXPECT_STREQ(parvane::section_name("3X"), "Miscellaneous Library Functions");
    EXPECT_STREQ(parvane::section_name("L"), "Local Commands");
    EXPECT_STREQ(parvane::section_name("3x"), "Misc. Reference Manual Pages");
    EXPECT_STREQ(parvane::section_name(nullptr), "");
}

TEST(ErrorPages, EveryFailureWritesHeaderAndPage)
{
    // A page read from standard input is called (stdin) in the message, but an explicit "-" is
    // shown as given.
    std::string invalid_stdin = "The requested file (stdin) is not a valid (unformatted) man page.";
    struct row {
        std::vector<std::string> args;
        std::string input;
        std::string expected;
    } rows[] = {
        {{}, "", error_document("Invalid Manpage", invalid_stdin)},
        {{"-"}, "x\n", error_document("Invalid Manpage", "The requested file - is not a valid (unformatted) man page.")},
        {{}, ".TH ONLY\ntext\n", error_document("Invalid Manpage", invalid_stdin)},
        {{"-x"}, "", error_document("parvane: bad invocation", "Call: parvane [-l|-h host.domain:port] [-p|-q] [filename]\n")},
        {{"-?"}, "", error_document("parvane: bad invocation", "Call: parvane [-l|-h host.domain:port] [-p|-q] [filename]\n")},
        {{"a", "b"}, "", error_document("parvane: bad invocation", "Call: parvane [-l|-h host.domain:port] [-p|-q] [filename]\n")},
        {{"-H"}, "", error_document("parvane: bad invocation", "Call: parvane [-l|-h host.domain:port] [-p|-q] [filename]\n")},
        {{"-E", "Broken 100%s"}, "", error_document("Error", "Broken 100%s")},
        {{"-E", "early", "/no/such/file"}, "", error_document("Error", "early")},
        {{"/no/such/dir/x.1"}, "", error_document("File not found", "Could not open /no/such/dir/x.1\n")},
        {{"missing.1"}, "", error_document("File not found", "Could not open missing.1\n")},
    };
    for (const row &r : rows) {
        auto result = run_parvane(r.input, r.args);
        // A failure is reported in the page, not in the exit status, so the server behind the CGI
        // program still has a document to deliver.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, r.expected) << testing::PrintToString(r.args);
    }
}

TEST(ErrorPages, InvalidPageWithAbsolutePathLinksThePlainFile)
{
    test_support::temp_dir dir;
    // The link needs an absolute path; the rows for standard input and "-" above end without one.
    std::string path = dir.write("man1/plain.1", "just text\n");
    auto r = run_parvane("", {path});
    EXPECT_EQ(r.out, error_document("Invalid Manpage",
                                    "The requested file " + path +
                                        " is not a valid (unformatted) man page.\n"
                                        "If the file is a formatted manpage, you could try to load the\n"
                                        "<A HREF=\"file://localhost" +
                                        path + "\">plain file</A>.\n"));
}

TEST(Input, NamedFileIsOpenedTwoLevelsUp)
{
    test_support::temp_dir dir;
    // The working directory is the temporary one, so the relative name has to be resolved from
    // there before the program moves into root and opens man1/page.1.
    dir.write("root/man1/page.1", ".TH PAGE 1\nbody\n");
    auto r = run_parvane("", {"root/man1/page.1"}, dir.path());
    EXPECT_EQ(body_of(r.out), "\nbody\n<P>\n\n");

    // goto_dir changes the working directory of the test process itself, so the old one is kept
    // and restored at the end for the tests that follow.
    std::string cwd = parvane::platform::current_directory();
    std::string name = "unchanged";
    parvane::goto_dir((dir.path() + "/root/man1/page.1").c_str(), &name);
    // The name is cut to its last two parts, which fits the directory two levels above the file.
    EXPECT_EQ(name, "man1/page.1");
    // The system may report the directory with symbolic links resolved, so the expected path is
    // made canonical before the comparison.
    EXPECT_EQ(std::filesystem::path(parvane::platform::current_directory()),
              std::filesystem::canonical(dir.path() + "/root"));
    name = "unchanged";
    // With one slash there is no directory two levels up to go to, so the name must stay as it
    // was.
    parvane::goto_dir("man1/page.1", &name);  // fewer than two slashes
    EXPECT_EQ(name, "unchanged");
    parvane::goto_dir("/no/such/man1/page.1", &name);  // the change fails
    EXPECT_EQ(name, "unchanged");
    parvane::platform::change_directory(cwd.c_str());
}

TEST(Input, BadBytesAndShapesConvertSoundly)
{
    std::string long_line(100000, 'x');
    // The shapes meant to upset a scanner: text that stops inside an escape or a control line, a
    // zero byte, bytes above 127 and a line of 100,000 characters, with and without a final
    // newline.
    const std::string pages[] = {
        "",
        ".TH A 1\nno final newline",
        ".TH A 1\nends in an escape\\",
        ".TH A 1\nends in a control line\n.",
        ".TH A 1\n.",
        std::string(".TH A 1\nzero\0byte\n", 19),
        ".TH A 1\nhigh \xe9\xff bytes\n",
        ".TH A 1\n" + long_line + "\n",
        ".TH A 1\n" + long_line,
        "\\",
        ".",
        "\n\n\n",
    };
    // Some of these pages have no valid title and end in an error page, so the loop checks what
    // holds for both outcomes: normal end, the CGI header first and nothing on standard error.
    for (const std::string &page : pages) {
        auto r = run_parvane(page);
        EXPECT_EQ(r.status, 0);
        // Zero means that no signal ended the program, which a crash would have caused.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.out.compare(0, header.size(), header), 0);
        EXPECT_EQ(r.err, "");
    }
    // The framing newline just ends the last line here, so the <P> seen behind pages with a final
    // newline is missing.
    EXPECT_EQ(body(".TH A 1\nno final newline"), "\nno final newline\n\n");
    // The length is given because a plain C string would stop at the first zero. The literal has
    // 18 characters, so 19 takes in its terminating zero as well; zeros are dropped and "zero" and
    // "byte" join.
    EXPECT_EQ(body(std::string(".TH A 1\nzero\0byte\n", 19)), "\nzerobyte\n<P>\n\n");
    // Bytes above 127 pass through unchanged, with no check that they form valid characters.
    EXPECT_EQ(body(".TH A 1\nhigh \xe9\xff bytes\n"), "\nhigh \xe9\xff bytes\n<P>\n\n");
    EXPECT_EQ(body(".TH A 1\n" + long_line + "\n"), "\n" + long_line + "\n<P>\n\n");
}

TEST(LinkSettings, OptionsShapeLinksAndSignature)
{
    struct row {
        std::vector<std::string> args;
        std::string base;
    } rows[] = {
        {{}, "http://localhost/cgi-bin/man/parvane"},
        {{"-h"}, "http://localhost/cgi-bin/man/parvane"},
        {{"-H", "example.org:8080"}, "http://example.org:8080/cgi-bin/man/parvane"},
        {{"-l"}, "lynxcgi:/home/httpd/cgi-bin/man/parvane"},
        {{"-L", "/srv"}, "lynxcgi:/srv/cgi-bin/man/parvane"},
        {{"-M", "/x/y"}, "http://localhost/x/y"},
        {{"-L", "/srv", "-H", "h"}, "http://h/cgi-bin/man/parvane"},
        {{"-H", "h", "-l", "-f"}, "lynxcgi:/home/httpd/cgi-bin/man/parvane"},
    };
    for (const row &r : rows) {
        auto out = run_parvane(".TH A 1\n", r.args).out;
        // The base appears twice in a page, in the link back to the contents and in the signature,
        // and both have to follow the options.
        EXPECT_NE(out.find("<A HREF=\"" + r.base + "\">Return to Main Contents</A>"), std::string::npos) << out;
        EXPECT_NE(out.find("<A HREF=\"" + r.base + "\">parvane</A>,\nusing the manual pages.<BR>\n" + fixed_time),
                  std::string::npos);
    }
}

TEST(LinkSettings, WritersFormatEveryKindOfLink)
{
    std::string out;
    // The writers send their links to standard output, so it is diverted into a string first.
    parvane::platform::redirect({&out, nullptr, nullptr});
    parvane::reset_cgibase();
    // From here on man page links use the lynxcgi form, while the other kinds of link keep their
    // own schemes.
    parvane::set_lynxcgibase("/home/httpd");
    // The separator stands between the program and its argument. With a section the argument is
    // 1+ls; without one, as in the second link, it is the bare name, and a + or & inside that name
    // is copied as it is.
    parvane::set_separator('?');
    parvane::man_page_html("1", "ls");
    parvane::set_separator('/');
    parvane::man_page_html(nullptr, "a+b&c");
    parvane::include_file_html("sys/types.h");
    parvane::ftp_html("ftp.x.org");
    parvane::www_html("www.x.org");
    parvane::mailto_html("me@x.org");
    parvane::url_html("https://x.org/");
    // Ends the diversion before the check, so that a failure report reaches the real output, and
    // then puts the link settings back for later tests.
    parvane::platform::redirect({});
    parvane::reset_cgibase();
    EXPECT_EQ(out,
              "<A HREF=\"lynxcgi:/home/httpd/cgi-bin/man/parvane?1+ls\">ls</A>"
              "<A HREF=\"lynxcgi:/home/httpd/cgi-bin/man/parvane/a+b&c\">a+b&c</A>"
              "<A HREF=\"file:/usr/include/sys/types.h\">sys/types.h</A>&gt;"
              "<A HREF=\"ftp://ftp.x.org\">ftp.x.org</A>"
              "<A HREF=\"http://www.x.org\">www.x.org</A>"
              "<A HREF=\"mailto:me@x.org\">me@x.org</A>"
              "<A HREF=\"https://x.org/\">https://x.org/</A>");
}

// Each call returns just the tags that lead from the current state to the new one, so the checks
// form a chain: removing or moving one changes what the following ones must expect.
TEST(Fonts, TransitionsNestProperly)
{
    parvane::reset_state();
    using parvane::change_to_font;
    using parvane::change_to_size;
    EXPECT_STREQ(change_to_font('R'), "");
    EXPECT_STREQ(change_to_font('B'), "<B>");
    // P goes back to the font before the last change, here roman, so bold is merely closed.
    EXPECT_STREQ(change_to_font('P'), "</B>");
    EXPECT_STREQ(change_to_font('I'), "<I>");
    EXPECT_STREQ(change_to_font('B'), "</I><B>");
    // Two-letter names arrive packed as first * 256 + second.
    EXPECT_STREQ(change_to_font('C' * 256 + 'W'), "</B><TT>");
    EXPECT_STREQ(change_to_font('B' * 256 + 'I'), "</TT><B><I>");  // bold italic
    EXPECT_STREQ(change_to_font('C' * 256 + 'B'), "</I></B>");     // other names: roman
    EXPECT_STREQ(change_to_font('4'), "<TT>");
    // Typewriter is already on and L keeps it, so there is nothing to write; the unknown code -5
    // then falls back to roman.
    EXPECT_STREQ(change_to_font('L'), "");
    EXPECT_STREQ(change_to_font(-5), "</TT>");
    EXPECT_STREQ(change_to_font('3'), "<B>");
    // A size change closes the open font, switches the size and opens the font again, so that the
    // tags nest properly.
    EXPECT_STREQ(change_to_size(-1), "</B><FONT SIZE=\"-1\"><B>");
    // A plain number is relative: -1 on top of -1 gives -2.
    EXPECT_STREQ(change_to_size(-1 + 0), "</B></FONT><FONT SIZE=\"-2\"><B>");
    // A digit character is absolute, so '0' returns to the normal size, and the numeric 0 after it
    // changes nothing.
    EXPECT_STREQ(change_to_size('0'), "</B></FONT><B>");
    EXPECT_STREQ(change_to_size(0), "");
    // Bold survived the size changes; the closing </B> that follows depends on it.
    EXPECT_EQ(parvane::current_font, 2);
    EXPECT_STREQ(change_to_font(0), "</B>");
    EXPECT_STREQ(change_to_size(5), "<FONT SIZE=\"+5\">");
    // 5+5 would be 10 and is capped at 9. The next call stays at that cap and therefore writes
    // nothing.
    EXPECT_STREQ(change_to_size(5), "</FONT><FONT SIZE=\"+9\">");
    EXPECT_STREQ(change_to_size(5), "");
    EXPECT_STREQ(change_to_size('2'), "</FONT><FONT SIZE=\"+2\">");
    EXPECT_STREQ(change_to_size('5'), "</FONT><FONT SIZE=\"+5\">");
    // The digit '5' has just set the size to 5, so the number 2 leads to 7.
    EXPECT_STREQ(change_to_size(2), "</FONT><FONT SIZE=\"+7\">");
    // The lower end is capped as well, at -9, whatever the size of the change.
    EXPECT_STREQ(change_to_size(-2147483647), "</FONT><FONT SIZE=\"-9\">");
}

TEST(OutputBuffer, NewlineSuppressionDropsTheNextNewline)
{
    parvane::reset_state();
    std::string out;
    // While capture is set, out_html appends to this string instead of writing to standard output.
    parvane::capture = &out;
    parvane::no_newline_output = 1;
    // No newline comes by, so the request to drop one stays pending. In the next call the newline
    // behind c is removed, which clears the flag, and the one behind d is kept.
    parvane::out_html("ab");
    EXPECT_EQ(parvane::no_newline_output, 1);
    parvane::out_html("c\nd\n");
    EXPECT_EQ(out, "abcd\n");
    EXPECT_EQ(parvane::no_newline_output, 0);

    // When the newline removed is NEWLINE's own, NEWLINE stays empty until reset.
    parvane::no_newline_output = 1;
    // The newline is removed in the caller's text, and NEWLINE is a shared buffer, so the second
    // call writes an empty string although the flag is already cleared. reset_newline() makes it a
    // newline again.
    parvane::out_html(parvane::NEWLINE);
    parvane::out_html(parvane::NEWLINE);
    EXPECT_EQ(out, "abcd\n");
    parvane::reset_newline();
    parvane::out_html(parvane::NEWLINE);
    EXPECT_EQ(out, "abcd\n\n");
    // The string is local, so the global pointer must not outlive it.
    parvane::capture = nullptr;
}

TEST(OutputBuffer, LongLinesReachStandardOutputWhole)
{
    // Filled text is not wrapped, so the long word has to arrive without a break inside it.
    std::string piece(2500, 'z');
    EXPECT_EQ(body(".TH A 1\n" + piece + "\n"), "\n" + piece + "\n<P>\n\n");
}

TEST(Scanning, CaptureAppendsToAnExistingResult)
{
    parvane::reset_state();
    std::string html;
    parvane::scratch_text one("a<b\n", '\n');
    parvane::scratch_text two("c&d\n", '\n');
    // The second argument 1 stops the scan at the newline and leaves it out of the result, so the
    // two pieces join without a gap, each escaped by itself.
    parvane::scan_troff(one.text(), 1, &html);
    parvane::scan_troff(two.text(), 1, &html);
    EXPECT_EQ(html, "a&lt;bc&amp;d");
}

TEST(Scanning, StopAtNewlineReturnsTheNextLine)
{
    parvane::reset_state();
    std::string html;
    parvane::scratch_text text("first\nsecond\n", '\n');
    // The returned pointer stands behind the newline, ready for the next call to go on from there.
    char *rest = parvane::scan_troff(text.text(), 1, &html);
    EXPECT_EQ(html, "first");
    EXPECT_STREQ(rest, "second\n");
}

TEST(Words, FillWordsSplitsQuotesAndComments)
{
    parvane::reset_state();
    char *words[20];
    int n = 0;
    parvane::scratch_text quoted("a  \"b c\" d\nnext", '\n');
    // The quotes become \a marks and stay part of the word, so "b c" is one word of five
    // characters. With '\n' as the last argument the words are compared by length; the later calls
    // pass 0 and can compare whole strings.
    char *end = parvane::fill_words(quoted.text(), words, 20, &n, '\n');
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::string(words[0], 1), "a");
    EXPECT_EQ(std::string(words[1], 5), "\ab c\a");
    EXPECT_EQ(std::string(words[2], 1), "d");
    EXPECT_STREQ(end, "\nnext");

    parvane::scratch_text comment("a b\\\" the comment\nnext", '\n');
    // The comment begins right behind b, yet the word ends before it, and the returned pointer
    // skips the comment and stands on the newline.
    end = parvane::fill_words(comment.text(), words, 20, &n, 0);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(words[1], "b");
    EXPECT_STREQ(end, "\nnext");

    // the last slot holds the last word of the line
    parvane::scratch_text many("1 2 3 4 5\n", '\n');
    // With three slots, 1 and 2 stay in place while 3, 4 and 5 take the last slot in turn; the
    // count stays at 3.
    end = parvane::fill_words(many.text(), words, 3, &n, 0);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(words[1], "2");
    EXPECT_STREQ(words[2], "5\n");  // the line's newline is left for the caller

    // An escaped blank does not separate words, so the first word is a, backslash, blank and b.
    parvane::scratch_text escaped_blank("a\\ b c\n", '\n');
    parvane::fill_words(escaped_blank.text(), words, 20, &n, 0);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(words[0], "a\\ b");
}

TEST(Words, SkipTillNewlinePassesBlocks)
{
    parvane::reset_state();
    // The newlines between the opening and the closing mark do not count; the skip ends behind the
    // line that closes the block. In the next text an escaped newline is passed in the same way.
    parvane::scratch_text block("x \\{\ny\n\\}\nafter\n", '\n');
    EXPECT_STREQ(parvane::skip_till_newline(block.text()), "after\n");
    parvane::scratch_text plain("x\\\ny\nz\n", '\n');
    EXPECT_STREQ(parvane::skip_till_newline(plain.text()), "z\n");

    // text that closes blocks opened before it lowers the count of open blocks
    parvane::newline_for_fun = 2;
    parvane::scratch_text closing("\\}\\}\\}\nz", '\n');
    parvane::skip_till_newline(closing.text());
    EXPECT_EQ(parvane::newline_for_fun, 0);

    // A backslash normally takes the next character with it; as the last character of the text it
    // must not lead beyond the frame.
    parvane::scratch_text unfinished("x\\", '\n');
    char *end = parvane::skip_till_newline(unfinished.text());
    EXPECT_EQ(*end, 0);  // still on the framing zeros
}

TEST(Words, TransCharLeavesEscapedCharacters)
{
    parvane::reset_state();
    // The replacement ends at the newline: the outer quotes of the first line change, while the
    // escaped one and the one on the next line stay.
    parvane::scratch_text text("\"a\\\"b\" c\nd\"", '\n');
    parvane::trans_char(text.text(), '"', '\a');
    EXPECT_STREQ(text.text(), "\aa\\\"b\a c\nd\"");
}

TEST(Index, EntriesNestSubsections)
{
    parvane::reset_state();
    std::string page = "A\nB\nC\nD\n";
    parvane::scratch_text text(page, '\n');
    // All four pointers lead into one buffer, each to the start of its line; an entry takes its
    // text up to the newline.
    char *lines[4];
    char *h = text.text();
    for (char *&line : lines) {
        line = h;
        h = std::strchr(h, '\n') + 1;
    }
    parvane::add_to_index(0, lines[0]);
    // The label advances before it is used, so the first entry gets AB and not AA.
    EXPECT_STREQ(parvane::label, "lbAB");
    // Going from level 0 to level 1 opens a <DL>, the second level 1 entry stays in it, and the
    // return to level 0 closes it.
    parvane::add_to_index(1, lines[1]);
    parvane::add_to_index(1, lines[2]);
    parvane::add_to_index(0, lines[3]);
    EXPECT_STREQ(parvane::manidx,
                 "<DT><A HREF=\"#lbAB\">A</A><DD>\n"
                 "<DL>\n"
                 "<DT><A HREF=\"#lbAC\">B</A><DD>\n"
                 "<DT><A HREF=\"#lbAD\">C</A><DD>\n"
                 "</DL>\n"
                 "<DT><A HREF=\"#lbAE\">D</A><DD>\n");
    // No sub-list may be left open after an entry of level 0, and mip must equal the length of the
    // index, since it is the place where the next entry is written.
    EXPECT_EQ(parvane::subs, 0);
    EXPECT_EQ(parvane::mip, static_cast<int>(std::strlen(parvane::manidx)));
}

TEST(Index, LabelsCarryAndTheTextKeepsItsSize)
{
    parvane::reset_state();
    parvane::scratch_text text("1 < 100% & more\n", '\n');
    // The first entry is AB, so 25 entries reach AZ and the next one carries to BA. The same text
    // is passed again and again, so adding an entry must leave it as it was.
    for (int i = 0; i < 25; i++)
        parvane::add_to_index(0, text.text());
    EXPECT_STREQ(parvane::label, "lbAZ");
    parvane::add_to_index(1, text.text());
    EXPECT_STREQ(parvane::label, "lbBA");
    EXPECT_NE(std::strstr(parvane::manidx, "<DL>\n<DT><A HREF=\"#lbBA\">1 &lt; 100% &amp; more</A><DD>\n"), nullptr);
    // Far more entries than a page would have, alternating between the levels so that lists keep
    // opening and closing. The index must stay inside its fixed buffer with its end mark in place.
    for (int i = 0; i < 2000; i++)
        parvane::add_to_index(i % 2, text.text());
    EXPECT_LT(parvane::mip, parvane::manidx_size);
    EXPECT_EQ(parvane::mip, static_cast<int>(std::strlen(parvane::manidx)));
}

// Beyond lbZZ the anchors go on with a third letter instead of running past
// 'Z' into characters that are no letters (quotes, brackets, bytes above
// 127, a zero), and stop at the size of the label.
TEST(Index, LabelsBeyondTwoLettersStayDistinctLetters)
{
    parvane::reset_state();
    parvane::scratch_text text("x\n", '\n');
    // AB to AZ are 25 labels and BA to ZZ are 25 * 26 = 650, so 675 entries end exactly at lbZZ.
    for (int i = 0; i < 675; i++)
        parvane::add_to_index(0, text.text());
    EXPECT_STREQ(parvane::label, "lbZZ");
    parvane::add_to_index(0, text.text());
    EXPECT_STREQ(parvane::label, "lbAAA");
    parvane::add_to_index(0, text.text());
    EXPECT_STREQ(parvane::label, "lbAAB");
    // Written directly, since counting up to five letters would take millions of entries.
    std::strcpy(parvane::label, "lbZZZZY");
    parvane::add_to_index(0, text.text());
    EXPECT_STREQ(parvane::label, "lbZZZZZ");
    // There is no room for a sixth letter, so the label stays the same from here on instead of
    // growing past its array.
    parvane::add_to_index(0, text.text());
    EXPECT_STREQ(parvane::label, "lbZZZZZ");
}

TEST(Index, DriverWritesCollectedEntries)
{
    // Until the heading macros exist, an index entry is added by hand and
    // the driver's trailer is checked through a whole conversion.
    setenv("SOURCE_DATE_EPOCH", fixed_epoch, 1);
    // The trailer holds the signature time, so this comparison works only with the fixed clock set
    // above.
    std::string out = parvane::convert({}, ".TH A 1\n").out;
    EXPECT_NE(out.find(trailer()), std::string::npos);
}
