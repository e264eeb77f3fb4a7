// The index of the manual, in-process: NAME lines read from troff, the
// listing of a tree (languages, pages and directories that lead out of
// it), the index built from it and kept current (new, removed and edited
// pages, changed includes), readers holding an index while a new one is
// put in place, lookups by name in every form the search box takes, the
// keyword search, and the cache directory: refused when it is not the
// front's own, read-only, full or damaged, never taking the front down.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "cache_dir.h"
#include "full_text.h"
#include "index_build.h"
#include "manual_index.h"
#include "name_line.h"
#include "run_program.h"
#include "search.h"
#include "tree_scan.h"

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
        // Translated pages name the section in their language.
        {".TH PIDOF 1\n.SH BEZEICHNUNG\npidof \\- die Prozesskennung finden\n", "pidof", "die Prozesskennung finden"},
        {".SH \"NOM\"\npidof \\- trouver un processus\n", "pidof", "trouver un processus"},
        {".SH \xe5\x90\x8d\xe5\x89\x8d\nls \\- \xe4\xb8\x80\xe8\xa6\xa7\n", "ls", "\xe4\xb8\x80\xe8\xa6\xa7"},
        {".SH \"\xd0\x9d\xd0\x90\xd0\x97\xd0\x92\xd0\x90\xd0\x9d\xd0\x98\xd0\x95\"\nls \\- x\n", "ls", "x"},
        // A first heading in a language the table lacks, read as NAME when
        // it holds "name - description"; not otherwise.
        {".SH IZENBURUA\nls \\- zerrenda\n.SH SINOPSIA\n", "ls", "zerrenda"},
        {".SH HISTORY\nwritten long ago\n.SH NAME\n", "", ""},
    };
    for (const auto &[page, names, description] : cases) {
        SCOPED_TRACE(page);
        name_line line = read_name_line(page);
        EXPECT_EQ(line.names, names);
        EXPECT_EQ(line.description, description);
    }
}

void gzip(const std::string &path)
{
    test_support::program_call call;
    call.program = "/bin/gzip";
    call.args = {"-n", "-f", path};
    ASSERT_EQ(test_support::run_program(call).status, 0);
}

std::string label(const index_entry &e) { return e.name + "(" + e.section + ")"; }

std::vector<std::string> labels(const std::vector<index_entry> &pages)
{
    std::vector<std::string> out;
    for (const index_entry &e : pages)
        out.push_back(label(e) + (e.language == "en" ? "" : "[" + e.language + "]"));
    return out;
}

// A small tree: a name in two sections, case variants, a subsection, a
// link page, a compressed page, a name with a dot, two languages, and
// things that lead out of the tree.
class Index : public ::testing::Test {
protected:
    void SetUp() override
    {
        man_ = tree_.path() + "/man";
        tree_.write("man/man1/ls.1", ".TH LS 1\n.SH NAME\nls \\- list directory contents\n.SH DESCRIPTION\n"
                                     "Lists the files of a folder, one per line.\n");
        tree_.write("man/man1/printf.1", ".TH PRINTF 1\n.SH NAME\nprintf \\- format and print data\n");
        tree_.write("man/man3/printf.3", ".TH PRINTF 3\n.SH NAME\nprintf \\- formatted output conversion\n");
        tree_.write("man/man3/printw.3x", ".TH PRINTW 3x\n.SH NAME\nprintw \\- print formatted output in windows\n");
        tree_.write("man/man5/ssh_config.5", ".TH SSH_CONFIG 5\n.SH NAME\nssh_config \\- OpenSSH client configuration file\n");
        tree_.write("man/man1/CA.pl.1ssl", ".TH CA.PL 1SSL\n.SH NAME\nCA.pl \\- friendlier interface for OpenSSL\n");
        tree_.write("man/man1/dir.1", ".so man1/ls.1\n");
        tree_.write("man/man8/mount.8", ".TH MOUNT 8\n.SH NAME\nmount \\- mount a filesystem\n");
        tree_.write("man/man1/gz.1", ".TH GZ 1\n.SH NAME\ngz \\- a compressed page\n");
        gzip(man_ + "/man1/gz.1");
        tree_.write("man/man3/part.3", ".TH PART 3\n.SH NAME\npart \\- a page with an include\n.SH DESCRIPTION\n"
                                       ".so man3/shared.3h\n");
        tree_.write("man/man3/shared.3h", "Included text: marmalade.\n");
        tree_.write("man/de/man1/ls.1", ".TH LS 1\n.SH BEZEICHNUNG\nls \\- Verzeichnisinhalte auflisten\n"
                                        ".SH BESCHREIBUNG\nZeigt die Dateien eines Ordners.\n");
        tree_.write("man/fr/man1/pidof.1", ".TH PIDOF 1\n.SH NOM\npidof \\- trouver un processus\n");
        // Out of the tree: a section directory, a language directory and
        // a page that are links to elsewhere.
        outside_.write("etc/passwd.5", ".TH PASSWD 5\n.SH NAME\npasswd \\- SECRET OUTSIDE\n");
        outside_.write("etc/man1/evil.1", ".TH EVIL 1\n.SH NAME\nevil \\- SECRET OUTSIDE\n");
        outside_.write("secret.1", ".TH SECRET 1\n.SH NAME\nsecret \\- SECRET OUTSIDE\n");
        symlink((outside_.path() + "/etc").c_str(), (man_ + "/man6").c_str());
        symlink((outside_.path() + "/etc").c_str(), (man_ + "/it").c_str());
        symlink((outside_.path() + "/secret.1").c_str(), (man_ + "/man1/secret.1").c_str());
        // Links inside the tree are followed.
        symlink("ls.1", (man_ + "/man1/list.1").c_str());
        mkfifo((man_ + "/man1/fifo.1").c_str(), 0644);
        cache_ = cache_root_.path() + "/cache";
        mkdir(cache_.c_str(), 0700);
    }

    settings configured()
    {
        settings s;
        s.manpath = {man_};
        s.sections = {"1", "8", "2", "3", "4", "5", "6", "7", "9"};
        s.cache = cache_;
        s.temp = scratch_.path();
        s.program = "/cgi-bin/man/darvaze";
        s.index_builder = false;  // the tests bring the index up to date themselves
        return s;
    }

    // Brings the index up to date, as the builder does.
    build_report update()
    {
        settings s = configured();
        std::string problem;
        open_file cache = open_cache_directory(s.cache, problem);
        EXPECT_TRUE(cache.ok()) << problem;
        build_report report;
        EXPECT_TRUE(update_index(s, cache, s.cache, 2, report)) << report.problem;
        return report;
    }

    manual_index open()
    {
        std::string problem;
        std::vector<std::string> notes;
        settings s = configured();
        std::optional<manual_index> index = open_index(s, {}, problem, notes);
        EXPECT_TRUE(index) << problem;
        return std::move(*index);
    }

    std::string database_path() const { return cache_ + "/" + index_files_of({man_}).database; }

    // Pages whose full text holds the words.
    std::vector<std::string> text_search(const manual_index &index, const std::string &words,
                                         const std::string &language = "")
    {
        text_query q = parse_text_query(words);
        EXPECT_EQ(q.problem, "");
        text_results r = search_text(index, q, {}, language, 0);
        EXPECT_EQ(r.problem, "");
        std::vector<std::string> out;
        for (const text_hit &h : r.hits)
            out.push_back(label(h.page) + (h.page.language == "en" ? "" : "[" + h.page.language + "]"));
        return out;
    }

    // Writes over an existing file, so that its directory's time stays.
    void edit_in_place(const std::string &relative, const std::string &text)
    {
        std::string path = man_ + "/" + relative;
        struct stat before;
        ASSERT_EQ(stat((man_ + "/" + std::filesystem::path(relative).parent_path().string()).c_str(), &before), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ofstream(path, std::ios::trunc) << text;
        struct stat after;
        ASSERT_EQ(stat((man_ + "/" + std::filesystem::path(relative).parent_path().string()).c_str(), &after), 0);
        ASSERT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    }

    test_support::temp_dir tree_, outside_, cache_root_, scratch_;
    std::string man_, cache_;
};

TEST_F(Index, ListingHasLanguagesAndStaysInsideTheTree)
{
    tree_listing listing = list_tree({man_});
    std::vector<std::string> files;
    for (const page_file &p : listing.pages)
        files.push_back(p.language + " " + p.file);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{
                         "de de/man1/ls.1", "en man1/CA.pl.1ssl", "en man1/dir.1", "en man1/gz.1.gz", "en man1/list.1",
                         "en man1/ls.1", "en man1/printf.1", "en man3/part.3", "en man3/printf.3", "en man3/printw.3x",
                         "en man3/shared.3h", "en man5/ssh_config.5", "en man8/mount.8", "fr fr/man1/pidof.1"}));
    // The directories watched for changes: the root, each language and
    // each section directory, none outside.
    for (const watched_directory &d : listing.directories)
        EXPECT_EQ(d.path.rfind(man_, 0), 0u) << d.path;
    EXPECT_EQ(listing.directories.size(), 1u + 2u + 4u + 2u);
}

TEST_F(Index, PagesHaveDescriptionsAndText)
{
    build_report report = update();
    EXPECT_TRUE(report.written);
    EXPECT_EQ(report.pages, 14u);
    manual_index index = open();
    EXPECT_TRUE(index.complete);
    auto pages = find_pages(index, "dir", "", {"1"}, "en");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].description, "list directory contents");  // from the page it includes
    pages = find_pages(index, "gz", "1", {"1"}, "en");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].file, "man1/gz.1.gz");
    EXPECT_EQ(pages[0].description, "a compressed page");
    pages = find_pages(index, "ls", "", {"1"}, "");
    EXPECT_EQ(labels(pages), (std::vector<std::string>{"ls(1)", "ls(1)[de]"}));
    EXPECT_EQ(pages[1].description, "Verzeichnisinhalte auflisten");
    EXPECT_EQ(find_pages(index, "pidof", "1", {"1"}, "").front().description, "trouver un processus");
    // The text of the body, of an include, of a translation; a page that
    // only includes another does not repeat its text.
    EXPECT_EQ(text_search(index, "folder"), (std::vector<std::string>{"ls(1)"}));  // list(1) is a link to it
    EXPECT_EQ(text_search(index, "marmalade"), (std::vector<std::string>{"part(3)"}));
    EXPECT_EQ(text_search(index, "Ordners"), (std::vector<std::string>{"ls(1)[de]"}));
    EXPECT_TRUE(text_search(index, "SECRET").empty());
    std::vector<counted> languages = index_languages(index);
    ASSERT_EQ(languages.size(), 3u);
    EXPECT_EQ(languages[0].key, "en");
    EXPECT_EQ(languages[0].pages, 12u);
    std::vector<std::string> sections;
    for (const counted &c : index_sections(index, "en"))
        sections.push_back(c.key);
    EXPECT_EQ(sections, (std::vector<std::string>{"1", "3", "5", "8"}));
}

struct search_case {
    std::string text;
    std::vector<std::string> pages;   // found, best first
    std::vector<std::string> prefix;  // else: pages that begin so
};

TEST_F(Index, SearchBoxReadsEveryForm)
{
    update();
    manual_index index = open();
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
        name_search found = search_name(index, c.text, sections, "en");
        EXPECT_EQ(labels(found.pages), c.pages);
        EXPECT_EQ(labels(found.prefix), c.prefix);
    }
    std::vector<std::string> close = close_names(index, "prinft", 5, "en");
    EXPECT_NE(std::find(close.begin(), close.end(), "printf"), close.end());
}

TEST_F(Index, KeywordsSearchNamesAndDescriptions)
{
    update();
    manual_index index = open();
    bool more = false;
    EXPECT_EQ(labels(search_keywords(index, {"FORMAT"}, 10, more, "en")),
              (std::vector<std::string>{"printf(1)", "printf(3)", "printw(3x)"}));
    EXPECT_EQ(labels(search_keywords(index, {"print", "windows"}, 10, more, "en")),
              (std::vector<std::string>{"printw(3x)"}));
    EXPECT_EQ(labels(search_keywords(index, {"auflisten"}, 10, more, "")), (std::vector<std::string>{"ls(1)[de]"}));
    EXPECT_EQ(search_keywords(index, {"print"}, 1, more, "en").size(), 1u);
    EXPECT_TRUE(more);
}

// New, removed and edited pages, and edited includes: only they are read
// again, and the index follows; with nothing changed nothing is written.
TEST_F(Index, KeptCurrentPageByPage)
{
    // An include behind a condition, which only the conversion finds.
    tree_.write("man/man3/cond.3", ".TH COND 3\n.SH NAME\ncond \\- an include behind a condition\n"
                                   ".SH DESCRIPTION\n.if 1 .so man3/hidden.3h\n");
    tree_.write("man/man3/hidden.3h", "Hidden text: figs.\n");
    update();
    build_report same = update();
    EXPECT_FALSE(same.written);
    EXPECT_EQ(same.converted, 0u);
    // A new page and a page gone.
    tree_.write("man/man1/newpage.1", ".TH NEW 1\n.SH NAME\nnewpage \\- just installed\n");
    std::filesystem::remove(man_ + "/man8/mount.8");
    build_report changed = update();
    EXPECT_TRUE(changed.written);
    EXPECT_EQ(changed.converted, 1u);
    EXPECT_EQ(changed.removed, 1u);
    manual_index index = open();
    EXPECT_EQ(find_pages(index, "newpage", "", {"1"}, "en").size(), 1u);
    EXPECT_TRUE(find_pages(index, "mount", "", {"8"}, "en").empty());
    // A page edited in place (its directory unchanged) gets its new
    // description and text; so does a page whose include changed.
    edit_in_place("man1/ls.1", ".TH LS 1\n.SH NAME\nls \\- show what a directory holds\n.SH DESCRIPTION\n"
                               "Nowadays it speaks of quinces.\n");
    edit_in_place("man3/shared.3h", "Included text: blackberries.\n");
    edit_in_place("man3/hidden.3h", "Hidden text: dates.\n");
    build_report edited = update();
    // ls, list (a link to it), dir (which includes it), shared and part,
    // hidden and cond
    EXPECT_EQ(edited.converted, 7u);
    manual_index fresh = open();
    EXPECT_EQ(find_pages(fresh, "ls", "1", {"1"}, "en").front().description, "show what a directory holds");
    EXPECT_EQ(text_search(fresh, "quinces"), (std::vector<std::string>{"ls(1)"}));
    EXPECT_TRUE(text_search(fresh, "folder").empty());
    EXPECT_EQ(text_search(fresh, "blackberries"), (std::vector<std::string>{"part(3)"}));
    EXPECT_TRUE(text_search(fresh, "marmalade").empty());
    EXPECT_EQ(text_search(fresh, "dates"), (std::vector<std::string>{"cond(3)"}));
    EXPECT_TRUE(text_search(fresh, "figs").empty());
    // The description of a link page follows its target's.
    EXPECT_EQ(find_pages(fresh, "dir", "1", {"1"}, "en").front().description, "show what a directory holds");
}

// A request holds the index it opened while the builder puts a new one in
// place: it reads the old one whole, and the next request the new one.
TEST_F(Index, ReadersKeepTheirIndexWhileItIsReplaced)
{
    update();
    manual_index before = open();
    for (int round = 0; round < 3; ++round) {
        tree_.write("man/man1/round" + std::to_string(round) + ".1",
                    ".TH R 1\n.SH NAME\nround \\- number " + std::to_string(round) + "\n");
        EXPECT_TRUE(update().written);
    }
    EXPECT_TRUE(find_pages(before, "round0", "", {"1"}, "en").empty());
    EXPECT_EQ(text_search(before, "folder"), (std::vector<std::string>{"ls(1)"}));
    EXPECT_FALSE(before.db.failed()) << before.db.problem();
    manual_index after = open();
    EXPECT_EQ(find_pages(after, "round2", "", {"1"}, "en").size(), 1u);
    // Nothing is left of the builders but the index.
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(cache_))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{index_files_of({man_}).database}));
}

// While there is no index, or it cannot be kept, a request gets a listing
// of the tree: names and sections, no descriptions, no text.
TEST_F(Index, ListingWhileThereIsNoIndex)
{
    settings s = configured();
    s.cache = cache_root_.path() + "/elsewhere";
    s.index_builder = true;
    std::string problem;
    std::vector<std::string> notes;
    std::optional<manual_index> index = open_index(s, [](std::string_view name) { return name == "ls"; }, problem, notes);
    ASSERT_TRUE(index) << problem;
    EXPECT_FALSE(index->complete);
    EXPECT_EQ(labels(find_pages(*index, "ls", "", s.sections, "")), (std::vector<std::string>{"ls(1)", "ls(1)[de]"}));
    EXPECT_TRUE(find_pages(*index, "printf", "", s.sections, "").empty());  // not asked for
    // The builder was started; the next request finds its index.
    test_support::program_call wait;
    std::string lock = s.cache + "/" + index_files_of(s.manpath).lock;
    for (int i = 0; i < 600 && !std::filesystem::exists(s.cache + "/" + index_files_of(s.manpath).database); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int fd = ::open(lock.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);  // the builder has ended
    close(fd);
    index = open_index(s, {}, problem, notes);
    ASSERT_TRUE(index) << problem;
    EXPECT_TRUE(index->complete);
    EXPECT_EQ(find_pages(*index, "printf", "3", s.sections, "en").front().description, "formatted output conversion");
}

// A cache directory that is not the front's own alone is not used; the
// request is answered from a listing, and says why in the log.
TEST_F(Index, CacheDirectoryNotItsOwnIsRefused)
{
    test_support::temp_dir elsewhere;
    settings s = configured();
    auto try_it = [&](const std::string &why) {
        std::string problem;
        std::vector<std::string> notes;
        std::optional<manual_index> index = open_index(s, {}, problem, notes);
        ASSERT_TRUE(index) << problem;
        EXPECT_FALSE(index->complete);
        EXPECT_EQ(find_pages(*index, "ls", "1", s.sections, "en").size(), 1u);
        ASSERT_FALSE(notes.empty());
        EXPECT_NE(notes.front().find(why), std::string::npos) << notes.front();
    };
    // A link to a directory elsewhere.
    s.cache = cache_root_.path() + "/link";
    ASSERT_EQ(symlink(elsewhere.path().c_str(), s.cache.c_str()), 0);
    try_it("link");
    // A directory others may write into.
    s.cache = cache_root_.path() + "/open";
    ASSERT_EQ(mkdir(s.cache.c_str(), 0700), 0);
    ASSERT_EQ(chmod(s.cache.c_str(), 0777), 0);
    try_it("written by others");
    // A directory another user made first (squatted in /tmp).
    if (geteuid() == 0) {
        s.cache = cache_root_.path() + "/squatted";
        ASSERT_EQ(mkdir(s.cache.c_str(), 0700), 0);
        ASSERT_EQ(chown(s.cache.c_str(), 65534, 65534), 0);
        try_it("another user");
    }
    // Nothing was written in any of them.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    EXPECT_TRUE(std::filesystem::is_empty(cache_root_.path() + "/open"));
}

// A damaged index file is not read; the builder makes a new one. Damage
// anywhere in the file never takes a reader astray.
TEST_F(Index, DamagedIndexIsReplaced)
{
    update();
    std::string path = database_path();
    std::string good;
    {
        std::ifstream in(path, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::mt19937 random(7);
    settings s = configured();
    for (int i = 0; i < 120; ++i) {
        std::string bad = good;
        for (int k = 0; k < 8; ++k)
            bad[random() % bad.size()] = static_cast<char>(random());
        if (i % 4 == 0)
            bad.resize(random() % bad.size());
        std::string temporary = path + ".new";
        std::ofstream(temporary, std::ios::binary | std::ios::trunc) << bad;
        chmod(temporary.c_str(), 0600);
        std::filesystem::rename(temporary, path);
        std::string problem;
        std::vector<std::string> notes;
        std::optional<manual_index> index = open_index(s, {}, problem, notes);
        ASSERT_TRUE(index) << problem;
        // Whatever it reads, it reads within bounds and ends.
        find_pages(*index, "ls", "", s.sections, "");
        search_name(*index, "pri", s.sections, "en");
        section_pages(*index, "1", "en", "");
        index_sections(*index, "en");
        if (index->complete)
            search_text(*index, parse_text_query("folder"), {}, {}, 0);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a database";
    build_report rebuilt = update();
    EXPECT_TRUE(rebuilt.written);
    EXPECT_EQ(rebuilt.converted, 14u);
    manual_index index = open();
    EXPECT_TRUE(index.complete);
    EXPECT_EQ(text_search(index, "marmalade"), (std::vector<std::string>{"part(3)"}));
}

// A small file system of its own for the cache directory (root only).
class mounted_cache {
public:
    explicit mounted_cache(const std::string &dir, const std::string &size) : dir_(dir)
    {
        mkdir(dir.c_str(), 0700);
        std::string options = "size=" + size + ",mode=0700";
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~mounted_cache()
    {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    bool ok() const { return mounted_; }
    bool read_only()
    {
        return mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string dir_;
    bool mounted_ = false;
};

// Requests still get their answers from the index they have, or from a
// listing, when the cache directory is read-only or full; the builder
// fails cleanly, leaving the old index and nothing else.
TEST_F(Index, ReadOnlyAndFullCacheDirectory)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a read-only and a full file system need a mount, which needs root";
    mounted_cache small(cache_, "1m");
    if (!small.ok())
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    update();
    // Full: a file takes what is left.
    {
        std::ofstream filler(cache_ + "/filler", std::ios::binary);
        std::string block(65536, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    tree_.write("man/man1/newpage.1", ".TH NEW 1\n.SH NAME\nnewpage \\- just installed\n");
    settings s = configured();
    std::string problem;
    open_file cache = open_cache_directory(s.cache, problem);
    build_report report;
    EXPECT_FALSE(update_index(s, cache, s.cache, 2, report));
    EXPECT_FALSE(report.problem.empty());
    manual_index old = open();
    EXPECT_TRUE(old.complete);
    EXPECT_TRUE(old.stale);
    EXPECT_EQ(find_pages(old, "ls", "1", s.sections, "en").size(), 1u);
    for (const auto &e : std::filesystem::directory_iterator(cache_))
        EXPECT_NE(e.path().filename().string()[0], '.') << "a half-written index is left: " << e.path();
    // Read-only: the same.
    std::filesystem::remove(cache_ + "/filler");
    ASSERT_TRUE(small.read_only());
    EXPECT_FALSE(update_index(s, cache, s.cache, 2, report));
    manual_index still = open();
    EXPECT_TRUE(still.complete);
    EXPECT_EQ(find_pages(still, "ls", "1", s.sections, "en").size(), 1u);
}

}  // namespace
