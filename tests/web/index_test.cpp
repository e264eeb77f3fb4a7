// The index of the manual and the searches over it, in-process: NAME
// lines read from troff, lookups by name in every form the search box
// takes, the keyword search, and the index file kept in its cache
// directory: stored once, rebuilt when the tree changes, rebuilt when
// damaged, never read or written through a link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "manual_index.h"
#include "name_line.h"
#include "run_program.h"
#include "search.h"

using namespace darvaze;

namespace {

TEST(NameLine, ManAndMdocPages)
{
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {".TH LS 1\n.SH NAME\nls \\- list directory contents\n.SH SYNOPSIS\n", "ls", "list directory contents"},
        {".SH \"NAME\"\n\\fBgrep\\fR, egrep \\- print lines that match patterns\n", "grep, egrep",
         "print lines that match patterns"},
        {".SH NAME\n.B printf\n\\- formatted output conversion\n.SH X\n", "printf", "formatted output conversion"},
        {".SH NAME\nfoo \\(em a \\*(lqquoted\\*(rq \\f(CWthing\\fP\n", "foo", "a quoted thing"},
        {".Sh NAME\n.Nm ls ,\n.Nm dir\n.Nd list directory contents\n.Sh SYNOPSIS\n", "ls, dir",
         "list directory contents"},
        {".SH NAME\nname only, no dash\n", "", "name only, no dash"},
        {".TH X 1\n.SH DESCRIPTION\nno NAME section\n", "", ""},
        {".SH NAME\nbad \\- bytes \xff\xfe kept out, \xc3\xa9 kept\n", "bad", "bytes kept out, \xc3\xa9 kept"},
    };
    for (const auto &[page, names, description] : cases) {
        SCOPED_TRACE(page);
        name_line line = read_name_line(page);
        EXPECT_EQ(line.names, names);
        EXPECT_EQ(line.description, description);
    }
}

// A small tree: a name in two sections, case variants, a subsection, a
// link page, a compressed page, and a name with a dot.
class Index : public ::testing::Test {
protected:
    void SetUp() override
    {
        man_ = tree_.path() + "/man";
        tree_.write("man/man1/ls.1", ".TH LS 1\n.SH NAME\nls \\- list directory contents\n");
        tree_.write("man/man1/printf.1", ".TH PRINTF 1\n.SH NAME\nprintf \\- format and print data\n");
        tree_.write("man/man3/printf.3", ".TH PRINTF 3\n.SH NAME\nprintf \\- formatted output conversion\n");
        tree_.write("man/man3/printw.3x", ".TH PRINTW 3x\n.SH NAME\nprintw \\- print formatted output in windows\n");
        tree_.write("man/man5/ssh_config.5", ".TH SSH_CONFIG 5\n.SH NAME\nssh_config \\- OpenSSH client configuration file\n");
        tree_.write("man/man1/CA.pl.1ssl", ".TH CA.PL 1SSL\n.SH NAME\nCA.pl \\- friendlier interface for OpenSSL\n");
        tree_.write("man/man1/dir.1", ".so man1/ls.1\n");
        tree_.write("man/man8/mount.8", ".TH MOUNT 8\n.SH NAME\nmount \\- mount a filesystem\n");
        tree_.write("man/man1/gz.1", ".TH GZ 1\n.SH NAME\ngz \\- a compressed page\n");
        test_support::program_call gzip;
        gzip.program = "/bin/gzip";
        gzip.args = {"-n", man_ + "/man1/gz.1"};
        ASSERT_EQ(test_support::run_program(gzip).status, 0);
        cache_ = cache_root_.path() + "/cache";
    }

    std::shared_ptr<const manual_index> build()
    {
        std::string problem;
        std::string bytes = build_index_bytes({man_}, nullptr, 2, problem);
        auto index = manual_index::from_bytes({}, problem, {}, std::move(bytes));
        EXPECT_TRUE(index) << problem;
        return index;
    }

    settings configured()
    {
        settings s;
        s.manpath = {man_};
        s.sections = {"1", "8", "2", "3", "4", "5", "6", "7", "9"};
        s.cache = cache_;
        return s;
    }

    static std::string label(const index_entry *e) { return std::string(e->name) + "(" + std::string(e->section) + ")"; }

    test_support::temp_dir tree_, cache_root_;
    std::string man_, cache_;
};

TEST_F(Index, EntriesHaveNamesSectionsAndDescriptions)
{
    auto index = build();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->entries().size(), 9u);
    auto pages = find_pages(*index, "dir", "", {"1"});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->description, "list directory contents");  // from the page it includes
    pages = find_pages(*index, "gz", "1", {"1"});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->file, "man1/gz.1.gz");
    EXPECT_EQ(pages[0]->description, "a compressed page");
    EXPECT_EQ(index_sections(*index), (std::vector<std::string>{"1", "3", "5", "8"}));
}

struct search_case {
    std::string text;
    std::vector<std::string> pages;   // found, best first
    std::vector<std::string> prefix;  // else: pages that begin so
};

TEST_F(Index, SearchBoxReadsEveryForm)
{
    auto index = build();
    ASSERT_TRUE(index);
    const search_case cases[] = {
        {"ls", {"ls(1)"}, {}},
        {"LS", {"ls(1)"}, {}},
        {"printf", {"printf(1)", "printf(3)"}, {}},
        {"printf.3", {"printf(3)"}, {}},
        {"printf(3)", {"printf(3)"}, {}},
        {"3 printf", {"printf(3)"}, {}},
        {"ssh_config.5", {"ssh_config(5)"}, {}},
        {"CA.pl", {"CA.pl(1ssl)"}, {}},
        {"ca.pl.1ssl", {"CA.pl(1ssl)"}, {}},
        {"printw(3)", {"printw(3x)"}, {}},
        {"prin", {}, {"printf(1)", "printf(3)", "printw(3x)"}},
        {"nosuch", {}, {}},
    };
    const std::vector<std::string> sections = {"1", "8", "2", "3", "4", "5", "6", "7", "9"};
    for (const search_case &c : cases) {
        SCOPED_TRACE(c.text);
        name_search found = search_name(*index, c.text, sections);
        std::vector<std::string> pages, prefix;
        for (const index_entry *e : found.pages)
            pages.push_back(label(e));
        for (const index_entry *e : found.prefix)
            prefix.push_back(label(e));
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(prefix, c.prefix);
    }
    std::vector<std::string> close = close_names(*index, "prinft", 5);
    EXPECT_NE(std::find(close.begin(), close.end(), "printf"), close.end());
}

TEST_F(Index, KeywordsSearchNamesAndDescriptions)
{
    auto index = build();
    ASSERT_TRUE(index);
    bool more = false;
    std::vector<std::string> found;
    for (const index_entry *e : search_keywords(*index, {"FORMAT"}, 10, more))
        found.push_back(label(e));
    // Every page whose description holds the word, whatever its case.
    EXPECT_EQ(found, (std::vector<std::string>{"printf(1)", "printf(3)", "printw(3x)"}));
    found.clear();
    for (const index_entry *e : search_keywords(*index, {"print", "windows"}, 10, more))
        found.push_back(label(e));
    EXPECT_EQ(found, (std::vector<std::string>{"printw(3x)"}));
    EXPECT_EQ(search_keywords(*index, {"print"}, 1, more).size(), 1u);
    EXPECT_TRUE(more);
}

TEST_F(Index, StoredOnceAndRebuiltWhenTheTreeChanges)
{
    settings s = configured();
    std::string problem;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto first = open_index(s, deadline, problem);
    ASSERT_TRUE(first) << problem;
    struct stat st;
    ASSERT_EQ(stat((cache_ + "/manual.index").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(stat(cache_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto again = open_index(s, deadline, problem);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes(), first->bytes());
    // A new page: the directory's time changes, and the index follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tree_.write("man/man1/newpage.1", ".TH NEW 1\n.SH NAME\nnewpage \\- just installed\n");
    auto rebuilt = open_index(s, deadline, problem);
    ASSERT_TRUE(rebuilt) << problem;
    EXPECT_EQ(find_pages(*rebuilt, "newpage", "", s.sections).size(), 1u);
    // So does a new section directory.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tree_.write("man/man7/intro.7", ".TH INTRO 7\n.SH NAME\nintro \\- an overview\n");
    rebuilt = open_index(s, deadline, problem);
    ASSERT_TRUE(rebuilt) << problem;
    EXPECT_EQ(find_pages(*rebuilt, "intro", "7", s.sections).size(), 1u);
}

// While one request builds the index anew, another answers from the old
// one instead of waiting for it; with no index at all, it waits until its
// deadline.
TEST_F(Index, OldIndexServesWhileANewOneIsBuilt)
{
    settings s = configured();
    std::string problem;
    auto later = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(30); };
    ASSERT_TRUE(open_index(s, later(), problem)) << problem;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tree_.write("man/man1/newpage.1", ".TH NEW 1\n.SH NAME\nnewpage \\- just installed\n");
    {
        open_file dir = open_cache_directory(cache_, problem);
        cache_lock builder = lock_cache(dir, "manual.index.lock", later(), problem);
        ASSERT_TRUE(builder.ok()) << problem;
        auto old = open_index(s, later(), problem);
        ASSERT_TRUE(old) << problem;
        EXPECT_TRUE(find_pages(*old, "newpage", "", s.sections).empty());
        settings fresh = s;
        fresh.cache = cache_root_.path() + "/other";
        open_file other = open_cache_directory(fresh.cache, problem);
        cache_lock busy = lock_cache(other, "manual.index.lock", later(), problem);
        ASSERT_TRUE(busy.ok()) << problem;
        EXPECT_FALSE(open_index(fresh, std::chrono::steady_clock::now() + std::chrono::milliseconds(200), problem));
    }
    auto rebuilt = open_index(s, later(), problem);
    ASSERT_TRUE(rebuilt) << problem;
    EXPECT_EQ(find_pages(*rebuilt, "newpage", "", s.sections).size(), 1u);
}

TEST_F(Index, DamagedIndexIsRebuilt)
{
    settings s = configured();
    std::string problem;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto good = open_index(s, deadline, problem);
    ASSERT_TRUE(good) << problem;
    std::string bytes(good->bytes());
    // Every damaged variant is refused whole, never read astray.
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        std::string bad = bytes;
        for (int k = 0; k < 4; ++k)
            bad[random() % bad.size()] = static_cast<char>(random());
        if (i % 3 == 0)
            bad.resize(random() % bad.size());
        std::string why;
        auto index = manual_index::from_bytes({}, why, {}, bad);
        if (index) {
            // A change that keeps it well-formed still keeps every view inside.
            for (const index_entry &e : index->entries())
                ASSERT_LE(e.name.data() + e.name.size(), index->bytes().data() + index->bytes().size());
        }
    }
    {
        std::ofstream file(cache_ + "/manual.index", std::ios::binary | std::ios::trunc);
        file << "DVZIDX01 garbage";
    }
    auto rebuilt = open_index(s, deadline, problem);
    ASSERT_TRUE(rebuilt) << problem;
    EXPECT_EQ(rebuilt->bytes(), good->bytes());
}

TEST_F(Index, CacheIsNeverReachedThroughALink)
{
    test_support::temp_dir elsewhere;
    settings s = configured();
    std::string problem;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The cache directory itself a link: refused.
    ASSERT_EQ(symlink(elsewhere.path().c_str(), cache_.c_str()), 0);
    EXPECT_FALSE(open_index(s, deadline, problem));
    EXPECT_NE(problem.find("link"), std::string::npos) << problem;
    // A directory others may write into: refused.
    ASSERT_EQ(unlink(cache_.c_str()), 0);
    ASSERT_EQ(mkdir(cache_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(cache_.c_str(), 0777), 0);
    problem.clear();
    EXPECT_FALSE(open_index(s, deadline, problem));
    EXPECT_NE(problem.find("written by others"), std::string::npos) << problem;
    // The index file a link to a file elsewhere: not read, and the file
    // it names is left alone; the index is written in its place.
    ASSERT_EQ(chmod(cache_.c_str(), 0700), 0);
    std::string target = elsewhere.write("precious", "not an index");
    ASSERT_EQ(symlink(target.c_str(), (cache_ + "/manual.index").c_str()), 0);
    auto index = open_index(s, deadline, problem);
    ASSERT_TRUE(index) << problem;
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "not an index");
    struct stat st;
    ASSERT_EQ(lstat((cache_ + "/manual.index").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
