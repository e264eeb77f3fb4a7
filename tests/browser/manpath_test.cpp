// The manual path: its elements, language and other-system directories,
// relative and drive-letter elements, duplicates and limits.
#include "manpath.h"
#include "options.h"
#include "tovik_test.h"

#include <filesystem>
#include <unistd.h>

namespace {

using namespace tovik;
using tovik_test::capture;
using tovik_test::run_tovik;
using tovik_test::scoped_env;
using tovik_test::sjis;
using tovik_test::system_manual_path;
using tovik_test::tree;

// Checks how the manual path is put together from the -M option, MANPATH, the language variables
// and the other-system name. Most tests set these inputs, have init_manpath() fill the global
// manpath, and compare its directory list; the last runs the program under the name manpath. The
// path is built once and then kept, so a test that builds again must call reset_state() first and
// then set its options anew, because the reset clears them.
class manual_path : public tovik_test::fresh_browser {
protected:
    void SetUp() override
    {
        fresh_browser::SetUp();
        // b has no ja_JP.SJIS, fr or sun directory, which shows that a language or system
        // directory is added just where it exists.
        for (const char *dir : {"a", "a/ja", "a/ja_JP.SJIS", "a/fr", "a/sun", "b", "b/ja", "work/man/ja"})
            t.dir(dir);
        // An existing name that is not a directory, to show that such an element is dropped.
        t.file("plain-file", "");
    }
    // Returns a copy of the list. Without a reset since the last build it would return the earlier
    // path again.
    std::vector<std::string> build()
    {
        init_manpath();
        return manpath.mandirlist;
    }
    std::string at(const std::string &relative) const { return t.at(relative); }
    tree t;
};

TEST_F(manual_path, elements_and_language_directories)
{
    struct path_case {
        std::string manpath;
        tovik_test::env_list languages;
        std::vector<std::string> expected;
    };
    // A repeated directory keeps its first place, and empty elements are skipped. Language
    // directories go before their parent: ja_JP.SJIS gives a/ja, a/ja_JP.SJIS, a. An empty
    // language in LANG stands for the directory itself, so ";ja" gives a before a/ja. LANGUAGE is
    // taken ahead of LC_MESSAGES.
    const std::vector<path_case> cases = {
        {at("missing") + ";" + at("b"), {}, {at("b")}},
        {at("a") + ";" + at("b") + ";" + at("a"), {}, {at("a"), at("b")}},
        {";;" + at("a") + ";", {}, {at("a")}},
        {at("a"), {{"LANG", "ja"}}, {at("a/ja"), at("a")}},
        {at("a"), {{"LANG", "ja_JP.SJIS"}}, {at("a/ja"), at("a/ja_JP.SJIS"), at("a")}},
        {at("a") + ";" + at("b"), {{"LANG", "ja_JP.SJIS"}}, {at("a/ja"), at("a/ja_JP.SJIS"), at("a"), at("b/ja"), at("b")}},
        {at("a"), {{"LANG", ";ja"}}, {at("a"), at("a/ja")}},
        {at("a"), {{"LANG", "fr;ja"}}, {at("a/fr"), at("a/ja"), at("a")}},
        {at("a"), {{"LC_MESSAGES", "fr"}, {"LANGUAGE", "ja"}, {"LANG", "C"}}, {at("a/ja"), at("a/fr"), at("a")}},
        {at("a"), {{"LANG", "de_DE"}}, {at("a")}},
        {at("plain-file") + ";" + at("a"), {}, {at("a")}},
        {"", {}, {}},
    };
    for (const path_case &each : cases) {
        tovik::reset_state();
        scoped_env manpath_variable("MANPATH", each.manpath);
        // The guards are kept in a vector so that the variables stay set until build() has run,
        // and are released at the end of the case.
        std::vector<std::unique_ptr<scoped_env>> languages;
        for (const auto &[name, value] : each.languages)
            languages.push_back(std::make_unique<scoped_env>(name, value));
        EXPECT_EQ(build(), each.expected) << each.manpath;
    }
}

TEST_F(manual_path, the_option_wins_over_the_variable_even_when_empty)
{
    scoped_env manpath_variable("MANPATH", at("b"));
    opt.opt_manpath = at("a");
    EXPECT_EQ(build(), std::vector<std::string>{at("a")});

    tovik::reset_state();
    // An option that is given but empty still counts: the path is empty and does not fall back to
    // b from MANPATH.
    opt.opt_manpath = "";
    EXPECT_EQ(build(), std::vector<std::string>{});
}

TEST_F(manual_path, another_system_replaces_the_directory_itself)
{
    opt.opt_manpath = at("a") + ";" + at("b");
    opt.alt_system = 1;
    opt.alt_system_name = "sun";
    scoped_env lang("LANG", "ja");
    // b has no sun directory and drops out altogether, and LANG adds no a/ja, because languages
    // are not looked for in a itself once a system is named.
    EXPECT_EQ(build(), std::vector<std::string>{at("a/sun")});

    tovik::reset_state();
    opt.opt_manpath = at("a");
    opt.alt_system = 1;
    opt.alt_system_name = "";
    // An empty system name leaves the directory as it is.
    EXPECT_EQ(build(), std::vector<std::string>{at("a")});
}

TEST_F(manual_path, relative_elements_are_joined_to_the_working_directory)
{
    tovik_test::scoped_cwd here(at("work"));
    // Read back from the system rather than taken from the tree, because the temporary directory
    // may be reached through a symbolic link and the two spellings would differ.
    const std::string cwd = std::filesystem::current_path().string();
    const std::string parent = cwd.substr(0, cwd.rfind('/'));
    // The last name of the tree's own path, needed to climb out of the tree and come back in.
    const std::string base = parent.substr(parent.rfind('/') + 1);
    // A directory really called "c:" under work. The element c:/man is nevertheless kept as
    // written, not joined to the working directory.
    t.dir("work/c:/man");
    // The backslash is an ordinary character of this one name, so the element is joined like any
    // other relative one.
    t.dir("work/man\\ja");
    struct relative {
        std::string element;
        std::vector<std::string> expected;
    };
    // A leading "./" is removed, so man/ja and ./man/ja become the same string and count as
    // duplicates. Only the first "../" is resolved: "../../base/a" keeps its second one after the
    // parent.
    const std::vector<relative> cases = {
        {"man/ja", {cwd + "/man/ja"}},
        {"./man/ja", {cwd + "/man/ja"}},
        {"../a", {parent + "/a"}},
        {"../../" + base + "/a", {parent + "/../" + base + "/a"}},
        {"c:/man", {"c:/man"}},
        {"man\\ja", {cwd + "/man\\ja"}},
        {"man/ja;./man/ja", {cwd + "/man/ja"}},
    };
    for (const relative &each : cases) {
        tovik::reset_state();
        opt.opt_manpath = each.element;
        EXPECT_EQ(build(), each.expected) << each.element;
    }
}

TEST_F(manual_path, over_long_and_numerous_elements_are_dropped_without_harm)
{
    std::string many;
    // Gives 6000 elements, of which a single directory survives: the copies of a are duplicates
    // and the others do not exist.
    for (int i = 0; i < 3000; ++i)
        many += at("a") + ";" + at("missing" + std::to_string(i)) + ";";
    const std::string long_absolute = "/" + std::string(10000, 'x');
    const std::string long_relative(10000, 'y');
    const std::string long_language(6000, 'l');
    struct extreme {
        std::string manpath;
        std::string lang;
        std::vector<std::string> expected;
    };
    const std::vector<extreme> cases = {
        {many, "", {at("a")}},
        {long_absolute + ";" + at("b"), "", {at("b")}},
        {long_relative + ";" + at("b"), "", {at("b")}},
        {at("a"), long_language, {at("a")}},
        {long_absolute, long_language, {}},
        {std::string(20000, ';'), "", {}},
    };
    for (const extreme &each : cases) {
        tovik::reset_state();
        opt.opt_manpath = each.manpath;
        // An empty lang in the table stands for the variable being unset, not for an empty value.
        scoped_env lang("LANG", each.lang.empty() ? std::nullopt : std::optional<std::string>(each.lang));
        EXPECT_EQ(build(), each.expected);
    }
}

TEST_F(manual_path, built_once_and_printed_joined_by_semicolons)
{
    opt.opt_manpath = at("a") + ";" + at("b");
    init_manpath();
    // The option is changed after the path was built. The second init_manpath() must not take
    // notice, so a;b is still printed.
    opt.opt_manpath = at("b");
    auto printed = capture([] {
        init_manpath();
        prmanpath();
    });
    EXPECT_EQ(printed.out, at("a") + ";" + at("b") + "\n");

    // The reset also drops the option, and with no MANPATH either the system's default path is
    // expected.
    tovik::reset_state();
    auto system = capture([] {
        init_manpath();
        prmanpath();
    });
    EXPECT_EQ(system.out, system_manual_path() + "\n");

    tovik::reset_state();
    // A MANPATH that is set but empty differs from one that is unset: it gives an empty path,
    // printed as a bare newline.
    scoped_env empty_variable("MANPATH", "");
    auto empty = capture([] {
        init_manpath();
        prmanpath();
    });
    EXPECT_EQ(empty.out, "\n");
}

TEST_F(manual_path, additions_are_reported_under_debug)
{
    opt.debug = 1;
    // a is named twice but reported once, so the lines stand for directories really added and not
    // for elements read.
    opt.opt_manpath = at("a") + ";" + at("a");
    scoped_env lang("LANG", "ja");
    auto result = capture([] { init_manpath(); });
    EXPECT_EQ(result.err, sjis(at("a/ja") + " を manpath に加えます。\n" + at("a") + " を manpath に加えます。\n"));
    EXPECT_EQ(result.out, "");

    tovik::reset_state();
    // Set again because the reset has cleared the options. The locale chosen below changes the
    // language of the report.
    opt.debug = 1;
    opt.opt_manpath = at("a");
    scoped_env english("LANG", "en_GB");
    auto in_english = capture([] { init_manpath(); });
    EXPECT_EQ(in_english.err, "manual path: adding " + at("a") + "\n");
}

TEST_F(manual_path, the_manpath_program_prints_it)
{
    tree bin;
    // The program prints the path when it is started under this name, so the link's name matters.
    // It lives in a tree of its own, apart from the manual directories.
    std::string link = bin.at("manpath");
    ASSERT_EQ(::symlink(TOVIK_BINARY, link.c_str()), 0);
    std::string conf = t.file("man.conf", "");
    struct printed {
        std::vector<std::string> args;
        tovik_test::env_list env;
        std::string out;
    };
    const std::vector<printed> cases = {
        {{}, {{"MANPATH", at("a") + ";" + at("missing") + ";" + at("b")}}, at("a") + ";" + at("b") + "\n"},
        {{}, {{"MANPATH", at("a")}, {"LANG", "ja_JP.SJIS"}}, at("a/ja") + ";" + at("a/ja_JP.SJIS") + ";" + at("a") + "\n"},
        {{"-M", at("b")}, {{"MANPATH", at("a")}}, at("b") + "\n"},
        {{"-M", ""}, {{"MANPATH", at("a")}}, "\n"},
        {{"-m", "sun"}, {{"MANPATH", at("a") + ";" + at("b")}}, at("a/sun") + "\n"},
        {{}, {}, system_manual_path() + "\n"},
        {{}, {{"MANPATH", ""}}, "\n"},
        {{"-M", "man/ja"}, {}, at("work/man/ja") + "\n"},
    };
    for (const printed &each : cases) {
        tovik_test::env_list env = each.env;
        env.push_back({"MAN_CONF", conf});
        // Runs the link instead of the usual binary, with work as the working directory, from
        // which the last case resolves man/ja.
        auto result = run_tovik(each.args, env, at("work"), link);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, each.out);
        EXPECT_EQ(result.err, "");
    }
}

} // namespace
