// The built front as a CGI program over its index: every language of the
// tree (lang=, Accept-Language, the page in its other languages, the 404
// that offers them), the page's source, the full-text search, the index
// kept current while requests read it (pages edited in place, a new
// index put in place under load), cache directories that are not the
// front's own, read-only or full, and a tree of 100 000 pages.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "run_program.h"
#include "web_tree.h"

namespace {

class FrontIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        man_ = web_test::write_tree(tree_);
        tree_.write("man/de/man1/pidof.1", ".TH PIDOF 1\n.SH BEZEICHNUNG\npidof \\- Prozesskennung finden\n"
                                           ".SH BESCHREIBUNG\nFindet die Kennung eines laufenden Programms.\n");
        tree_.write("man/fr/man1/pidof.1", ".TH PIDOF 1\n.SH NOM\npidof \\- trouver un processus\n");
        tree_.write("man/de/man1/greet.1", ".TH GREET 1\n.SH BEZEICHNUNG\ngreet \\- der Welt Hallo sagen\n"
                                           ".SH BESCHREIBUNG\n.B greet\nschreibt einen Gru\\(ss.\n");
        tree_.write("man/man1/latin.1", ".TH LATIN 1\n.SH NAME\nlatin \\- caf\xe9\n");
        cache_ = cache_root_.path() + "/cache";
    }

    std::vector<std::pair<std::string, std::string>> environment(const std::string &query) const
    {
        return {
            {"GATEWAY_INTERFACE", "CGI/1.1"},
            {"REQUEST_METHOD", "GET"},
            {"QUERY_STRING", query},
            {"PATH_INFO", ""},
            {"SCRIPT_NAME", "/cgi-bin/man/darvaze"},
            {"HTTP_HOST", "127.0.0.1:8000"},
            {"HTTP_ACCEPT_LANGUAGE", ""},
            {"DARVAZE_MANPATH", man_},
            {"DARVAZE_SECTIONS", web_test::test_sections},
            {"TMPDIR", scratch_.path()},
            {"DARVAZE_CACHE", cache_},
            {"DARVAZE_INDEX_BUILDER", "off"},
            {"SOURCE_DATE_EPOCH", "0"},
        };
    }

    std::string get(const std::string &query, std::vector<std::pair<std::string, std::string>> more = {})
    {
        test_support::program_call call;
        call.program = "/usr/bin/timeout";
        call.args = {"-k", "5", "60", DARVAZE_BINARY};
        call.env = environment(query);
        for (auto &m : more)
            call.env.push_back(m);
        test_support::program_result r = test_support::run_program(call);
        EXPECT_EQ(r.status, 0) << r.err;
        last_err_ = r.err;
        return r.out;
    }

    void reindex(const std::string &cache = {})
    {
        test_support::program_call call;
        call.program = DARVAZE_BINARY;
        call.args = {"--update-index"};
        call.env = environment("");
        call.env.push_back({"DARVAZE_CACHE", cache.empty() ? cache_ : cache});
        call.env.push_back({"GATEWAY_INTERFACE", ""});
        test_support::program_result r = test_support::run_program(call);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Waits until no builder holds the lock of the cache directory.
    void wait_for_builder(const std::string &cache = {})
    {
        std::string dir = cache.empty() ? cache_ : cache;
        for (const auto &e : std::filesystem::directory_iterator(dir)) {
            if (e.path().extension() != ".lock")
                continue;
            int fd = open(e.path().c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            bool free = false;
            for (int i = 0; i < 1200 && !free; ++i) {
                free = flock(fd, LOCK_EX | LOCK_NB) == 0;
                if (!free)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            close(fd);
            ASSERT_TRUE(free) << "the builder did not end";
        }
    }

    static std::string head_of(const std::string &answer) { return answer.substr(0, answer.find("\n\n") + 1); }
    static std::string body_of(const std::string &answer) { return answer.substr(answer.find("\n\n") + 2); }

    test_support::temp_dir tree_, cache_root_, scratch_;
    std::string man_, cache_, last_err_;
};

struct language_case {
    std::string query, accept;
    int status;
    std::vector<std::string> holds, lacks;
};

TEST_F(FrontIndex, EveryLanguage)
{
    reindex();
    const std::string front = "/cgi-bin/man/darvaze";
    const language_case cases[] = {
        // Only in German and French: without a language the visitor
        // accepts, the 404 offers them.
        {"1+pidof", "", 404, {"No manual page pidof(1)", "in other languages",
                              "<A HREF=\"" + front + "?1+pidof&amp;lang=de\">pidof(1)</A>",
                              "<A HREF=\"" + front + "?1+pidof&amp;lang=fr\">pidof(1)</A>"}, {}},
        {"1+pidof", "it, fr-CH;q=0.8, de;q=0.5", 200,
         {"<HTML LANG=\"fr\">", "Vary: Accept-Language\n",
          "<LINK REL=\"alternate\" HREFLANG=\"de\" HREF=\"" + front + "?1+pidof&amp;lang=de\">",
          "trouver un processus"}, {"Prozesskennung"}},
        {"1+pidof&lang=de", "fr", 200, {"<HTML LANG=\"de\">", "Prozesskennung finden", "HREFLANG=\"fr\""},
         {"Vary:"}},
        {"pidof&lang=DE", "", 200, {"<HTML LANG=\"de\">"}, {}},
        // In English and German.
        {"1+greet", "", 200, {"<HTML LANG=\"en\">", "say hello to the world",
                              "In other languages: <A HREF=\"" + front +
                                  "?1+greet&amp;lang=de\" HREFLANG=\"de\" LANG=\"de\">Deutsch</A>",
                              "Vary: Accept-Language\n"}, {}},
        {"1+greet", "de-AT,en;q=0.5", 200, {"<HTML LANG=\"de\">", "der Welt Hallo sagen",
                                            "HREFLANG=\"en\" HREF=\"" + front + "?1+greet&amp;lang=en\""}, {}},
        {"1+greet&lang=en", "de", 200, {"<HTML LANG=\"en\">", "say hello"}, {}},
        // Only in English, whatever the visitor prefers; asked for in a
        // language that lacks it, a 404 that offers English.
        {"1+farewell", "de", 200, {"<HTML LANG=\"en\">", "say goodbye"}, {"Vary:", "In other languages"}},
        {"1+farewell&lang=de", "", 404, {"<A HREF=\"" + front + "?1+farewell\">farewell(1)</A>"}, {}},
        {"1+farewell&lang=zz", "", 404, {}, {}},
        // Contents, sections and searches per language.
        {"", "", 200, {"<A HREF=\"" + front + "?lang=de\" HREFLANG=\"de\" LANG=\"de\">Deutsch</A> "
                       "<SPAN CLASS=\"quiet\">(2)</SPAN>",
                       "Fran\xc3\xa7" "ais</A> <SPAN CLASS=\"quiet\">(1)</SPAN>"}, {}},
        {"lang=de", "", 200, {"<H1>Manual pages (Deutsch)</H1>", "?section=1&amp;lang=de\">Section 1</A>",
                              "<INPUT TYPE=\"hidden\" NAME=\"lang\" VALUE=\"de\">"}, {"Section 3"}},
        {"lang=zz", "", 404, {"no pages in this language"}, {}},
        {"section=1&lang=de", "", 200, {"?1+greet&amp;lang=de\">greet(1)</A>", "Prozesskennung"},
         {"farewell"}},
        {"q=pidof", "", 302, {"Location: " + front + "?1+pidof&lang=de\n"}, {}},
        {"q=pidof", "fr", 302, {"Location: " + front + "?1+pidof\n"}, {}},
        {"q=greet&lang=de", "", 302, {"Location: " + front + "?1+greet&lang=de\n"}, {}},
        {"k=Prozesskennung", "", 200, {"?1+pidof&amp;lang=de\">pidof(1)</A>"}, {}},
        {"t=Kennung&lang=de", "", 200, {"?1+pidof&amp;lang=de\">pidof(1)</A>", "<MARK>Kennung</MARK>"}, {}},
        {"t=Kennung&lang=fr", "", 200, {"No page holds these words"}, {}},
    };
    for (const language_case &c : cases) {
        SCOPED_TRACE(c.query + " / " + c.accept);
        std::string answer = get(c.query, {{"HTTP_ACCEPT_LANGUAGE", c.accept}});
        EXPECT_EQ(web_test::cgi_status(answer), c.status) << answer;
        for (const std::string &h : c.holds)
            EXPECT_NE(answer.find(h), std::string::npos) << h << "\n" << answer;
        for (const std::string &l : c.lacks)
            EXPECT_EQ(answer.find(l), std::string::npos) << l << "\n" << answer;
    }
}

// A page in ISO-8859-1 keeps its character set: what the front adds to it
// is written as references.
TEST_F(FrontIndex, AddedTextIsAsciiInAnyCharacterSet)
{
    tree_.write("man/fr/man1/latin.1", ".TH LATIN 1\n.SH NOM\nlatin \\- caf\xe9\n");
    reindex();
    std::string answer = get("1+latin");
    EXPECT_EQ(answer.rfind("Content-Type: text/html; charset=ISO-8859-1\n", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find(">Fran&#231;ais</A>"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Fran\xc3\xa7"), std::string::npos);
}

TEST_F(FrontIndex, PageSource)
{
    const std::pair<std::string, std::string> cases[] = {
        {"1+greet&source", "text/plain; charset=UTF-8"},
        {"1+farewell&source", "text/plain; charset=UTF-8"},     // gzip, decompressed
        {"1+latin&source", "text/plain; charset=ISO-8859-1"},
        {"1+pidof&lang=fr&source", "text/plain; charset=UTF-8"},
    };
    for (const auto &[query, type] : cases) {
        SCOPED_TRACE(query);
        std::string answer = get(query);
        EXPECT_EQ(web_test::cgi_status(answer), 200) << answer;
        std::string head = head_of(answer);
        EXPECT_NE(head.find("Content-Type: " + type + "\n"), std::string::npos) << head;
        EXPECT_NE(head.find("X-Content-Type-Options: nosniff\n"), std::string::npos) << head;
        EXPECT_EQ(body_of(answer).rfind(".TH ", 0), 0u) << answer;
    }
    EXPECT_EQ(body_of(get("1+farewell&source")),
              ".TH FAREWELL 1\n.SH NAME\nfarewell \\- say goodbye\n.SH DESCRIPTION\nSee\n.BR greet (1).\n");
    // Each page links its source.
    EXPECT_NE(get("1+greet").find("<A HREF=\"/cgi-bin/man/darvaze?1+greet&amp;source\">Source</A>"),
              std::string::npos);
    // Nothing but pages of the tree.
    symlink("/etc/passwd", (man_ + "/man1/evil.1").c_str());
    std::string evil = get("1+evil&source");
    EXPECT_EQ(web_test::cgi_status(evil), 404);
    EXPECT_EQ(evil.find("root:"), std::string::npos);
}

struct text_case {
    std::string query;
    int status;
    std::vector<std::string> holds;
};

TEST_F(FrontIndex, FullTextSearch)
{
    reindex();
    const text_case cases[] = {
        {"t=greeting", 200, {"<H1>Pages that mention greeting</H1>", "?1+greet\">greet(1)</A>",
                             "writes a <MARK>greeting</MARK>", "?3+hello\">hello(3)</A>"}},
        {"t=%22the+greeting+function%22", 200, {"?3+hello\">hello(3)</A>"}},
        {"t=greet*&section=3", 200, {"?3+hello\">hello(3)</A>"}},
        {"q=greeting&in=text", 200, {"writes a <MARK>greeting</MARK>"}},
        // The search box finds no page of that name: the pages that
        // mention it.
        {"q=included", 200, {"Nothing found for included", "Pages that mention included", "hello(3)"}},
        // Malformed: a plain word of what is wrong, never a failure.
        {"t=%22greeting", 400, {"A phrase is not closed"}},
        {"t=gre*ting", 400, {"A * may only end a word"}},
        {"t=%2A", 400, {"needs the beginning of a word"}},
        {"t=zebra", 200, {"No page holds these words"}},
        {"t=greeting&page=9", 200, {"No more pages hold these words", "Previous 20"}},
    };
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.query);
        std::string answer = get(c.query);
        EXPECT_EQ(web_test::cgi_status(answer), c.status) << answer;
        for (const std::string &h : c.holds)
            EXPECT_NE(answer.find(h), std::string::npos) << h << "\n" << answer;
        EXPECT_EQ(answer.find("<script"), std::string::npos);
    }
    // Hits beyond the first twenty are on the next pages.
    for (int i = 0; i < 25; ++i)
        tree_.write("man/man1/quokka" + std::to_string(i) + ".1",
                    ".TH Q 1\n.SH NAME\nquokka" + std::to_string(i) + " \\- an animal\n");
    reindex();
    std::string first = get("t=animal");
    EXPECT_NE(first.find("Pages 1 to 20 of 25"), std::string::npos) << first;
    EXPECT_NE(first.find("?t=animal&amp;page=2\">Next 20</A>"), std::string::npos) << first;
    std::string second = get("t=animal&page=2");
    EXPECT_NE(second.find("Pages 21 to 25 of 25"), std::string::npos) << second;
    EXPECT_NE(second.find("?t=animal\">Previous 20</A>"), std::string::npos) << second;
}

// A page edited in place changes no directory: the request that shows it
// notices, starts the builder, and the index learns its new description
// and text.
TEST_F(FrontIndex, PageEditedInPlaceIsFoundByItsNewText)
{
    reindex();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::ofstream page(man_ + "/man1/greet.1", std::ios::trunc);
        page << ".TH GREET 1\n.SH NAME\ngreet \\- welcome a quokka\n.SH DESCRIPTION\nNow about marsupials.\n";
    }
    EXPECT_NE(get("t=marsupials").find("No page holds these words"), std::string::npos);
    std::string page = get("1+greet", {{"DARVAZE_INDEX_BUILDER", "on"}});
    EXPECT_NE(page.find("Now about marsupials."), std::string::npos) << page;
    wait_for_builder();
    std::string found = get("t=marsupials");
    EXPECT_NE(found.find("?1+greet\">greet(1)</A>"), std::string::npos) << found;
    EXPECT_NE(get("section=1").find("welcome a quokka"), std::string::npos);
}

// Requests go on while new indexes are put in place: every answer is
// whole, from the old index or the new one.
TEST_F(FrontIndex, IndexReplacedWhileRequestsReadIt)
{
    reindex();
    std::atomic<bool> done{false};
    std::atomic<int> answers{0}, bad{0};
    std::vector<std::string> failures;
    std::mutex failures_lock;
    auto load = [&](std::string query) {
        while (!done) {
            test_support::program_call call;
            call.program = DARVAZE_BINARY;
            call.env = environment(query);
            std::string answer = test_support::run_program(call).out;
            int status = web_test::cgi_status(answer);
            ++answers;
            if ((status != 200 && status != 302) || answer.find("</HTML>") == std::string::npos) {
                ++bad;
                std::lock_guard<std::mutex> hold(failures_lock);
                failures.push_back(query + ": " + answer.substr(0, 300));
            }
        }
    };
    std::vector<std::thread> clients;
    for (const char *query : {"", "section=1", "t=greeting", "1+greet"})
        clients.emplace_back(load, query);
    for (int round = 0; round < 4; ++round) {
        tree_.write("man/man1/round" + std::to_string(round) + ".1",
                    ".TH R 1\n.SH NAME\nround" + std::to_string(round) + " \\- a greeting round\n");
        reindex();
    }
    done = true;
    for (std::thread &t : clients)
        t.join();
    EXPECT_GT(answers.load(), 8);
    EXPECT_EQ(bad.load(), 0) << failures.front();
    EXPECT_NE(get("section=1").find("round3(1)"), std::string::npos);
}

// A section directory, a language directory or a page that leads out of
// the tree lists nothing of what lies there, and serves none of it.
TEST_F(FrontIndex, NothingOutsideTheTreeIsListed)
{
    test_support::temp_dir outside;
    outside.write("etc/passwd.5", ".TH PASSWD 5\n.SH NAME\npasswd \\- SECRET OUTSIDE\n");
    outside.write("etc/man1/shadow.1", ".TH SHADOW 1\n.SH NAME\nshadow \\- SECRET OUTSIDE\n");
    outside.write("lone.1", ".TH LONE 1\n.SH NAME\nlone \\- SECRET OUTSIDE\n");
    ASSERT_EQ(symlink((outside.path() + "/etc").c_str(), (man_ + "/man5").c_str()), 0);
    ASSERT_EQ(symlink((outside.path() + "/etc").c_str(), (man_ + "/it").c_str()), 0);
    ASSERT_EQ(symlink((outside.path() + "/lone.1").c_str(), (man_ + "/man1/lone.1").c_str()), 0);
    for (bool indexed : {false, true}) {
        if (indexed)
            reindex();
        const std::pair<std::string, int> cases[] = {
            {"", 200}, {"section=5", 404}, {"5+passwd", 404}, {"passwd.5", 404}, {"q=passwd", 404},
            {"lang=it", 404}, {"1+shadow&lang=it", 404}, {"1+lone", 404}, {"1+lone&source", 404},
            {"k=SECRET", 200}, {"t=SECRET", indexed ? 200 : 503},
        };
        for (const auto &[query, status] : cases) {
            SCOPED_TRACE(query + (indexed ? " (indexed)" : " (listed)"));
            std::string answer = get(query);
            EXPECT_EQ(web_test::cgi_status(answer), status) << answer;
            EXPECT_EQ(answer.find("SECRET OUTSIDE"), std::string::npos) << answer;
            EXPECT_EQ(answer.find("passwd(5)</A>"), std::string::npos) << answer;
            EXPECT_EQ(answer.find("Section 5"), std::string::npos);
        }
    }
}

// A small file system of its own for the cache directory (root only).
class mounted_cache {
public:
    mounted_cache(const std::string &dir, const std::string &size) : dir_(dir)
    {
        std::filesystem::create_directories(dir);
        chmod(dir.c_str(), 0700);
        std::string options = "size=" + size + ",mode=0700";
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~mounted_cache()
    {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    bool ok() const { return mounted_; }
    bool read_only() { return mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string dir_;
    bool mounted_ = false;
};

// The front answers whatever its cache directory is: made first by
// another user, read-only, or full.
TEST_F(FrontIndex, CacheDirectorySquattedReadOnlyOrFull)
{
    auto serves = [&](const std::string &cache, const std::string &why) {
        for (const char *query : {"1+greet", "", "section=1", "q=greet", "1+pidof&lang=de"}) {
            SCOPED_TRACE(why + ": " + query);
            std::string answer = get(query, {{"DARVAZE_CACHE", cache}, {"DARVAZE_INDEX_BUILDER", "on"}});
            EXPECT_LT(web_test::cgi_status(answer), 400) << answer;
            EXPECT_NE(answer.find("</HTML>"), std::string::npos) << answer;
        }
    };
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's directory, and read-only and full file systems, need root";
    // Squatted: made by another user before the front came.
    std::string squatted = cache_root_.path() + "/squatted";
    ASSERT_EQ(mkdir(squatted.c_str(), 0777), 0);
    ASSERT_EQ(chown(squatted.c_str(), 65534, 65534), 0);
    serves(squatted, "squatted");
    EXPECT_NE(last_err_.find("another user"), std::string::npos) << last_err_;
    EXPECT_TRUE(std::filesystem::is_empty(squatted));
    // Read-only, with no index and with one.
    mounted_cache empty(cache_root_.path() + "/empty", "1m");
    if (!empty.ok())
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    ASSERT_TRUE(empty.read_only());
    serves(cache_root_.path() + "/empty", "read-only, no index");
    mounted_cache ro(cache_root_.path() + "/ro", "1m");
    reindex(cache_root_.path() + "/ro");
    tree_.write("man/man1/newpage.1", ".TH NEW 1\n.SH NAME\nnewpage \\- just installed\n");
    ASSERT_TRUE(ro.read_only());
    serves(cache_root_.path() + "/ro", "read-only, an index");
    EXPECT_EQ(web_test::cgi_status(get("1+newpage", {{"DARVAZE_CACHE", cache_root_.path() + "/ro"}})), 200);
    // Full.
    mounted_cache full(cache_root_.path() + "/full", "1m");
    reindex(cache_root_.path() + "/full");
    {
        std::ofstream filler(cache_root_.path() + "/full/filler", std::ios::binary);
        std::string block(65536, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    tree_.write("man/man1/another.1", ".TH ANOTHER 1\n.SH NAME\nanother \\- page\n");
    serves(cache_root_.path() + "/full", "full");
    wait_for_builder(cache_root_.path() + "/full");
    serves(cache_root_.path() + "/full", "full, after the builder failed");
    EXPECT_EQ(web_test::cgi_status(get("t=greeting", {{"DARVAZE_CACHE", cache_root_.path() + "/full"}})), 200);
}

// A tree of 100 000 pages: the first request, with no index yet, is
// answered within the time limit from the tree itself, while the builder
// starts in the background; a section index shows one part of it.
TEST_F(FrontIndex, HundredThousandPages)
{
    test_support::temp_dir big;
    const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    auto name_of = [&](int i) { return std::string(1, letters[i % 26]) + letters[(i / 26) % 26] + std::to_string(i); };
    std::filesystem::create_directories(big.path() + "/man/man1");
    for (int i = 0; i < 100000; ++i) {
        std::string name = name_of(i);
        std::ofstream(big.path() + "/man/man1/" + name + ".1")
            << ".TH X 1\n.SH NAME\n" << name << " \\- page " << i << "\n";
    }
    const std::string probe = name_of(4242), initials = probe.substr(0, 2);
    std::vector<std::pair<std::string, std::string>> env = {
        {"DARVAZE_MANPATH", big.path() + "/man"}, {"DARVAZE_INDEX_BUILDER", "on"}, {"DARVAZE_TIMEOUT", "5"}};
    // The first request: no index, and the builder just started.
    auto start = std::chrono::steady_clock::now();
    std::string page = get("1+" + probe, env);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(web_test::cgi_status(page), 200) << page.substr(0, 400);
    EXPECT_LT(seconds, 5.0);
    // A section index shows one part of it, by its first two letters.
    std::string part = get("section=1&letter=" + initials, env);
    EXPECT_EQ(web_test::cgi_status(part), 200) << part.substr(0, 400);
    EXPECT_NE(part.find(">" + probe + "(1)<"), std::string::npos);
    EXPECT_LT(part.size(), 100000u);
    // The builder that the first request started is still at work: it is
    // stopped here (its unfinished file goes with the next builder).
    std::string lock;
    for (const auto &e : std::filesystem::directory_iterator(cache_)) {
        if (e.path().extension() == ".lock")
            lock = e.path();
    }
    ASSERT_FALSE(lock.empty());
    std::string word;
    pid_t pid = 0;
    for (int i = 0; i < 100 && word != "builder"; ++i) {
        std::ifstream in(lock);
        in >> word >> pid;
        if (word != "builder")
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(word, "builder");
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    wait_for_builder();
}

}  // namespace
