// The static site in every language: the pages of each language in their
// own directories, with the same links as the front's (their language on
// <HTML>, their other languages, cross-references to the page in the same
// language where there is one), the contents of each language, and the
// section indexes by initials.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "run_program.h"
#include "site_pages.h"
#include "web_tree.h"

using namespace darvaze;

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SiteLanguages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tree_ = new test_support::temp_dir;
        out_ = new test_support::temp_dir;
        std::string man = web_test::write_tree(*tree_);
        tree_->write("man/de/man1/greet.1", ".TH GREET 1\n.SH BEZEICHNUNG\ngreet \\- der Welt Hallo sagen\n"
                                            ".SH SIEHE AUCH\n.BR farewell (1),\n.BR pidof (1)\n");
        tree_->write("man/de/man1/pidof.1", ".TH PIDOF 1\n.SH BEZEICHNUNG\npidof \\- Prozesskennung finden\n"
                                            ".SH SIEHE AUCH\n.BR greet (1)\n");
        tree_->write("man/fr/man1/pidof.1", ".TH PIDOF 1\n.SH NOM\npidof \\- trouver un processus\n");
        test_support::program_call call;
        call.program = DARVAZE_STATIC_BINARY;
        call.args = {"--manpath", man, "--jobs", "2", out_->path() + "/site"};
        result_ = new test_support::program_result(test_support::run_program(call));
    }

    static void TearDownTestSuite()
    {
        delete result_;
        delete out_;
        delete tree_;
    }

    static std::string site() { return out_->path() + "/site"; }

    static test_support::temp_dir *tree_, *out_;
    static test_support::program_result *result_;
};

test_support::temp_dir *SiteLanguages::tree_;
test_support::temp_dir *SiteLanguages::out_;
test_support::program_result *SiteLanguages::result_;

TEST_F(SiteLanguages, EveryLanguageInItsDirectory)
{
    ASSERT_EQ(result_->status, 0) << result_->out << result_->err;
    EXPECT_NE(result_->out.find("wrote 9 pages"), std::string::npos) << result_->out;
    for (const char *file : {"index.html", "man1/greet.1.html", "de/index.html", "de/man1/index.html",
                             "de/man1/greet.1.html", "de/man1/pidof.1.html", "fr/index.html", "fr/man1/pidof.1.html"})
        EXPECT_TRUE(std::filesystem::is_regular_file(site() + "/" + file)) << file;
    // A German page: its language, its other languages, and links to the
    // German page where there is one, else to the English one.
    std::string greet = read_file(site() + "/de/man1/greet.1.html");
    EXPECT_NE(greet.find("<HTML LANG=\"de\">"), std::string::npos) << greet;
    EXPECT_NE(greet.find("<LINK REL=\"alternate\" HREFLANG=\"en\" HREF=\"../../man1/greet.1.html\">"),
              std::string::npos)
        << greet;
    EXPECT_NE(greet.find("<A HREF=\"../../man1/farewell.1.html\">farewell</A>"), std::string::npos) << greet;
    EXPECT_NE(greet.find("<A HREF=\"../../de/man1/pidof.1.html\">pidof</A>"), std::string::npos) << greet;
    EXPECT_NE(greet.find("HREF=\"../../manual.css\""), std::string::npos) << greet;
    EXPECT_NE(greet.find("<A HREF=\"../../de/index.html\">Manual</A>"), std::string::npos) << greet;
    // The English page leads to the German one.
    std::string english = read_file(site() + "/man1/greet.1.html");
    EXPECT_NE(english.find("<HTML LANG=\"en\">"), std::string::npos);
    EXPECT_NE(english.find("<LINK REL=\"alternate\" HREFLANG=\"de\" HREF=\"../de/man1/greet.1.html\">"),
              std::string::npos)
        << english;
    EXPECT_NE(english.find("HREFLANG=\"de\" LANG=\"de\">Deutsch</A>"), std::string::npos);
    // A page that English lacks leads to its other languages.
    std::string pidof = read_file(site() + "/fr/man1/pidof.1.html");
    EXPECT_NE(pidof.find("HREFLANG=\"de\" HREF=\"../../de/man1/pidof.1.html\""), std::string::npos) << pidof;
    // The contents list the languages with their counts.
    std::string contents = read_file(site() + "/index.html");
    EXPECT_NE(contents.find("<A HREF=\"de/index.html\" HREFLANG=\"de\" LANG=\"de\">Deutsch</A> "
                            "<SPAN CLASS=\"quiet\">(2)</SPAN>"),
              std::string::npos)
        << contents;
    std::string german = read_file(site() + "/de/index.html");
    EXPECT_NE(german.find("<A HREF=\"man1/index.html\">Section 1</A>"), std::string::npos) << german;
    EXPECT_NE(german.find("<A HREF=\"../index.html\" HREFLANG=\"en\""), std::string::npos) << german;
    EXPECT_NE(read_file(site() + "/de/man1/index.html").find("Prozesskennung finden"), std::string::npos);
}

TEST_F(SiteLanguages, EveryLinkLeadsToAFileOfTheSite)
{
    ASSERT_EQ(result_->status, 0) << result_->err;
    std::size_t checked = 0;
    std::vector<std::string> broken = web_test::broken_site_links(site(), checked);
    EXPECT_TRUE(broken.empty()) << broken.size() << " broken, the first: " << broken.front();
    EXPECT_GT(checked, 80u);
    std::string json = read_file(site() + "/keywords.json");
    EXPECT_NE(json.find("[\"pidof\",\"1\",\"Prozesskennung finden\",\"de/man1/pidof.1.html\",\"de\",\"1\"]"),
              std::string::npos)
        << json;
}

// A section's index by initials: one file per letter, a letter of many
// pages split by its next letter, the first letter that has pages (not
// "#") as the section's own index.
TEST(SitePages, SectionIndexesByInitials)
{
    std::vector<index_entry> entries;
    auto add = [&](const std::string &name) {
        index_entry e;
        e.id = static_cast<std::int64_t>(entries.size() + 1);
        e.name = name;
        e.section = e.dir_section = "1";
        e.language = "en";
        entries.push_back(e);
    };
    add("2to3");
    for (int i = 0; i < 30; ++i)
        add("apple" + std::to_string(i));
    for (int i = 0; i < 700; ++i)
        add("gawk" + std::to_string(i));
    for (int i = 0; i < 400; ++i)
        add("gbar" + std::to_string(i));
    add("g++");
    std::vector<const index_entry *> pages;
    for (const index_entry &e : entries)
        pages.push_back(&e);
    std::map<std::string, std::string> files;
    for (site_file &f : site_index_files(pages))
        files[f.path] = std::move(f.content);
    for (const char *file : {"man1/index.html", "man1/index-a.html", "man1/index-0.html", "man1/index-g.html",
                             "man1/index-ga.html", "man1/index-gb.html", "man1/index-g0.html", "index.html",
                             "search.html", "keywords.json"})
        EXPECT_TRUE(files.count(file)) << file;
    EXPECT_EQ(files["man1/index.html"], files["man1/index-a.html"]);
    EXPECT_EQ(files["man1/index-g.html"], files["man1/index-ga.html"]);
    const std::string &ga = files["man1/index-ga.html"];
    EXPECT_NE(ga.find("<STRONG>Ga</STRONG>"), std::string::npos) << ga;
    EXPECT_NE(ga.find("<A HREF=\"index-gb.html\">Gb</A>"), std::string::npos) << ga;
    EXPECT_NE(ga.find("<A HREF=\"index-g0.html\">G#</A>"), std::string::npos) << ga;
    EXPECT_NE(ga.find("700 of 1132 pages"), std::string::npos) << ga;
    EXPECT_NE(files["man1/index-g0.html"].find("g++(1)"), std::string::npos);
    EXPECT_NE(files["man1/index-0.html"].find("2to3(1)"), std::string::npos);
}

}  // namespace
