// The formatting pipeline: line length, directive letters from their four
// sources in order, the command built from them, and ".so" links.
#include "config.h"
#include "line_length.h"
#include "options.h"
#include "recode.h"
#include "roff_command.h"
#include "tovik_test.h"
#include "ultimate_source.h"

#include <chrono>
#include <cstdio>

namespace {

using namespace tovik;
using tovik_test::capture;
using tovik_test::scoped_env;
using tovik_test::sjis;
using tovik_test::tree;

// Fixture for tests that call the functions in this process and not through the built program. The
// settings in opt and the configuration are shared by those calls, so tests that loop over
// configurations reset the state for each row.
class roff : public tovik_test::fresh_browser {
protected:
    // Writes the lines to man.conf and has the normal reader take them in. MAN_CONF is set just
    // for this call, and what the reader prints is captured so that it does not mix with the
    // output a test checks. A later call replaces the file.
    void configure(const std::string &lines)
    {
        scoped_env conf("MAN_CONF", t.file("man.conf", lines));
        capture([] { read_config_file(std::nullopt); });
    }
    tree t;
};

TEST_F(roff, line_length_from_the_environment)
{
    struct width {
        std::optional<std::string> manwidth, columns;
        int preformat, troff;
        int line_length, setll;
    };
    // MANWIDTH is tried first, then COLUMNS, then 80; zero, a word or a negative number counts as
    // not given. setll() is nine tenths rounded down: 65 gives 58, 81 gives 72. It is 0 for 66, 70
    // and 80, which need no change. Preformatting ignores MANWIDTH and uses 80, troff gets no
    // setll() value, and a number too large for an int becomes 2147483647.
    const std::vector<width> cases = {
        {"100", {}, 0, 0, 100, 90}, {"70", "100", 0, 0, 70, 0}, {"0", "100", 0, 0, 100, 90},
        {"wide", "60", 0, 0, 60, 54}, {{}, {}, 0, 0, 80, 0},   {"-5", "", 0, 0, 80, 0},
        {"66", {}, 0, 0, 66, 0},      {"65", {}, 0, 0, 65, 58}, {"81", {}, 0, 0, 81, 72},
        {"1", {}, 0, 0, 1, 0},        {"2", {}, 0, 0, 2, 1},    {"100", {}, 1, 0, 80, 0},
        {"100", {}, 0, 1, 100, 0},    {"99999999999", {}, 0, 0, 2147483647, 1932735282},
    };
    for (const width &each : cases) {
        scoped_env manwidth("MANWIDTH", each.manwidth);
        scoped_env columns("COLUMNS", each.columns);
        // Both settings are written in every row, so nothing from the previous row remains and no
        // reset is needed.
        opt.preformat = each.preformat;
        opt.do_troff = each.troff;
        get_line_length();
        EXPECT_EQ(line_length, each.line_length) << each.manwidth.value_or("-") << " " << each.columns.value_or("-");
        EXPECT_EQ(setll(), each.setll) << each.manwidth.value_or("-");
        EXPECT_EQ(setpl().has_value(), !each.troff);
    }
}

// The command for a page P whose first line, the -p string, MANROFFSEQ and
// the program table vary; "P" in the expected command stands for the page.
TEST_F(roff, commands_from_the_directive_sources)
{
    struct pipeline {
        std::string conf;
        int troff;
        // The first source to be read. A bad letter discards the whole string, including good
        // letters before it: "tx" with MANROFFSEQ "e" gives neqn alone, without tbl.
        std::optional<std::string> p_option;
        // The second source. A directive line begins with '\" and its letters end at the first
        // blank or NUL, so "pt extra words" gives pic and tbl. A line that begins with .\" is an
        // ordinary comment: with MANROFFSEQ "p" the result is pic, not tbl.
        std::string first_line;
        // The third source, read when the two before it give no usable letters. If it is bad as
        // well, the default is tbl.
        std::optional<std::string> manroffseq;
        // The suffix decides the first stage: bzip2 -dc for a .bz2 page under the built-in
        // settings, cat when no command is known for the suffix.
        std::string page;
        // The preprocessors stand in the order of the letters, and a repeated letter gives a
        // repeated stage: "tt" runs tbl twice. The configured col is added at the end just when
        // tbl is used and the formatter is nroff; the rows for "p" and for troff go without it.
        std::string command;
        std::string messages;
    };
    const std::string builtin = "";
    const std::string col = "COL col\n";
    // The built-in formatter gets the page recoded: right after the stage
    // that reads it, or reading it in place of the first program.
    const std::vector<pipeline> cases = {
        {builtin, 0, {}, ".TH A 1\n", {}, "a.1", "cat P | preconv -D utf-8 | tbl | nroff -mandoc -Tascii", ""},
        {builtin, 0, {}, ".TH A 1\n", {}, "a.1.bz2", "bzip2 -dc P | preconv -D utf-8 | tbl | nroff -mandoc -Tascii", ""},
        {builtin, 1, {}, ".TH A 1\n", {}, "a.1", "preconv -D utf-8 P | tbl | groff -Tps -mandoc", ""},
        {builtin, 1, {}, ".TH A 1\n", {}, "a.1.bz2", "bzip2 -dc P | preconv -D utf-8 | tbl | groff -Tps -mandoc", ""},
        {builtin, 0, {}, "'\\\" te\n", {}, "a.1", "cat P | preconv -D utf-8 | tbl | neqn -Tascii | nroff -mandoc -Tascii", ""},
        {builtin, 1, {}, "'\\\" te\n", {}, "a.1", "preconv -D utf-8 P | tbl | eqn -Tps | groff -Tps -mandoc", ""},
        {builtin, 0, "", ".TH A 1\n", {}, "a.1", "cat P | preconv -D utf-8 | nroff -mandoc -Tascii", ""},
        {builtin, 1, "", "'\\\" p\n", {}, "a.1", "preconv -D utf-8 P | pic | groff -Tps -mandoc", ""},
        {builtin, 0, "te", "'\\\" x\n", {}, "a.1", "cat P | preconv -D utf-8 | tbl | neqn -Tascii | nroff -mandoc -Tascii", ""},
        {builtin, 0, "x", "'\\\" p\n", {}, "a.1", "cat P | preconv -D utf-8 | pic | nroff -mandoc -Tascii",
         "bad preprocessor letters in the -p option\n"},
        {builtin, 0, "tx", ".TH A 1\n", {}, "a.1", "cat P | preconv -D utf-8 | tbl | nroff -mandoc -Tascii",
         "bad preprocessor letters in the -p option\n"},
        {builtin, 0, "tx", ".TH A 1\n", "e", "a.1", "cat P | preconv -D utf-8 | neqn -Tascii | nroff -mandoc -Tascii",
         "bad preprocessor letters in the -p option\n"},
        {builtin, 0, {}, "'\\\" t\n", "e", "a.1", "cat P | preconv -D utf-8 | tbl | nroff -mandoc -Tascii", ""},
        {builtin, 0, {}, "'\\\" gz\n", "r", "a.1", "cat P | preconv -D utf-8 | refer | nroff -mandoc -Tascii",
         "bad preprocessor letters on the first line of P\n"},
        {builtin, 0, {}, ".TH A 1\n", "q", "a.1", "cat P | preconv -D utf-8 | tbl | nroff -mandoc -Tascii",
         "bad preprocessor letters in MANROFFSEQ; the default ones are used\n"},
        {builtin, 0, {}, "'\\\"t\n", {}, "a.1", "cat P | preconv -D utf-8 | tbl | nroff -mandoc -Tascii", ""},
        {builtin, 0, {}, ".\\\" t\n", "p", "a.1", "cat P | preconv -D utf-8 | pic | nroff -mandoc -Tascii", ""},
        {builtin, 0, {}, "'\\\" pt extra words\n", {}, "a.1", "cat P | preconv -D utf-8 | pic | tbl | nroff -mandoc -Tascii", ""},
        {builtin, 0, {}, "'\\\" gv\n", {}, "a.1", "cat P | preconv -D utf-8 | missing | nroff -mandoc -Tascii", ""},
        {builtin, 0, {}, std::string("'\\\" p\0x\n", 8), {}, "a.1", "cat P | preconv -D utf-8 | pic | nroff -mandoc -Tascii", ""},
        {col, 0, {}, "'\\\" tt\n", {}, "a.1", "cat P | preconv -D utf-8 | tbl | tbl | nroff -mandoc -Tascii | col", ""},
        {col, 0, {}, "'\\\" p\n", {}, "a.1", "cat P | preconv -D utf-8 | pic | nroff -mandoc -Tascii", ""},
        {col, 1, {}, "'\\\" t\n", {}, "a.1", "preconv -D utf-8 P | tbl | groff -Tps -mandoc", ""},
        // A formatter of the configuration's own runs as configured.
        {"TBL\nNROFF nroff -Tutf8\n", 0, {}, ".TH A 1\n", {}, "a.1", "cat P | nroff -Tutf8", ""},
        {"TROFF groff -Tpdf -mandoc\n", 1, {}, ".TH A 1\n", {}, "a.1", "tbl P | groff -Tpdf -mandoc", ""},
        {"NROFF\n", 0, {}, ".TH A 1\n", {}, "a.1", "cat P | tbl | ", ""},
        {".gz gzip -dc\n", 0, {}, ".TH A 1\n", {}, "a.1.gz", "gzip -dc P | preconv -D utf-8 | tbl | nroff -mandoc -Tascii", ""},
        {".gz gzip -dc\n", 0, {}, ".TH A 1\n", {}, "a.1.bz2", "cat P | preconv -D utf-8 | tbl | nroff -mandoc -Tascii", ""},
    };
    for (const pipeline &each : cases) {
        // Without the reset a program set by an earlier row, such as NROFF, would still be in
        // force here. The configuration and the options therefore have to be set after it.
        reset_state();
        configure(each.conf);
        opt.do_troff = each.troff;
        opt.roff_directive = each.p_option;
        scoped_env sequence("MANROFFSEQ", each.manroffseq);
        std::string page;
        // A .bz2 page is really compressed just for the built-in settings. The row that configures
        // .gz alone has no command for .bz2, so its page is written as plain text and is expected
        // to be read with cat.
        if (each.page.ends_with(".bz2") && each.conf.empty())
            page = t.compressed("man1/" + each.page, each.first_line, "bzip2");
        else if (each.page.ends_with(".gz"))
            page = t.compressed("man1/" + each.page, each.first_line, "gzip");
        else
            page = t.file("man1/" + each.page, each.first_line);
        std::optional<std::string> command;
        auto output = capture([&] { command = make_roff_command(page); });
        // Puts the real path where the expected text has " P", keeping the blank before it. The
        // loop ends as soon as the text contains the path, so one replacement is made and a path
        // that itself contains " P" cannot make it run on. A text without the mark is returned
        // unchanged.
        auto replace_page = [&](std::string text) {
            for (std::size_t at; (at = text.find(" P")) != std::string::npos && text.find(page) == std::string::npos;)
                text.replace(at + 1, 1, page);
            return text;
        };
        std::string label = each.conf + "|" + each.p_option.value_or("-") + "|" + each.first_line;
        // The result is an optional; compared with a string, an absent command is unequal, so a
        // refused pipeline fails here too.
        EXPECT_EQ(command, replace_page(each.command)) << label;
        EXPECT_EQ(output.err, replace_page(each.messages)) << label;
        EXPECT_EQ(output.out, "") << label;
    }
}

// The page's encoding, when it names none itself: UTF-8 when its text is
// valid UTF-8, else Latin-1; a compressed page is read through its
// decompression (in-process for a built-in command, else through the
// command as configured).
TEST_F(roff, pages_are_recoded_from_their_encoding)
{
    struct encoded {
        std::string page, text, conf, encoding;
    };
    const std::string built_in = ".gz gzip -dc\n.bz2 bzip2 -dc\n.xz xz -dc\n.zst zstd -dc\n";
    // Plain ASCII counts as UTF-8. A lone \xe9 before a newline is not valid UTF-8 and so means
    // Latin-1, while \xe9\xa0\x81 is one complete character. The last two rows use gzip -dcq,
    // which is not a built-in command, and must give the same answers through the configured one.
    const std::vector<encoded> cases = {
        {"ascii.1", ".TH A 1\nplain\n", "", "utf-8"},
        {"utf8.1", ".TH A 1\ncaf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80\n", "", "utf-8"},
        {"latin1.1", ".TH A 1\ncaf\xe9\n", "", "latin-1"},
        {"utf8.1.gz", ".TH A 1\n\xe2\x9c\x93\n", built_in, "utf-8"},
        {"latin1.1.xz", ".TH A 1\n\xe9\n", built_in, "latin-1"},
        {"utf8.1.xz", ".TH A 1\n\xe9\xa0\x81\n", built_in, "utf-8"},
        {"utf8.1.zst", ".TH A 1\n\xe5\x90\x8d\xe5\x89\x8d\n", built_in, "utf-8"},
        {"conf.1.gz", ".TH A 1\n\xe2\x9c\x93\n", ".gz gzip -dcq\n", "utf-8"},
        {"conf1.1.gz", ".TH A 1\n\xe9\n", ".gz gzip -dcq\n", "latin-1"},
    };
    for (const encoded &each : cases) {
        reset_state();
        configure(each.conf);
        std::string page;
        if (each.page.ends_with(".gz"))
            page = t.compressed("man1/" + each.page, each.text, "gzip");
        else if (each.page.ends_with(".xz"))
            page = t.compressed("man1/" + each.page, each.text, "xz");
        else if (each.page.ends_with(".zst"))
            page = t.compressed("man1/" + each.page, each.text, "zstd");
        else
            page = t.file("man1/" + each.page, each.text);
        EXPECT_EQ(default_encoding_of(page), each.encoding) << each.page << " " << each.conf;
        std::optional<std::string> stage;
        // The stage must carry the encoding just determined. The call is captured, so any message
        // it prints stays out of the test's own output.
        capture([&] { stage = recoding_stage(page); });
        EXPECT_EQ(stage, "preconv -D " + each.encoding) << each.page;
    }
    // The configuration's own formatter gets no recoding stage.
    reset_state();
    configure("NROFF nroff -mandoc -Tutf8\n");
    // No value means that no stage is put into the pipeline, which is different from a stage with
    // an empty command.
    EXPECT_EQ(recoding_stage(t.file("man1/b.1", ".TH B 1\n")), std::nullopt);
}

TEST(utf8, valid_and_invalid_texts)
{
    struct text {
        // The text is handed over in these pieces, in order, because a reader may cut a character
        // at the end of its buffer.
        std::vector<std::string> pieces;
        bool valid;
    };
    // The limits worked out: f4 8f bf bf is U+10FFFF and f4 90 80 80 would be U+110000. c0 af and
    // e0 80 af both spell "/" (2f) in more bytes than it needs, and ed a0 80 is the surrogate
    // U+D800. In the last row a valid first piece does not make up for the bad byte after it.
    const std::vector<text> cases = {
        {{"plain"}, true},
        {{"caf\xc3\xa9"}, true},
        {{"caf\xc3", "\xa9"}, true},                // a character cut between pieces
        {{"\xe2\x9c", "\x93 ok"}, true},
        {{"\xf4\x8f\xbf\xbf"}, true},               // the last code point
        {{"caf\xe9"}, false},                        // Latin-1
        {{"\xc3"}, false},                           // cut at the end
        {{"\xc0\xaf"}, false},                       // overlong
        {{"\xe0\x80\xaf"}, false},                   // overlong
        {{"\xed\xa0\x80"}, false},                   // a surrogate
        {{"\xf4\x90\x80\x80"}, false},               // beyond Unicode
        {{"\x80"}, false},                           // a lone continuation byte
        {{"\xc3\xa9", "\xff"}, false},
    };
    for (const text &each : cases) {
        // The checker remembers an unfinished character between calls to add(), so each text needs
        // a new one. finish() has to be asked at the end: a lone \xc3 is a good beginning and
        // turns out wrong when nothing follows.
        utf8_check check;
        std::string all;
        for (const std::string &piece : each.pieces) {
            check.add(piece);
            all += piece;
        }
        EXPECT_EQ(check.finish(), each.valid) << all;
    }
}

TEST_F(roff, the_first_line_is_read_only_when_needed)
{
    // With a complete -p string the page is never opened: even a missing
    // page gets its command.
    opt.roff_directive = "t";
    std::optional<std::string> command;
    auto output = capture([&] { command = make_roff_command(t.at("man1/missing.1")); });
    // The encoding cannot be found out from a page that cannot be read, and the command then says
    // latin-1. No error is raised at this point.
    EXPECT_EQ(command, "cat " + t.at("man1/missing.1") + " | preconv -D latin-1 | tbl | nroff -mandoc -Tascii");
    // Without it, a page that cannot be read has no command.
    opt.roff_directive.reset();
    // command still holds the string of the first call, so finding it empty afterwards shows that
    // this call returned no value. The first line is now needed, and opening the page for it
    // fails.
    output = capture([&] { command = make_roff_command(t.at("man1/missing.1")); });
    EXPECT_EQ(command, std::nullopt);
    EXPECT_EQ(output.err, "fopen: No such file or directory\ncannot open manual page " + t.at("man1/missing.1") + "\n");
    EXPECT_EQ(output.out, "");
}

TEST_F(roff, debug_names_each_source_and_letter)
{
    // The first line is wrong from its x, so the t after it is not used. With x in the -p string
    // as well, two sources fail and the third, MANROFFSEQ "ep", supplies eqn and pic in that
    // order.
    std::string page = t.file("man1/a.1", "'\\\" xt\n");
    opt.debug = 1;
    opt.roff_directive = "x";
    scoped_env sequence("MANROFFSEQ", "ep");
    auto output = capture([&] { make_roff_command(page); });
    EXPECT_EQ(output.err, "preprocessor letters from the command line\n"
                          "bad preprocessor letters in the -p option\n"
                          "preprocessor letters from the file " + page + "\n"
                          "bad preprocessor letters on the first line of " + page + "\n"
                          "preprocessor letters from the environment\n"
                          "eqn(1) wanted\n"
                          "pic(1) wanted\n");
    // An empty -p string completes the command under nroff: nothing else is
    // read.
    scoped_env no_sequence("MANROFFSEQ", std::nullopt);
    // With no -p string, no directive on the first line and MANROFFSEQ removed, the default is the
    // one source left. The debug setting is still on from above.
    opt.roff_directive.reset();
    std::string plain = t.file("man1/b.1", ".TH B 1\n");
    output = capture([&] { make_roff_command(plain); });
    EXPECT_EQ(output.err, "the default preprocessor letters\ntbl(1) wanted\n");

    // At a Japanese locale, the catalogue's own texts.
    scoped_env japanese("LANG", "ja_JP.SJIS");
    // The reset also clears the options, so debug and the -p string are set again. MANROFFSEQ has
    // to be set anew because no_sequence, still in scope, has removed it.
    tovik::reset_state();
    opt.debug = 1;
    opt.roff_directive = "x";
    scoped_env again("MANROFFSEQ", "ep");
    auto in_japanese = capture([&] { make_roff_command(page); });
    EXPECT_EQ(in_japanese.err, sjis("コマンド・ラインからの命令を解析中です。\n"
                                    "コマンドラインのプリプロセッサ指示の解析中にエラーが発生しました。\n"
                                    "ファイル " + page + " からの命令の解析中です。\n"
                                    "ファイル " + page + " のプリプトセッサ指示の解析中にエラーが発生しました。\n"
                                    "環境変数からの命令の解析中です。\n"
                                    "eqn(1) 命令を見つけました。\n"
                                    "pic(1) 命令を見つけました。\n"));
}

TEST_F(roff, file_names_are_quoted_in_the_command)
{
    // The name holds a blank, a quote and a dollar sign. Single quotes keep the shell from
    // splitting the name or expanding $x, and the quote inside is written by closing the string,
    // adding \' and opening it again. Names without such characters stay bare, as the other
    // expected commands show.
    std::string page = t.file("man1/it's $x.1", ".TH A 1\n");
    std::optional<std::string> command;
    capture([&] { command = make_roff_command(page); });
    EXPECT_EQ(command, "cat '" + t.at("man1/it'\\''s $x.1") + "' | preconv -D utf-8 | tbl | nroff -mandoc -Tascii");
}

TEST_F(roff, a_command_that_does_not_fit_is_refused)
{
    // Each program fits on its own: "tbl " and 2000 letters make 2004 bytes, "nroff " and 2100
    // make 2106. Together they are 4110 bytes before the page name and pipes are added, past the
    // limit of 4095.
    configure("TBL tbl " + std::string(2000, 'x') + "\nNROFF nroff " + std::string(2100, 'x') + "\n");
    std::string page = t.file("man1/a.1", ".TH A 1\n");
    std::optional<std::string> command;
    auto output = capture([&] { command = make_roff_command(page); });
    // The command is refused as a whole; a shortened one would run something else than what was
    // configured.
    EXPECT_EQ(command, std::nullopt);
    EXPECT_TRUE(output.err.starts_with("command line longer than 4095 bytes, not run:\n")) << output.err;
}

TEST_F(roff, links_lead_to_the_page_that_holds_the_text)
{
    // A target with a directory is taken from the directory above the page's own, so this leads to
    // m/man3/printf.3.
    t.file("m/man1/bar.1", ".so man3/printf.3\n");
    // A target without a directory is looked for beside the page. That is why printf.3 exists in
    // man1 as well as in man3: the result tells which rule was used.
    t.file("m/man1/near.1", ".so printf.3\n");
    // Blanks and tabs before the target are skipped, and the target ends at the next blank, so
    // "trailing" is not part of it.
    t.file("m/man1/tabbed.1", ".so\t \tman3/printf.3 trailing\n");
    t.file("m/man3/printf.3", ".TH PRINTF 3\n");
    t.file("m/man1/printf.3", ".TH PRINTF 1\n");
    t.file("m/man1/chain.1", ".so man1/bar.1\n");
    // For this page the target's directory is dropped and printf.3 is taken from m/other, although
    // m/man3/printf.3 exists too.
    t.file("m/other/odd.1", ".so man3/printf.3\n");
    t.file("m/other/printf.3", ".TH ODD 3\n");
    // The links name their targets without a suffix. The page itself has to be decompressed to
    // read the link, and its target is then found under the compressed name.
    t.compressed("m/man1/zip.1.gz", ".so man3/zap.3\n", "gzip");
    t.compressed("m/man3/zap.3.gz", ".TH ZAP 3\n", "gzip");
    t.compressed("m/man1/bz.1.bz2", ".so man3/bzt.3\n", "bzip2");
    t.compressed("m/man3/bzt.3.bz2", ".TH BZT 3\n", "bzip2");
    // Two pages that point at each other, and below them one that points at itself. The search
    // must notice both and end without a result instead of going round.
    t.file("m/man1/loop.1", ".so man1/pool.1\n");
    t.file("m/man1/pool.1", ".so man1/loop.1\n");
    t.file("m/man1/self.1", ".so self.1\n");
    t.file("m/man1/empty.1", "");
    t.file("m/man1/broken.1", ".so man3/none.3\n");
    // The length 23 is needed because the text contains a NUL, where a plain C string would end:
    // 17 bytes of link, the NUL, "junk" and the newline. The target stops at the NUL.
    t.file("m/man1/nul.1", std::string(".so man3/printf.3\0junk\n", 23));
    configure(".gz gzip -dc\n.bz2 bzip2 -dc\n");
    struct link {
        std::string page;
        std::optional<std::string> result;
    };
    const std::vector<link> cases = {
        {"m/man3/printf.3", "m/man3/printf.3"}, {"m/man1/bar.1", "m/man3/printf.3"},
        {"m/man1/near.1", "m/man1/printf.3"},   {"m/man1/tabbed.1", "m/man3/printf.3"},
        {"m/man1/chain.1", "m/man3/printf.3"},  {"m/other/odd.1", "m/other/printf.3"},
        {"m/man1/zip.1.gz", "m/man3/zap.3.gz"}, {"m/man1/bz.1.bz2", "m/man3/bzt.3.bz2"},
        {"m/man1/loop.1", {}},                  {"m/man1/self.1", {}},
        {"m/man1/empty.1", {}},                 {"m/man1/broken.1", {}},
        {"m/man1/nul.1", "m/man3/printf.3"},
    };
    for (const link &each : cases) {
        std::optional<std::string> result;
        capture([&] { result = ultimate_source(t.at(each.page)); });
        // The table holds paths relative to the tree; a row without a result stays empty, so a
        // failed search is compared with no value, not with a path.
        std::optional<std::string> expected;
        if (each.result)
            expected = t.at(*each.result);
        EXPECT_EQ(result, expected) << each.page;
    }
}

TEST_F(roff, links_that_break_are_reported)
{
    t.file("m/man1/empty.1", "");
    t.file("m/man1/broken.1", ".so man3/none.3\n");
    t.file("m/man1/loop.1", ".so loop.1\n");
    {
        // Changing into the directory lets the page be named without any directory part. The
        // directory exists by now because the files above were created in it.
        tovik_test::scoped_cwd here(t.at("m/man1"));
        t.file("m/man1/nodir.1", ".so loop.1\n");
        // Starts with a value so that the check for none proves the call assigned its result. For
        // a name without a directory the search gives up silently, even though the target loop.1
        // exists.
        std::optional<std::string> result = std::string("unset");
        auto output = capture([&] { result = ultimate_source("nodir.1"); });
        EXPECT_EQ(result, std::nullopt);
        EXPECT_EQ(output.out + output.err, "");
    }
    struct broken {
        std::string page;
        std::string err;
    };
    // "Success" appears because reaching the end of an empty file is not an error, so errno is 0
    // when the message is made. The broken link names none.3.bz2, the last name tried after the
    // plain one and .gz. A loop is no system error, so it has no line of that kind.
    const std::vector<broken> cases = {
        {"m/man1/empty.1", "fgets: Success\ncannot read manual page " + t.at("m/man1/empty.1") + "\n"},
        {"m/man1/broken.1",
         "fopen: No such file or directory\ncannot open manual page " + t.at("m/man3/none.3.bz2") + "\n"},
        {"m/man1/loop.1", "cannot read manual page " + t.at("m/man1/loop.1") + "\n"},
    };
    for (const broken &each : cases) {
        auto output = capture([&] { EXPECT_EQ(ultimate_source(t.at(each.page)), std::nullopt); });
        EXPECT_EQ(output.err, each.err) << each.page;
        EXPECT_EQ(output.out, "") << each.page;
    }
}

// Without decompressors for .gz and .bz2 nothing is looked for under those
// names; with them, a missing target is looked for compressed, as .gz first.
TEST_F(roff, missing_link_targets_are_looked_for_compressed)
{
    // The target exists just as b.3.bz2. Under the built-in settings the plain name and .gz are
    // missed first and the .bz2 file is then found.
    t.file("m/man1/a.1", ".so man3/b.3\n");
    t.compressed("m/man3/b.3.bz2", ".TH B 3\n", "bzip2");
    std::optional<std::string> result;
    capture([&] { result = ultimate_source(t.at("m/man1/a.1")); });
    EXPECT_EQ(result, t.at("m/man3/b.3.bz2"));

    // With .gz as the one configured suffix, b.3.bz2 is not considered although it is there.
    // b.3.gz is the last name tried, so the message names it.
    configure(".gz gzip -dc\n");
    std::string err;
    auto output = capture([&] { result = ultimate_source(t.at("m/man1/a.1")); });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(output.err.ends_with("cannot open manual page " + t.at("m/man3/b.3.gz") + "\n")) << output.err;
}

TEST_F(roff, link_names_that_do_not_fit_are_refused)
{
    // The target is 2000 + 1 + 2079 = 4080 bytes, within the limit of 4095 by itself; the
    // directory put before it takes it over. The second page's target of 5000 bytes is too long
    // from the start. The name must be refused, since a cut one could lead to a different file.
    std::string long_target = std::string(2000, 'a') + "/" + std::string(2079, 'b');
    t.file("m/man1/long.1", ".so " + long_target + "\n");
    t.file("m/man1/cut.1", ".so " + std::string(5000, 'c') + "\n");
    for (const char *page : {"m/man1/long.1", "m/man1/cut.1"}) {
        std::optional<std::string> result = std::string("unset");
        auto output = capture([&] { result = ultimate_source(t.at(page)); });
        EXPECT_EQ(result, std::nullopt) << page;
        // The beginning of the message is compared; the name printed after it is not.
        EXPECT_TRUE(output.err.starts_with("file name longer than 4095 bytes, not opened:\n")) << page;
    }
}

} // namespace
