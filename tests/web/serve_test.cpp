// The front behind a real web server: web/serve.sh starts lighttpd on a
// free loopback port over the test tree; curl, headless Chromium and lynx
// (through the lynxcgi: scheme, without the server) read its pages.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "run_program.h"
#include "web_tree.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool executable(const std::string &path) { return access(path.c_str(), X_OK) == 0; }

// A port on 127.0.0.1 that nothing listens on just now.
int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        if (fd >= 0)
            close(fd);
        return 0;
    }
    close(fd);
    return ntohs(addr.sin_port);
}

std::string unescape_amp(std::string s)
{
    for (std::size_t at; (at = s.find("&amp;")) != std::string::npos;)
        s.replace(at, 5, "&");
    return s;
}

struct http_answer {
    int status = 0;
    std::string body;
};

http_answer http_get(const std::string &url)
{
    test_support::program_call call;
    call.program = "/usr/bin/curl";
    call.args = {"-s", "-g", "--max-time", "60", "-w", "\n%{http_code}", url};
    test_support::program_result r = test_support::run_program(call);
    http_answer a;
    std::size_t nl = r.out.rfind('\n');
    if (r.status != 0 || nl == std::string::npos)
        return a;
    a.status = std::atoi(r.out.c_str() + nl + 1);
    a.body = r.out.substr(0, nl);
    return a;
}

// web/serve.sh in a process group of its own, stopped with everything it
// started when the object goes away, whatever happened in between.
class served_tree {
public:
    served_tree(const std::string &manpath, const std::string &state, const std::string &timeout = "")
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        int port = free_port();
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            // Should the test itself die, the script is told to stop and
            // takes the server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string port_text = std::to_string(port ? port : 18080);
            if (timeout.empty())
                execl("/bin/sh", "sh", SERVE_SCRIPT, "--port", port_text.c_str(), "--manpath", manpath.c_str(),
                      "--state", state.c_str(), "--build", BUILD_DIR, static_cast<char *>(nullptr));
            else
                execl("/bin/sh", "sh", SERVE_SCRIPT, "--port", port_text.c_str(), "--manpath", manpath.c_str(),
                      "--state", state.c_str(), "--build", BUILD_DIR, "--timeout", timeout.c_str(),
                      static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        if (pid_ < 0) {
            close(out[0]);
            return;
        }
        // The read end stays open while the server runs: the script's
        // last words must not meet a closed pipe.
        output_fd_ = out[0];
        setpgid(pid_, pid_);
        // The script prints the address once the server answers.
        std::string text;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 500) <= 0)
                continue;
            char buffer[512];
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
            std::size_t at = text.find("http://");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                url_ = text.substr(at, text.find('\n', at) - at);
                break;
            }
        }
        output_ = text;
    }

    ~served_tree()
    {
        if (output_fd_ >= 0)
            close(output_fd_);
        if (pid_ <= 0)
            return;
        kill(-pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    served_tree(const served_tree &) = delete;
    served_tree &operator=(const served_tree &) = delete;

    // The front's address, http://127.0.0.1:PORT/cgi-bin/man/darvaze.
    const std::string &url() const { return url_; }
    const std::string &output() const { return output_; }

private:
    pid_t pid_ = -1;
    int output_fd_ = -1;
    std::string url_, output_;
};

class Served : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tree_ = new test_support::temp_dir;
        state_ = new test_support::temp_dir;
        std::string man = web_test::write_tree(*tree_);
        server_ = new served_tree(man, state_->path());
    }

    static void TearDownTestSuite()
    {
        delete server_;
        // Whatever the front or the programs it ran reported lands in the
        // server's log; sanitizer reports there fail the suite.
        std::string log = read_file(state_->path() + "/error.log");
        EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
        EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
        delete state_;
        delete tree_;
    }

    void SetUp() override { ASSERT_FALSE(server_->url().empty()) << "the server did not start:\n" << server_->output(); }

    static std::string front() { return server_->url(); }
    static std::string origin() { return front().substr(0, front().find('/', 7)); }

    static test_support::temp_dir *tree_, *state_;
    static served_tree *server_;
};

test_support::temp_dir *Served::tree_;
test_support::temp_dir *Served::state_;
served_tree *Served::server_;

TEST_F(Served, EveryLinkOfAPageLeadsToAPageOrTheContents)
{
    http_answer page = http_get(front() + "?1+greet");
    ASSERT_EQ(page.status, 200);
    ASSERT_NE(page.body.find("<H1>GREET</H1>"), std::string::npos) << page.body;
    std::vector<std::string> links = web_test::hrefs(page.body);
    int followed = 0;
    for (const std::string &raw : links) {
        std::string link = unescape_amp(raw);
        SCOPED_TRACE(link);
        if (link[0] == '#') {
            bool anchored = page.body.find("NAME=\"" + link.substr(1) + "\"") != std::string::npos ||
                            page.body.find("ID=\"" + link.substr(1) + "\"") != std::string::npos;
            EXPECT_TRUE(anchored);
            continue;
        }
        if (link.rfind("/cgi-bin/man/darvaze?asset=", 0) == 0) {
            // The stylesheet.
            http_answer sheet = http_get(origin() + link);
            EXPECT_EQ(sheet.status, 200);
            EXPECT_NE(sheet.body.find("prefers-color-scheme: dark"), std::string::npos);
            continue;
        }
        ASSERT_EQ(link.rfind(front(), 0), 0u) << "a link that does not lead back to the front";
        http_answer next = http_get(link);
        EXPECT_EQ(next.status, 200);
        bool converted = next.body.find("<TITLE>Manpage of ") != std::string::npos;
        bool contents = next.body.find("<H1>Manual pages</H1>") != std::string::npos;
        EXPECT_TRUE(converted || contents) << next.body.substr(0, 300);
        ++followed;
    }
    // Return to Main Contents, farewell, hello, alias, xtra and the signature.
    EXPECT_EQ(followed, 6);
}

TEST_F(Served, ContentsSectionsAndTheirPages)
{
    http_answer root = http_get(origin() + "/");
    EXPECT_EQ(root.status, 301);
    http_answer contents = http_get(front());
    ASSERT_EQ(contents.status, 200);
    std::set<std::string> pages;
    for (const std::string &raw : web_test::hrefs(contents.body)) {
        if (raw.find("section=") == std::string::npos)
            continue;
        http_answer index = http_get(origin() + unescape_amp(raw));
        ASSERT_EQ(index.status, 200) << raw;
        for (const std::string &page : web_test::hrefs(index.body)) {
            http_answer next = http_get(origin() + unescape_amp(page));
            EXPECT_EQ(next.status, 200) << page;
            if (next.body.find("<TITLE>Manpage of ") != std::string::npos)
                pages.insert(page);
        }
    }
    // Section 1: greet, farewell, alias; section 3: hello, shared (no
    // manual page of its own), xtra.
    EXPECT_EQ(pages.size(), 5u);
    // The search form's query.
    http_answer found = http_get(front() + "?name=farewell&section=1");
    EXPECT_NE(found.body.find("<H1>FAREWELL</H1>"), std::string::npos);
    http_answer path_info = http_get(front() + "/3+hello");
    EXPECT_NE(path_info.body.find("Shared text from an included file."), std::string::npos);
}

TEST_F(Served, HostileAndUnknownNamesAreRefused)
{
    std::string marker = state_->path() + "/ran";
    const std::pair<std::string, int> cases[] = {
        {"?1+../greet", 400},
        {"?../../../../etc/passwd", 400},
        {"?1+..%2F..%2F..%2Fetc%2Fpasswd", 400},
        {"?1+$(touch%20" + marker + ")", 400},
        {"?$(touch%20" + marker + ")", 400},
        {"?1;touch%20" + marker + "+greet", 400},
        {"?section=1;touch%20" + marker + "&name=greet", 400},
        {"?1+greet%00", 400},
        {"/1+$(touch%20" + marker + ")", 400},
        {"?1+nosuchpage", 404},
        {"?nosuchpage", 404},
        {"?3+greet", 404},
    };
    for (const auto &[query, status] : cases) {
        http_answer a = http_get(front() + query);
        EXPECT_EQ(a.status, status) << query << "\n" << a.body;
        EXPECT_EQ(a.body.find("root:"), std::string::npos);
    }
    struct stat st;
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "a request ran a command";
}

// The processes whose command line names `text`, the server's script
// aside.
std::vector<std::string> processes_naming(const std::string &text)
{
    std::vector<std::string> out;
    DIR *proc = opendir("/proc");
    while (dirent *e = proc ? readdir(proc) : nullptr) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string line = read_file(std::string("/proc/") + e->d_name + "/cmdline");
        for (char &c : line)
            c = c ? c : ' ';
        if (line.find(text) != std::string::npos && line.find(SERVE_SCRIPT) == std::string::npos)
            out.push_back(line);
    }
    if (proc)
        closedir(proc);
    return out;
}

// Through the real server: a page that includes a link out of the tree,
// and a FIFO as a page, answered within the front's time bound of three
// seconds; afterwards no program of the front runs on the tree and no
// scratch copy is left.
TEST(ServedHostile, LinkOutOfTheTreeAndFifoPage)
{
    test_support::temp_dir tree, state;
    std::string man = web_test::write_tree(tree);
    tree.write("man/man1/inclink.1", ".TH INC 1\n.SH NAME\ninc \\- x\n.SH DESCRIPTION\n.so man1/evil.1\nAfter.\n");
    ASSERT_EQ(symlink("/etc/passwd", (man + "/man1/evil.1").c_str()), 0);
    ASSERT_EQ(mkfifo((man + "/man1/fifo.1").c_str(), 0644), 0);
    std::string passwd = read_file("/etc/passwd");
    std::string first_line = passwd.substr(0, passwd.find('\n'));
    served_tree server(man, state.path(), "3");
    ASSERT_FALSE(server.url().empty()) << "the server did not start:\n" << server.output();

    http_answer page = http_get(server.url() + "?1+inclink");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("After."), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find(first_line), std::string::npos) << page.body;

    // The lookup waits on the FIFO until the time bound (503), or passes
    // it by (404).
    http_answer fifo = http_get(server.url() + "?1+fifo");
    EXPECT_TRUE(fifo.status == 503 || fifo.status == 404) << fifo.status << "\n" << fifo.body;
    for (const std::string &place : {man, state.path() + "/tmp"}) {
        std::vector<std::string> left = processes_naming(place);
        EXPECT_TRUE(left.empty()) << left.front();
    }
    DIR *scratch = opendir((state.path() + "/tmp").c_str());
    ASSERT_NE(scratch, nullptr);
    int entries = 0;
    while (dirent *e = readdir(scratch))
        entries += e->d_name[0] != '.';
    closedir(scratch);
    EXPECT_EQ(entries, 0);
}

// Headless Chromium: the page as a browser builds it.
TEST_F(Served, ChromiumRendersHeadingsAndLinks)
{
    const std::string chromium = "/usr/bin/chromium";
    if (!executable(chromium))
        GTEST_SKIP() << "Chromium is not installed (tests/run_all.sh installs Debian's chromium package; "
                        "the install failed or was not possible here)";
    test_support::temp_dir profile;
    auto run = [&](std::vector<std::string> extra) {
        test_support::program_call call;
        call.program = "/usr/bin/timeout";
        call.args = {"120", chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-quic", "--user-data-dir=" + profile.path() + "/profile"};
        call.args.insert(call.args.end(), extra.begin(), extra.end());
        call.env = {{"HOME", profile.path()}};
        call.directory = profile.path();
        return test_support::run_program(call);
    };
    std::string url = front() + "?1+greet";
    std::string png = profile.path() + "/greet.png";
    test_support::program_result shot = run({"--window-size=1024,768", "--screenshot=" + png, url});
    std::string image = read_file(png);
    ASSERT_GT(image.size(), 1000u) << shot.err;
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");

    test_support::program_result dom = run({"--dump-dom", url});
    ASSERT_EQ(dom.status, 0) << dom.err;
    for (const std::string &text : {
             std::string("<title>Manpage of GREET</title>"),
             std::string("<h1>GREET</h1>"),
             std::string("<h2 id=\"NAME\">NAME</h2>"),
             std::string("<h2 id=\"SEE_ALSO\">SEE ALSO</h2>"),
             std::string("<h2>Index</h2>"),
             "<a href=\"" + front() + "?1+farewell\">farewell</a>",
             "<a href=\"" + front() + "?3+hello\">hello</a>",
             "<a href=\"" + front() + "?3x+xtra\">xtra</a>",
             "<a href=\"" + front() + "\">Return to Main Contents</a>",
         })
        EXPECT_NE(dom.out.find(text), std::string::npos) << text << "\n" << dom.out;
}

// lynx runs the front itself through lynxcgi: links, as the converter's
// -L option writes them; no web server is involved. lynx asks before it
// runs a lynxcgi program and only when it has a terminal, so it runs under
// script(1) with its keys read from a command script: confirm, save the
// page, search for "farewell" (which makes its link the current one),
// follow it, confirm, save it, quit.
TEST(Lynx, FollowsLynxcgiLinksToConvertedPages)
{
    if (!executable("/usr/bin/lynx") || !executable("/usr/bin/script"))
        GTEST_SKIP() << "lynx or script(1) is not installed (tests/run_all.sh installs lynx and bsdutils)";
    test_support::temp_dir tree, root, out;
    std::string man = web_test::write_tree(tree);
    std::string program = root.path() + "/cgi-bin/man/darvaze";
    root.write("cgi-bin/man/.keep", "");
    ASSERT_EQ(symlink(DARVAZE_BINARY, program.c_str()), 0);
    root.write("tmp/.keep", "");
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"DARVAZE_MANPATH", man},
        {"DARVAZE_CONFIG", tree.path() + "/tovik.conf"},
        {"DARVAZE_SECTIONS", web_test::test_sections},
        {"DARVAZE_TOVIK", TOVIK_BINARY},
        {"DARVAZE_PARVANE", PARVANE_BINARY},
        {"DARVAZE_LYNXCGI", root.path()},
        {"DARVAZE_PROGRAM", "/cgi-bin/man/darvaze"},
        {"TMPDIR", root.path() + "/tmp"},
        {"DARVAZE_CACHE", root.path() + "/cache"},
    };
    std::string cfg = "TRUSTED_LYNXCGI:\t" + root.path() + "/\n";
    for (const auto &[name, value] : settings)
        cfg += "LYNXCGI_ENVIRONMENT:" + name + "\n";
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        cfg += std::string("LYNXCGI_ENVIRONMENT:") + name + "\n";
    root.write("lynx.cfg", cfg);
    std::string keys = "key y\nkey p\nkey ^J\nkey ^J\nkey /\n";
    for (char c : std::string("farewell"))
        keys += std::string("key ") + c + "\n";
    keys += "key ^J\nkey ^J\nkey y\nkey p\nkey ^J\nkey ^J\nkey q\nkey y\n";
    root.write("keys", keys);
    std::string start = "lynxcgi:" + root.path() + "/cgi-bin/man/darvaze?1+greet";
    test_support::program_call call;
    call.program = "/usr/bin/timeout";
    call.args = {"60", "/usr/bin/script", "-qec",
                 "/usr/bin/lynx -number_links -cfg='" + root.path() + "/lynx.cfg' -cmd_script='" + root.path() +
                     "/keys' '" + start + "'",
                 "/dev/null"};
    call.env = settings;
    call.env.push_back({"HOME", root.path()});
    call.env.push_back({"TERM", "vt100"});
    call.directory = out.path();
    test_support::program_result r = test_support::run_program(call);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::string greet = read_file(out.path() + "/darvaze?1+greet");
    std::string farewell = read_file(out.path() + "/darvaze?1+farewell");
    EXPECT_NE(greet.find("GREET"), std::string::npos) << greet;
    EXPECT_NE(greet.find("[7]farewell"), std::string::npos) << greet;
    EXPECT_NE(farewell.find("FAREWELL"), std::string::npos) << farewell;
    EXPECT_NE(farewell.find("say goodbye"), std::string::npos) << farewell;
}

}  // namespace
