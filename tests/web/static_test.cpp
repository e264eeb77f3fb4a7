// The static site of the test tree, written by darvaze-static: every file
// it should hold, every link of every page leading to a file that is
// there, cross-references to pages that do not exist left as text, and
// the keyword index well-formed; a site directory with links planted in
// it, a tree with a neighbour it must not publish; the worker processes
// that convert.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "run_program.h"
#include "spawn.h"
#include "web_tree.h"
#include "workers.h"

namespace {

// A file that cannot be opened reads as an empty string, with no error. A check that some text is
// absent therefore needs another beside it that expects text from the same file, or it would pass
// on a missing page.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// gtest makes a new fixture object for each test, so the tree, the output directory and the result
// are static: the export runs once for the suite, and the tests only read what it left.
class Site : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tree_ = new test_support::temp_dir;
        out_ = new test_support::temp_dir;
        std::string man = web_test::write_tree(*tree_);
        // refs names hello and greet, which exist, and nothere, which does not. The header in
        // angle brackets must not turn into a file: link.
        tree_->write("man/man1/refs.1", ".TH REFS 1\n.SH NAME\nrefs \\- cross-references\n.SH DESCRIPTION\n"
                                        "Include <stdio.h> as\n.B #include <stdio.h>\n.PP\n"
                                        "See nothere(1), hello(3), greet(1) and\n.BR c++ (1).\n");
        tree_->write("man/man1/c++.1", ".TH C++ 1\n.SH NAME\nc++ \\- a name with pluses\n");
        tree_->write("man/man3/Locale::Maketext.3", ".TH L 3\n.SH NAME\nLocale::Maketext \\- colons\n"
                                                    ".SH SEE ALSO\nrefs(1)\n");
        test_support::program_call call;
        call.program = DARVAZE_STATIC_BINARY;
        call.args = {"--manpath", man, "--jobs", "2", out_->path() + "/site"};
        // The exit status is kept, not checked here; tests check it and print the program's
        // messages when it is not 0.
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

test_support::temp_dir *Site::tree_;
test_support::temp_dir *Site::out_;
test_support::program_result *Site::result_;

TEST_F(Site, EveryPageAndIndexIsWritten)
{
    ASSERT_EQ(result_->status, 0) << result_->out << result_->err;
    // Nine is the six pages of write_tree, shared.3 among them, plus the three written in set-up.
    EXPECT_NE(result_->out.find("wrote 9 pages"), std::string::npos) << result_->out;
    EXPECT_NE(result_->out.find("peak memory"), std::string::npos) << result_->out;
    for (const char *file : {"index.html", "manual.css", "search.html", "keywords.json", "man1/index.html",
                             "man3/index.html", "man1/greet.1.html", "man1/farewell.1.html", "man1/alias.1.html",
                             "man1/c++.1.html", "man3/hello.3.html", "man3/xtra.3x.html",
                             "man3/Locale::Maketext.3.html"})
        EXPECT_TRUE(std::filesystem::is_regular_file(site() + "/" + file)) << file;
    std::string hello = read_file(site() + "/man3/hello.3.html");
    // This sentence stands in shared.3, so finding it in hello's page shows that the .so request
    // was followed to a file stored compressed.
    EXPECT_NE(hello.find("Shared text from an included file."), std::string::npos);
    EXPECT_NE(hello.find("<META CHARSET=\"UTF-8\">"), std::string::npos);
    EXPECT_NE(hello.find("HREF=\"../manual.css\""), std::string::npos);
    std::string contents = read_file(site() + "/index.html");
    EXPECT_NE(contents.find("<A HREF=\"man1/index.html\">Section 1</A></TD><TD>User Commands"), std::string::npos)
        << contents;
    std::string index = read_file(site() + "/man1/index.html");
    EXPECT_NE(index.find("say goodbye"), std::string::npos) << index;
}

TEST_F(Site, EveryLinkLeadsToAFileOfTheSite)
{
    // Without a site the directory walk below would throw, so a failed export stops the test here.
    ASSERT_EQ(result_->status, 0) << result_->err;
    std::size_t checked = 0;
    std::vector<std::string> broken = web_test::broken_site_links(site(), checked);
    // gtest builds the message only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(broken.empty()) << broken.size() << " broken, the first: " << broken.front();
    // A site with hardly any links would have none broken either; the lower bound keeps the test
    // from passing that way.
    EXPECT_GT(checked, 60u);
}

TEST_F(Site, CrossReferencesResolveOrStayText)
{
    std::string refs = read_file(site() + "/man1/refs.1.html");
    EXPECT_NE(refs.find("<A HREF=\"../man3/hello.3.html\">hello</A>"), std::string::npos) << refs;
    EXPECT_NE(refs.find("<A HREF=\"../man1/greet.1.html\">greet</A>"), std::string::npos) << refs;
    // Name and section are found with no tag between them, and the next check finds no file name
    // made from them: the reference stayed text.
    EXPECT_NE(refs.find("nothere(1)"), std::string::npos) << refs;
    EXPECT_EQ(refs.find("nothere.1"), std::string::npos) << refs;
    EXPECT_EQ(refs.find("file:"), std::string::npos) << refs;
    std::string colons = read_file(site() + "/man3/Locale::Maketext.3.html");
    EXPECT_NE(colons.find("<A HREF=\"../man1/refs.1.html\">refs</A>"), std::string::npos) << colons;
    // A link to the page with colons cannot pass for a scheme.
    std::string index = read_file(site() + "/man3/index.html");
    EXPECT_NE(index.find("HREF=\"Locale%3A%3AMaketext.3.html\""), std::string::npos) << index;
    EXPECT_NE(read_file(site() + "/man1/index.html").find("HREF=\"c++.1.html\""), std::string::npos);
}

TEST_F(Site, KeywordIndexIsJsonOfEveryPage)
{
    test_support::program_call call;
    call.program = "/usr/bin/python3";
    // With -c, the first argument after the script is sys.argv[1]. Malformed JSON raises an error
    // in the script, so the status is then not 0.
    call.args = {"-c",
                 "import json,sys; d=json.load(open(sys.argv[1])); "
                 "print(len(d['pages'])); print([p for p in d['pages'] if p[0]=='farewell'][0])",
                 site() + "/keywords.json"};
    test_support::program_result r = test_support::run_program(call);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "9\n['farewell', '1', 'say goodbye', 'man1/farewell.1.html', 'en', '1']\n");
}

}  // namespace

namespace {

// A tree beside a file it must not publish, and a page that speaks.
struct hostile_export {
    test_support::temp_dir tree, out, elsewhere;
    std::string man;

    hostile_export()
    {
        man = web_test::write_tree(tree);
        tree.write("secret", "NEIGHBOUR-SECRET\n");
        // The page asks for the neighbour twice, by a relative name and by its full path. The word
        // "after" follows both requests, so finding it in the output shows that conversion went on
        // past them.
        tree.write("man/man1/neighbour.1", ".TH NEIGHBOUR 1\n.SH NAME\nneighbour \\- reaches beside the tree\n"
                                           ".SH DESCRIPTION\n.so secret\n.so " +
                                               tree.path() + "/secret\nafter\n");
        tree.write("man/man1/talk.1", ".TH TALK 1\n.SH NAME\ntalk \\- speaks\n.tm hello from the page\n");
    }

    // Kept apart from the constructor so that a test can plant links under site() first.
    test_support::program_result run() const
    {
        test_support::program_call call;
        call.program = DARVAZE_STATIC_BINARY;
        call.args = {"--manpath", man, "--jobs", "2", site()};
        return test_support::run_program(call);
    }

    std::string site() const { return out.path() + "/site"; }
};

}  // namespace

// A link planted where a directory of the site goes ends the export with a
// message; nothing is written where it leads.
TEST(SiteHostile, LinkedDirectoryInTheSiteIsRefused)
{
    hostile_export h;
    std::filesystem::create_directories(h.site());
    // The site directory is real and only man1 is a link. Without the link the rest would test an
    // ordinary export, hence the ASSERT.
    ASSERT_EQ(symlink(h.elsewhere.path().c_str(), (h.site() + "/man1").c_str()), 0);
    test_support::program_result r = h.run();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(h.site() + "/man1 is not a directory of the site"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(h.elsewhere.path()));
}

// Links and hard links planted where pages go are replaced, never written
// through; what the tree's neighbour holds stays out of the site; the
// converter's messages name their page.
TEST(SiteHostile, PlantedFilesAreReplacedAndNeighboursStayOut)
{
    hostile_export h;
    std::string victim = h.elsewhere.write("victim", "VICTIM\n");
    std::string other = h.elsewhere.write("other", "OTHER\n");
    std::filesystem::create_directories(h.site() + "/man1");
    ASSERT_EQ(symlink(victim.c_str(), (h.site() + "/man1/greet.1.html").c_str()), 0);
    // A hard link shares its contents with the other name, so writing into the page in place would
    // change that file too. Both directories must be on one file system, or link fails and the
    // test stops here.
    ASSERT_EQ(link(other.c_str(), (h.site() + "/man1/farewell.1.html").c_str()), 0);
    test_support::program_result r = h.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(victim), "VICTIM\n");
    EXPECT_EQ(read_file(other), "OTHER\n");
    EXPECT_FALSE(std::filesystem::is_symlink(h.site() + "/man1/greet.1.html"));
    EXPECT_NE(read_file(h.site() + "/man1/greet.1.html").find("<H1>GREET</H1>"), std::string::npos);
    EXPECT_NE(read_file(h.site() + "/man1/farewell.1.html").find("<H1>FAREWELL</H1>"), std::string::npos);
    std::string neighbour = read_file(h.site() + "/man1/neighbour.1.html");
    EXPECT_EQ(neighbour.find("NEIGHBOUR-SECRET"), std::string::npos) << neighbour;
    EXPECT_NE(neighbour.find("after"), std::string::npos) << neighbour;
    EXPECT_NE(r.err.find("darvaze-static: " + h.man + "/man1/talk.1: hello from the page\n"), std::string::npos)
        << r.err;
    // Every message names its page.
    std::istringstream lines(r.err);
    // rfind from position 0 can match only at the start of the line, so 0 means that the line
    // begins with the prefix.
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("darvaze-static: " + h.man + "/man1/", 0), 0u) << line;
}

// Worker processes: each item answered once; an item whose worker dies
// (a signal, its time ran out) is told as lost, and the rest go on.
TEST(Workers, EveryItemIsDoneOrToldLost)
{
    using namespace darvaze;
    std::vector<std::string> answers(12);
    std::map<std::size_t, std::string> lost;
    // The work runs in a worker process, so it hands its result back as a string and the callbacks
    // below record it. Item 3 kills its own worker with a signal that cannot be caught.
    auto work = [](std::size_t k) -> std::string {
        if (k == 3)
            raise(SIGKILL);
        if (k == 7) {
            plan_overrun({"workers test", -1, {}, 3});
            deadline_guard guard(deadline_clock::now() + std::chrono::milliseconds(100), "item 7 ran too long");
            // pause returns once a signal handler has run; the loop waits again, so item 7 never
            // answers and is left to its 100 ms deadline.
            for (;;)
                pause();
        }
        // Item 2 returns two lines and is expected as "item 2 in two lines": the line break
        // arrives as a space.
        return "item " + std::to_string(k) + "\nin two lines";
    };
    std::string problem;
    ASSERT_TRUE(run_workers(
        answers.size(), 3, work, [&](std::size_t k, const std::string &line) { answers[k] = line; },
        [&](std::size_t k, const std::string &why) { lost[k] = why; }, problem))
        << problem;
    for (std::size_t k = 0; k < answers.size(); ++k) {
        if (k == 3 || k == 7)
            EXPECT_EQ(answers[k], "") << k;
        else
            EXPECT_EQ(answers[k], "item " + std::to_string(k) + " in two lines") << k;
    }
    // Checked before lost[3] and lost[7] are read, because operator[] adds an empty entry for a
    // key that is not there. Exactly two also means that no other item was lost.
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_NE(lost[3].find("signal 9"), std::string::npos) << lost[3];
    EXPECT_EQ(lost[7], "it ran beyond its time");
}
