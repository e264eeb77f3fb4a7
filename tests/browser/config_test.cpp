// The configuration file: its line grammar, the program table, directory and
// extension lines, the choice of file, and the decompression commands.
#include "config.h"
#include "options.h"
#include "platform.h"
#include "tovik_test.h"

#include <filesystem>

namespace {

using namespace tovik;
using tovik_test::capture;
using tovik_test::run_tovik;
using tovik_test::scoped_env;
using tovik_test::tree;

// The fixture for tests of the configuration reader: read() puts a text into a temporary file,
// points MAN_CONF at it and runs read_config_file in this process. The tests then look at what
// that left in the shared state, through getval, get_expander, config and opt. As this state
// outlives a call, tests that loop over cases call reset_state before each one.
class configuration : public tovik_test::fresh_browser {
protected:
    // Reads text as the configuration file; returns what was written.
    tovik_test::captured read(const std::string &text)
    {
        std::string name = t.file("man.conf", text);
        // A named object, so that it lives until capture has run; a temporary would be gone at the
        // end of its own statement.
        scoped_env conf("MAN_CONF", name);
        // No file name is passed, so the reader has to take the name from MAN_CONF.
        return capture([] { read_config_file(std::nullopt); });
    }
    // The path read() writes to, for use in expected messages; calling it creates no file.
    std::string conf_name() const { return t.at("man.conf"); }
    tree t;
};

TEST_F(configuration, values_of_the_program_table)
{
    // One configuration text, the key looked up after reading it, the value expected there, and
    // the exact text expected on standard error.
    struct setting {
        std::string text;
        std::string key, value;
        std::string messages;
    };
    // Longer than the 4096-byte line buffer and without a "#", so the line cannot be cut at a
    // comment and counts as an error.
    const std::string long_value(5000, 'a');
    // A last line without a newline is refused, yet the same line with a "#" is accepted, since it
    // is cut there. An error stops the reading but keeps what came before: CAT becomes dog, while
    // the PAGER line after the long one has no effect. A key alone sets an empty value, and a
    // later line for a key wins. The text with a zero byte needs its length of 12, or the string
    // would end after "mo"; the reader sees "PAGER mo" with no newline and reports it as too long.
    const std::vector<setting> cases = {
        {"PAGER more\n", "PAGER", "more", ""},
        {"  \tPAGER \t more  -s \t # the pager\n", "PAGER", "more  -s", ""},
        {"PAGER more#comment\n", "PAGER", "more", ""},
        {"PAGER more # comment without newline", "PAGER", "more", ""},
        {"COMPRESS\n", "COMPRESS", "", ""},
        {"COMPRESS_EXT .gz\n", "COMPRESS", "bzip2", ""},
        {"COMPRESS_EXT .gz\n", "COMPRESS_EXT", ".gz", ""},
        {"NROFF groff -Tutf8 -mandoc\n", "NROFF", "groff -Tutf8 -mandoc", ""},
        {"PAGER\tless -R\nPAGER more\n", "PAGER", "more", ""},
        {"# PAGER more\n\n   \n", "PAGER", "less", ""},
        {"PAGERX more\n", "PAGER", "less", "configuration line not understood (ignored):\nPAGERX more\n"},
        {"pager more\n", "PAGER", "less", "configuration line not understood (ignored):\npager more\n"},
        {"PAGER more", "PAGER", "less", "configuration line too long\nconfiguration file " + conf_name() + " has an error\n"},
        {"CAT dog\nPAGER " + long_value + "\nPAGER more\n", "PAGER", "less",
         "configuration line too long\nconfiguration file " + conf_name() + " has an error\n"},
        {"CAT dog\nPAGER " + long_value + "\nPAGER more\n", "CAT", "dog",
         "configuration line too long\nconfiguration file " + conf_name() + " has an error\n"},
        {std::string("PAGER mo\0re\n", 12), "PAGER", "less",
         "configuration line too long\nconfiguration file " + conf_name() + " has an error\n"},
    };
    for (const setting &each : cases) {
        // Without this a value set by one case would still stand in the next, and the cases that
        // expect the built-in less could fail.
        tovik::reset_state();
        auto result = read(each.text);
        // The label is cut to 40 characters so that a failure does not print the 5000-character
        // value.
        EXPECT_EQ(getval(each.key), each.value) << each.text.substr(0, 40);
        EXPECT_EQ(result.err, each.messages) << each.text.substr(0, 40);
        EXPECT_EQ(result.out, "");
        // A bad line is reported, but it must not end the program.
        EXPECT_FALSE(result.exit_status);
    }
}

// A line is read into 4096 bytes: when a "#" lies within the first 4095
// characters the line is cut there, and what did not fit is read as the
// next line.
TEST_F(configuration, an_over_long_line_with_a_comment_goes_on_as_the_next_line)
{
    std::string rest(1000, 'b');
    // "PAGER pg #" is 10 characters, and 4085 more make 4095, which with the closing zero byte
    // fill the buffer exactly. The next read therefore starts at the first "b", and those 1000
    // characters are reported as a line of their own. The CAT line shows that reading goes on
    // after that.
    auto result = read("PAGER pg #" + std::string(4085, 'x') + rest + "\nCAT dog\n");
    EXPECT_EQ(getval("PAGER"), "pg");
    EXPECT_EQ(getval("CAT"), "dog");
    EXPECT_EQ(result.err, "configuration line not understood (ignored):\n" + rest + "\n");
}

TEST_F(configuration, directory_lines)
{
    struct directory {
        std::string text;
        cfdir expected;
        std::string messages;
    };
    const std::string word(300, 'w');
    // The keyword is matched as a prefix, so MANPATHX leaves "X" as the first word and "/a" as the
    // second. A word of 300 characters is cut to 259 and its remainder dropped, as "/c" is still
    // found as the cat directory. MANPATH_MAP names the bindir first and gives mandatory 0. A line
    // that names no directory is reported but still adds an entry with empty names.
    const std::vector<directory> cases = {
        {"MANPATH /usr/man\n", {"/usr/man", "", "", 1}, ""},
        {"MANPATH /usr/man /var/catman ignored\n", {"/usr/man", "/var/catman", "", 1}, ""},
        {"MANDATORY_MANPATH\t/opt/man\n", {"/opt/man", "", "", 1}, ""},
        {"MANPATH_MAP /bin /usr/man /var/cat\n", {"/usr/man", "/var/cat", "/bin", 0}, ""},
        {"MANPATHX /a /b\n", {"X", "/a", "", 1}, ""},
        {"MANPATH " + word + " /c\n", {word.substr(0, 259), "/c", "", 1}, ""},
        {"MANPATH   # nothing\n", {"", "", "", 1}, "configuration file: a directory line names no directory\n"},
        {"MANPATH_MAP\n", {"", "", "", 0}, "configuration file: a directory line names no directory\n"},
    };
    for (const directory &each : cases) {
        tovik::reset_state();
        auto result = read(each.text);
        // An assertion that stops the test, because front() on an empty list is undefined.
        ASSERT_EQ(config.cfdirlist.size(), 1u) << each.text;
        const cfdir &got = config.cfdirlist.front();
        EXPECT_EQ(got.mandir, each.expected.mandir) << each.text;
        EXPECT_EQ(got.catdir, each.expected.catdir) << each.text;
        EXPECT_EQ(got.bindir, each.expected.bindir) << each.text;
        EXPECT_EQ(got.mandatory, each.expected.mandatory) << each.text;
        EXPECT_EQ(result.err, each.messages) << each.text;
    }
}

TEST_F(configuration, directory_lines_are_reported_under_debug)
{
    opt.debug = 1;
    auto result = read("MANPATH /usr/man /var/catman\nMANPATH_MAP /bin /usr/share/man\n");
    // The cat directory has a line of its own only where one was given, so nothing follows the
    // manpath map line.
    EXPECT_EQ(result.err, "Reading config file " + conf_name() + "\n" +
                              "man directory /usr/man\n"
                              "its cat directory: /var/catman\n"
                              "manpath map /bin --> /usr/share/man\n");
}

TEST_F(configuration, layout_and_extension_lines)
{
    // FHSX still counts as FHS, and words after FSSTND are ignored. In an extension line the
    // blanks around the command are dropped but those inside it stay, so "bzip2  -dc" keeps both
    // spaces. An extension without a command is stored with an empty one.
    auto result = read("FHSX\nFSSTND please\n.gz gzip -dc\n.Z\n.bz2   bzip2  -dc \n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(config.fhs, 1);
    EXPECT_EQ(config.fsstnd, 1);
    ASSERT_EQ(config.uncompressors.size(), 3u);
    EXPECT_EQ(config.uncompressors[0].ext, ".gz");
    EXPECT_EQ(config.uncompressors[0].cmd, "gzip -dc");
    EXPECT_EQ(config.uncompressors[1].ext, ".Z");
    EXPECT_EQ(config.uncompressors[1].cmd, "");
    EXPECT_EQ(config.uncompressors[2].cmd, "bzip2  -dc");
}

TEST_F(configuration, an_unknown_key_asked_for_is_an_internal_error)
{
    // Starts as something other than the expected result, so that the empty string can only have
    // come from getval.
    std::string value = "unset";
    auto result = capture([&] { value = getval("MANWIDTH"); });
    EXPECT_EQ(value, "");
    EXPECT_EQ(result.err, "internal error: no program setting named MANWIDTH\n");
}

TEST_F(configuration, the_file_read_is_remembered)
{
    read("PAGER more\n");
    EXPECT_EQ(config.configuration_file, conf_name());
}

TEST_F(configuration, files_that_cannot_be_read_leave_the_built_in_values)
{
    // A missing file and a directory must give the same warning; on Linux fopen can open a
    // directory for reading, and the failure shows only at the first read.
    for (const std::string &name : {t.at("missing.conf"), t.dir("a-directory")}) {
        tovik::reset_state();
        scoped_env conf("MAN_CONF", name);
        auto result = capture([] { read_config_file(std::nullopt); });
        EXPECT_EQ(result.err, "warning: cannot open configuration file " + name + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(config.configuration_file, "[no configuration file]");
        EXPECT_EQ(getval("PAGER"), "less");
    }
}

TEST_F(configuration, a_named_file_is_read_and_its_failure_explained)
{
    std::string named = t.file("named.conf", "PAGER more\n");
    // The two files disagree about PAGER, so the value "more" proves that the name passed in wins
    // over MAN_CONF.
    scoped_env conf("MAN_CONF", t.file("env.conf", "PAGER pg\n"));
    auto result = capture([&] { read_config_file(named); });
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(getval("PAGER"), "more");

    tovik::reset_state();
    std::string missing = t.at("missing.conf");
    auto failed = capture([&] { read_config_file(missing); });
    // A file passed by name gets the system's reason on a line before the usual warning; one named
    // by MAN_CONF gets the warning alone.
    EXPECT_EQ(failed.err, missing + ": No such file or directory\n" + "warning: cannot open configuration file " + missing +
                              "\n");
    EXPECT_EQ(failed.out, "");
}

// Without a configuration file the browser says nothing of it and works with
// its built-in table and decompressors; a file that was named but cannot be
// read is reported, and the same built-in values serve.
TEST_F(configuration, without_a_file_the_built_in_values_serve)
{
    // The outcome depends on the machine: an installed configuration file would be read here and
    // could change each value below.
    if (std::filesystem::exists(tovik::platform::default_configuration_file()))
        GTEST_SKIP() << "this machine has a configuration file";
    auto result = capture([] { read_config_file(std::nullopt); });
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(config.configuration_file, "[no configuration file]");
    for (const auto &[file, command] : std::vector<std::pair<std::string, std::string>>{
             {"a.1.gz", "gzip -dc"}, {"a.1.bz2", "bzip2 -dc"}, {"a.1.xz", "xz -dc"}, {"a.1.zst", "zstd -dc"}})
        EXPECT_EQ(get_expander(file), command) << file;
    // The ".1" is a section and no known compression, so there is no command at all, which differs
    // from an empty command.
    EXPECT_EQ(get_expander("a.1"), std::nullopt);

    tovik::reset_state();
    const std::string missing = t.at("missing.conf");
    scoped_env conf("MAN_CONF", missing);
    auto named = capture([] { read_config_file(std::nullopt); });
    EXPECT_EQ(named.err, "warning: cannot open configuration file " + missing + "\n");
    EXPECT_EQ(get_expander("a.1.xz"), "xz -dc");
}

// The table's commands for this platform: the formatter and neqn are told
// the terminal device of the locale's character set (LC_ALL, else LC_CTYPE,
// else LANG), and the pager is less where it is installed.
TEST_F(configuration, built_in_commands_follow_the_locale)
{
    struct device {
        // Optional, because an unset variable and one set to the empty string are separate cases.
        std::optional<std::string> lc_all, lc_ctype, lang;
        std::string name;
    };
    // The character set is what follows the dot, in either spelling of UTF-8 and without a
    // modifier such as "@euro". LC_ALL set to C hides the two UTF-8 values below it, while an
    // empty LC_ALL is passed over. With no variable set the device is ascii.
    const std::vector<device> cases = {
        {{}, {}, "C.UTF-8", "utf8"},
        {{}, {}, "en_US.utf8", "utf8"},
        {{}, {}, "de_DE.ISO-8859-1", "latin1"},
        {{}, {}, "C", "ascii"},
        {{}, {}, {}, "ascii"},
        {{}, "ja_JP.UTF-8", "C", "utf8"},
        {"C", "ja_JP.UTF-8", "C.UTF-8", "ascii"},
        {"", {}, "fr_FR.UTF-8@euro", "utf8"},
    };
    for (const device &each : cases) {
        // The variables are set before reset_state, so that the table is built under the locale of
        // this case.
        scoped_env all("LC_ALL", each.lc_all), ctype("LC_CTYPE", each.lc_ctype), lang("LANG", each.lang);
        tovik::reset_state();
        EXPECT_EQ(getval("NROFF"), "nroff -mandoc -T" + each.name) << each.lang.value_or("-");
        EXPECT_EQ(getval("NEQN"), "neqn -T" + each.name) << each.lang.value_or("-");
    }
    // Both possible answers have four letters, so substr drops just the newline that echo adds.
    EXPECT_EQ(getval("PAGER"), tovik_test::shell_output("command -v less >/dev/null && echo less || echo more")
                                   .substr(0, 4));
}

TEST_F(configuration, decompression_commands_by_extension)
{
    struct expander {
        std::string conf;
        std::optional<std::string> hp;
        std::string file;
        // Nothing means the file has no decompressor; an empty string means its extension is
        // listed without a command.
        std::optional<std::string> command;
    };
    // Extension lines replace the built-in choice: with just .gz listed, a .bz2 page has no
    // command. A dot in a directory name, as in man.d, is no extension of the page. When hp is
    // set, the suffix is looked for on the directory, so man1.Z/ls.1 matches while man1/ls.1.Z
    // does not, nor does a path too short to hold such a directory.
    const std::vector<expander> cases = {
        {"", {}, "/usr/man/man1/ls.1.bz2", "bzip2 -dc"},
        {"", {}, "/usr/man/man1/ls.1", {}},
        {"", {}, "/usr/man/man1/ls", {}},
        {"", {}, "/usr/man.d/man1/ls", {}},
        {"", {}, ".bz2", "bzip2 -dc"},
        {"COMPRESS_EXT .gz\nDECOMPRESS gzip -dc\n", {}, "/m/man1/ls.1.gz", "gzip -dc"},
        {".gz gzip -dc\n", {}, "/m/man1/ls.1.gz", "gzip -dc"},
        {".gz gzip -dc\n", {}, "/m/man1/ls.1.bz2", {}},
        {".gz gzip -dc\n.Z\n", {}, "/m/man1/ls.1.Z", ""},
        {".Z uncompress -c\n", ".Z", "/m/man1.Z/ls.1", "uncompress -c"},
        {".Z uncompress -c\n", ".Z", "/m/man1/ls.1.Z", {}},
        {".Z uncompress -c\n", ".Z", "ls.1.Z", {}},
        {".Z uncompress -c\n", ".Z", "Z/ls", {}},
        {"", ".bz2", "/m/man1.bz2/ls.1", "bzip2 -dc"},
    };
    for (const expander &each : cases) {
        tovik::reset_state();
        read(each.conf);
        // Assigned in each round, even when empty, so that a suffix from an earlier case cannot
        // linger.
        opt.dohp = each.hp;
        EXPECT_EQ(get_expander(each.file), each.command) << each.conf << " " << each.file;
    }
}

TEST_F(configuration, a_configuration_line_without_a_newline_through_the_program)
{
    std::string conf = t.file("last.conf", "PAGER more");
    // With no page named, -w prints the manual path, which is empty here because MANPATH is, hence
    // the single newline on standard output. The refused line leaves the pager at less, and the
    // status is still 0.
    auto result = run_tovik({"-d", "-w"}, {{"MAN_CONF", conf}, {"MANPATH", ""}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "Reading config file " + conf + "\nconfiguration line too long\nconfiguration file " + conf +
                              " has an error\n\npager: less\n");
    EXPECT_EQ(result.out, "\n");
}

} // namespace
