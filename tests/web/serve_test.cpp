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
        : served_tree(timeout.empty()
                          ? std::vector<std::string>{"--manpath", manpath, "--state", state, "--build", BUILD_DIR}
                          : std::vector<std::string>{"--manpath", manpath, "--state", state, "--build", BUILD_DIR,
                                                     "--timeout", timeout})
    {
    }

    // web/serve.sh with these arguments besides the port.
    explicit served_tree(const std::vector<std::string> &arguments)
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
            std::vector<std::string> args = {"sh", SERVE_SCRIPT, "--port", port_text};
            args.insert(args.end(), arguments.begin(), arguments.end());
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv("/bin/sh", argv.data());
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
        // A page with everything that could make a narrow screen scroll
        // sideways: long preformatted lines, a wide table, a long word; and
        // text beyond ASCII.
        std::string long_line(180, 'x'), long_word(120, 'w');
        tree_->write("man/man1/wide.1", ".TH WIDE 1\n.SH NAME\nwide \\- wide things, caf\xc3\xa9\n"
                                        ".SH DESCRIPTION\n.nf\n" + long_line + "\n.fi\n"
                                        ".TS\ntab(;);\nl l l l l l.\n"
                                        "first-column-text;second-column-text;third-column-text;"
                                        "fourth-column-text;fifth-column-text;sixth-column-text\n.TE\n"
                                        ".PP\n" + long_word + "\n.SH \"SEE ALSO\"\n.BR greet (1),\n.BR nothere (1)\n");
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
        // The front's bar links by path, the converter by full address.
        if (link[0] == '/')
            link = origin() + link;
        ASSERT_EQ(link.rfind(front(), 0), 0u) << "a link that does not lead back to the front";
        http_answer next = http_get(link);
        EXPECT_EQ(next.status, 200);
        ++followed;
        if (link.size() > 7 && link.compare(link.size() - 7, 7, "&source") == 0) {
            // The bar's Source: the page as it lies in the tree.
            EXPECT_EQ(next.body.rfind(".TH GREET 1", 0), 0u) << next.body.substr(0, 300);
            continue;
        }
        bool converted = next.body.find("<DIV CLASS=\"manual\">") != std::string::npos;
        bool contents = next.body.find("<H1>Manual pages</H1>") != std::string::npos;
        bool section = next.body.find("<H1>Section 1: User Commands</H1>") != std::string::npos;
        EXPECT_TRUE(converted || contents || section) << next.body.substr(0, 300);
    }
    // The bar's Manual, Section 1 and Source, farewell, hello, alias, xtra
    // and the signature.
    EXPECT_EQ(followed, 8);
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
            if (next.body.find("<DIV CLASS=\"manual\">") != std::string::npos)
                pages.insert(page);
        }
    }
    // Section 1: greet, farewell, alias, wide; section 3: hello, shared
    // (no manual page of its own), xtra.
    EXPECT_EQ(pages.size(), 6u);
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
             std::string("<title>greet(1) \xe2\x80\x94 say hello to the world</title>"),
             std::string("<h1>GREET</h1>"),
             std::string("<h2 id=\"NAME\"><a class=\"permalink\" href=\"#NAME\">#</a>NAME</h2>"),
             std::string("<h2 id=\"SEE_ALSO\"><a class=\"permalink\" href=\"#SEE_ALSO\">#</a>SEE ALSO</h2>"),
             std::string("<summary>Contents</summary>"),
             std::string("<li><a href=\"#SEE_ALSO\">SEE ALSO</a></li>"),
             // Links without host, which lead to the server the page came from.
             std::string("<a href=\"/cgi-bin/man/darvaze?1+farewell\">farewell</a>"),
             std::string("<a href=\"/cgi-bin/man/darvaze?3+hello\">hello</a>"),
             std::string("<a href=\"/cgi-bin/man/darvaze?3x+xtra\">xtra</a>"),
         })
        EXPECT_NE(dom.out.find(text), std::string::npos) << text << "\n" << dom.out;
}

std::string chromium_path() { return "/usr/bin/chromium"; }

// Runs headless Chromium with a fresh profile.
test_support::program_result chromium(const test_support::temp_dir &profile, std::vector<std::string> extra)
{
    test_support::program_call call;
    call.program = "/usr/bin/timeout";
    call.args = {"120", chromium_path(), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-quic", "--user-data-dir=" + profile.path() + "/profile"};
    call.args.insert(call.args.end(), extra.begin(), extra.end());
    call.env = {{"HOME", profile.path()}};
    call.directory = profile.path();
    return test_support::run_program(call);
}

// The value of "key=" in a probe's report, up to the next " | ".
std::string report_value(const std::string &report, const std::string &key)
{
    std::size_t at = report.find(key + "=");
    if (at == std::string::npos)
        return {};
    at += key.size() + 1;
    std::size_t end = report.find(" | ", at);
    return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The pages as a person sees them: a converted page at 1280 and 400 px
// wide, light and dark. The page is shown in a frame of that width inside
// a probe page of the same origin (headless Chromium's window is never
// narrower than 500 px), which reports what the frame's document shows:
// its width against the width it scrolls to, its character set, its
// viewport, and the stylesheet's rules as applied. The screenshots are
// left in the build directory (web-screenshots/) for a look.
TEST_F(Served, ChromiumShowsPagesReadablyAtEveryWidthLightAndDark)
{
    if (access(chromium_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "Chromium is not installed";
    std::string shots = std::string(BUILD_DIR) + "/web-screenshots";
    mkdir(shots.c_str(), 0755);
    const std::string targets[] = {"/cgi-bin/man/darvaze?1+wide", "/cgi-bin/man/darvaze?section=1",
                                   "/cgi-bin/man/darvaze?5+wide"};
    for (const std::string &target : targets) {
        for (int width : {1280, 400}) {
            for (bool dark : {false, true}) {
                std::string name = "probe-" + std::to_string(width) + (dark ? "-dark" : "-light") + ".html";
                state_->write("htdocs/" + name,
                              "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"f\" src=\"" + target +
                                  "\" style=\"border:0;width:" + std::to_string(width) +
                                  "px;height:900px\"></iframe><pre id=\"out\">waiting</pre><script>\n"
                                  "var f = document.getElementById('f');\n"
                                  "f.onload = function () {\n"
                                  "  var d = f.contentDocument, w = f.contentWindow, cs = w.getComputedStyle(d.body);\n"
                                  "  var v = d.querySelector('meta[name=\"viewport\"]');\n"
                                  "  document.getElementById('out').textContent = 'client=' + d.documentElement.clientWidth +\n"
                                  "    ' | scroll=' + d.documentElement.scrollWidth + ' | charset=' + d.characterSet +\n"
                                  "    ' | viewport=' + (v ? v.content : 'none') + ' | maxwidth=' + cs.maxWidth +\n"
                                  "    ' | background=' + cs.backgroundColor + ' | sheets=' + d.styleSheets.length +\n"
                                  "    ' | dark=' + w.matchMedia('(prefers-color-scheme: dark)').matches + ' | end';\n"
                                  "};\n</script></body></html>\n");
                SCOPED_TRACE(target + " " + name);
                test_support::temp_dir profile;
                std::vector<std::string> flags = {"--window-size=" + std::to_string(std::max(width + 20, 500)) + ",1000",
                                                  "--virtual-time-budget=15000"};
                if (dark)
                    flags.push_back("--force-dark-mode");
                std::vector<std::string> dump = flags;
                dump.push_back("--dump-dom");
                dump.push_back(origin() + "/" + name);
                test_support::program_result r = chromium(profile, dump);
                ASSERT_EQ(r.status, 0) << r.err;
                std::size_t at = r.out.find("<pre id=\"out\">");
                ASSERT_NE(at, std::string::npos) << r.out;
                std::string report = r.out.substr(at, r.out.find("</pre>", at) - at);
                ASSERT_NE(report.find("| end"), std::string::npos) << report;
                int client = std::atoi(report_value(report, "client").c_str());
                int scroll = std::atoi(report_value(report, "scroll").c_str());
                // The frame's width, less a vertical scroll bar.
                EXPECT_LE(client, width) << report;
                EXPECT_GE(client, width - 20) << report;
                EXPECT_LE(scroll, client) << "the page scrolls sideways: " << report;
                EXPECT_EQ(report_value(report, "charset"), "UTF-8") << report;
                EXPECT_EQ(report_value(report, "viewport"), "width=device-width, initial-scale=1") << report;
                EXPECT_EQ(report_value(report, "sheets"), "1") << report;
                EXPECT_NE(report_value(report, "maxwidth"), "none") << report;
                EXPECT_EQ(report_value(report, "dark"), dark ? "true" : "false") << report;
                EXPECT_EQ(report_value(report, "background"), dark ? "rgb(13, 17, 23)" : "rgb(255, 255, 255)")
                    << report;
                if (target.find("1+wide") == std::string::npos)
                    continue;
                std::string png = shots + "/wide-" + std::to_string(width) + (dark ? "-dark" : "-light") + ".png";
                std::vector<std::string> shot = flags;
                shot.push_back("--screenshot=" + png);
                shot.push_back(origin() + "/" + name);
                chromium(profile, shot);
                std::string image = read_file(png);
                ASSERT_GT(image.size(), 1000u);
                EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
            }
        }
    }
}

// The ids mandoc -Thtml gives the same page: the places of it a link can
// point at.  0 when mandoc is not installed.
int mandoc_ids(const std::string &page)
{
    if (!executable("/usr/bin/mandoc"))
        return 0;
    test_support::program_call call;
    call.program = "/usr/bin/mandoc";
    call.args = {"-Thtml", page};
    test_support::program_result r = test_support::run_program(call);
    int ids = 0;
    for (std::size_t at = 0; (at = r.out.find(" id=\"", at)) != std::string::npos; at++)
        ++ids;
    return ids;
}

// Real pages of this machine's manual tree, as a new reader opens them:
// at 1280x900 and at 400 px wide, NAME's text stands on the first screen,
// the page does not scroll sideways, its title names it, and every heading
// and term can be linked (at least as many places as mandoc -Thtml
// gives); on a wide screen the contents stand beside the text and stay in
// view, on a narrow one they are a closed disclosure. Screenshots are left
// in the build directory (web-screenshots/manual-PAGE-WIDTH.png).
class ServedManual : public ::testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite()
    {
        tree_ = new test_support::temp_dir;
        state_ = new test_support::temp_dir;
        tree_->write("man/man1/.keep", "");
        for (const char *name : {"ls", "bash", "ssh"}) {
            std::string source = std::string("/usr/share/man/man1/") + name + ".1.gz";
            std::string page = read_file(source);
            if (page.empty())
                continue;
            tree_->write(std::string("man/man1/") + name + ".1.gz", page);
        }
        server_ = new served_tree(tree_->path() + "/man", state_->path());
    }

    static void TearDownTestSuite()
    {
        delete server_;
        std::string log = read_file(state_->path() + "/error.log");
        EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
        EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
        delete state_;
        delete tree_;
    }

    static test_support::temp_dir *tree_, *state_;
    static served_tree *server_;
};

test_support::temp_dir *ServedManual::tree_;
test_support::temp_dir *ServedManual::state_;
served_tree *ServedManual::server_;

TEST_P(ServedManual, OpensOnItsTextWithEveryPlaceLinkable)
{
    const std::string name = GetParam();
    std::string source = tree_->path() + "/man/man1/" + name + ".1.gz";
    if (access(source.c_str(), R_OK) != 0)
        GTEST_SKIP() << name << "(1) is not installed here";
    if (access(chromium_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "Chromium is not installed";
    ASSERT_FALSE(server_->url().empty()) << "the server did not start:\n" << server_->output();
    std::string origin = server_->url().substr(0, server_->url().find('/', 7));
    int mandoc = mandoc_ids("/usr/share/man/man1/" + name + ".1.gz");
    std::string shots = std::string(BUILD_DIR) + "/web-screenshots";
    mkdir(shots.c_str(), 0755);
    for (int width : {1280, 400}) {
        SCOPED_TRACE(name + " at " + std::to_string(width));
        std::string probe = "manual-" + name + "-" + std::to_string(width) + ".html";
        state_->write("htdocs/" + probe,
                      "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"f\" src=\"/cgi-bin/man/darvaze?1+" +
                          name + "\" style=\"border:0;width:" + std::to_string(width) +
                          "px;height:900px\"></iframe><pre id=\"out\">waiting</pre><script>\n"
                          "function text(e) { return e.textContent.replace(/^\\s*#/, ''); }\n"
                          "var f = document.getElementById('f');\n"
                          "f.onload = function () {\n"
                          "  var d = f.contentDocument, w = f.contentWindow, top = -1, name = null;\n"
                          "  d.querySelectorAll('h2').forEach(function (h) { if (!name && text(h) == 'NAME') name = h; });\n"
                          "  if (name) {\n"
                          "    var walk = d.createTreeWalker(d.body, NodeFilter.SHOW_TEXT), n;\n"
                          "    walk.currentNode = name;\n"
                          "    while ((n = walk.nextNode())) {\n"
                          "      if (name.contains(n) || !/\\S/.test(n.textContent)) continue;\n"
                          "      var r = d.createRange(); r.selectNodeContents(n);\n"
                          "      top = Math.round(r.getBoundingClientRect().top); break;\n"
                          "    }\n"
                          "  }\n"
                          "  var unnamed = 0, options = 0;\n"
                          "  d.querySelectorAll('h2, h3, dt').forEach(function (e) {\n"
                          "    if (!e.id && /[A-Za-z]/.test(text(e))) unnamed++;\n"
                          "    if (e.tagName == 'DT' && /^\\s*-/.test(text(e)) && e.getBoundingClientRect().top < 900) options++;\n"
                          "  });\n"
                          "  var nav = d.querySelector('nav.contents'), main = d.querySelector('main');\n"
                          "  var details = nav.querySelector('details'), list = nav.querySelector('ul');\n"
                          "  document.getElementById('out').textContent = 'name_top=' + top +\n"
                          "    ' | ids=' + d.querySelectorAll('[id]').length + ' | unnamed=' + unnamed +\n"
                          "    ' | options=' + options + ' | title=' + d.title +\n"
                          "    ' | client=' + d.documentElement.clientWidth + ' | scroll=' + d.documentElement.scrollWidth +\n"
                          "    ' | nav_position=' + w.getComputedStyle(nav).position +\n"
                          "    ' | beside=' + (nav.getBoundingClientRect().right <= main.getBoundingClientRect().left) +\n"
                          "    ' | contents_shown=' + list.checkVisibility() +\n"
                          "    ' | open=' + details.open + ' | end';\n"
                          "};\n</script></body></html>\n");
        test_support::temp_dir profile;
        std::vector<std::string> flags = {"--window-size=" + std::to_string(std::max(width + 20, 500)) + ",1000",
                                          "--virtual-time-budget=30000"};
        std::vector<std::string> dump = flags;
        dump.push_back("--dump-dom");
        dump.push_back(origin + "/" + probe);
        test_support::program_result r = chromium(profile, dump);
        ASSERT_EQ(r.status, 0) << r.err;
        std::size_t at = r.out.find("<pre id=\"out\">");
        ASSERT_NE(at, std::string::npos) << r.out;
        std::string report = r.out.substr(at, r.out.find("</pre>", at) - at);
        ASSERT_NE(report.find("| end"), std::string::npos) << report;
        int name_top = std::atoi(report_value(report, "name_top").c_str());
        EXPECT_GE(name_top, 0) << report;
        EXPECT_LT(name_top, 900 - 40) << "NAME's text is not on the first screen: " << report;
        EXPECT_LE(std::atoi(report_value(report, "scroll").c_str()), std::atoi(report_value(report, "client").c_str()))
            << "the page scrolls sideways: " << report;
        EXPECT_EQ(report_value(report, "title").rfind(name + "(1) \xe2\x80\x94 ", 0), 0u) << report;
        EXPECT_EQ(report_value(report, "unnamed"), "0") << "headings or terms without an id: " << report;
        EXPECT_GE(std::atoi(report_value(report, "ids").c_str()), mandoc) << report;
        EXPECT_EQ(report_value(report, "open"), "false") << report;
        if (width == 1280) {
            EXPECT_EQ(report_value(report, "nav_position"), "sticky") << report;
            EXPECT_EQ(report_value(report, "beside"), "true") << report;
            EXPECT_EQ(report_value(report, "contents_shown"), "true") << report;
            if (name == "ls") {
                EXPECT_GE(std::atoi(report_value(report, "options").c_str()), 5) << report;
            }
        } else {
            EXPECT_EQ(report_value(report, "contents_shown"), "false") << report;
        }
        std::string png = shots + "/manual-" + name + "-" + std::to_string(width) + ".png";
        std::vector<std::string> shot = flags;
        shot.push_back("--screenshot=" + png);
        shot.push_back(origin + "/" + probe);
        chromium(profile, shot);
        std::string image = read_file(png);
        ASSERT_GT(image.size(), 1000u);
        EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ServedManual, ::testing::Values("ls", "bash", "ssh"));

// Everything under the front's address, in the order a crawler finds it:
// the answers of every link of every page reached (contents, section
// indexes, converted pages, searches, the page for a missing name). Each
// is 200, or 404 for a page the tree does not have, which then offers its
// search box; the stylesheet is CSS.
TEST_F(Served, CurlFollowsEveryLinkThroughTheFront)
{
    std::vector<std::string> queue = {front(), front() + "?1+wide", front() + "?q=gre", front() + "?k=greeting"};
    std::set<std::string> seen(queue.begin(), queue.end());
    std::size_t fetched = 0, missing = 0;
    for (std::size_t i = 0; i < queue.size() && fetched < 120; ++i) {
        http_answer a = http_get(queue[i]);
        ++fetched;
        SCOPED_TRACE(queue[i]);
        if (queue[i].find("asset=manual.css") != std::string::npos) {
            EXPECT_EQ(a.status, 200);
            continue;
        }
        if (a.status == 404) {
            ++missing;
            EXPECT_NE(a.body.find("NAME=\"q\""), std::string::npos) << a.body;
            continue;
        }
        ASSERT_EQ(a.status, 200) << a.body.substr(0, 300);
        for (const std::string &raw : web_test::hrefs(a.body)) {
            std::string link = unescape_amp(raw);
            if (link.empty() || link[0] == '#')
                continue;
            if (link[0] == '/')
                link = origin() + link;
            if (link.rfind(front(), 0) != 0)
                continue;
            if (seen.insert(link).second)
                queue.push_back(link);
        }
    }
    EXPECT_GE(fetched, 20u);
    EXPECT_EQ(missing, 1u);  // nothere(1), named by wide(1)
}

// The static site of the same tree, written by darvaze-static and served
// by web/serve.sh --site: every link of every page reached answers 200.
TEST(ServedSite, CurlFollowsEveryLinkOfTheStaticSite)
{
    test_support::temp_dir tree, out, state;
    std::string man = web_test::write_tree(tree);
    test_support::program_call call;
    call.program = DARVAZE_STATIC_BINARY;
    call.args = {"--manpath", man, out.path() + "/site"};
    test_support::program_result written = test_support::run_program(call);
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    served_tree server({"--site", out.path() + "/site", "--state", state.path()});
    ASSERT_FALSE(server.url().empty()) << server.output();
    std::string root = server.url();
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    std::vector<std::string> queue = {root + "/"};
    std::set<std::string> seen(queue.begin(), queue.end());
    for (std::size_t i = 0; i < queue.size(); ++i) {
        http_answer a = http_get(queue[i]);
        ASSERT_EQ(a.status, 200) << queue[i];
        if (queue[i].find(".html") == std::string::npos && queue[i].back() != '/')
            continue;
        std::string base = queue[i].substr(0, queue[i].rfind('/') + 1);
        for (std::string link : web_test::hrefs(a.body)) {
            link = unescape_amp(link);
            link = link.substr(0, link.find('#'));
            if (link.empty() || !web_test::href_scheme(link).empty())
                continue;
            // Resolve ../ against the page's directory.
            std::string url = base + link;
            for (std::size_t up; (up = url.find("/../")) != std::string::npos;) {
                std::size_t before = url.rfind('/', up - 1);
                url.erase(before, up + 3 - before);
            }
            if (seen.insert(url).second)
                queue.push_back(url);
        }
    }
    // The contents, two section indexes, six pages, the stylesheet and the search page.
    EXPECT_GE(queue.size(), 11u);
    http_answer json = http_get(root + "/keywords.json");
    EXPECT_EQ(json.status, 200);
    EXPECT_NE(json.body.find("\"greet\""), std::string::npos);
    // The search page reads it and lists what matches.
    if (access(chromium_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "Chromium is not installed";
    test_support::temp_dir profile;
    test_support::program_result dom =
        chromium(profile, {"--virtual-time-budget=10000", "--dump-dom", root + "/search.html?q=goodbye"});
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_NE(dom.out.find("<a href=\"man1/farewell.1.html\">farewell(1)</a>"), std::string::npos) << dom.out;
    EXPECT_EQ(dom.out.find("greet(1)</a>"), std::string::npos) << dom.out;
}

// The search page of a static site takes a page as the front's search box
// does ("hello(3)", "hello.3", "3 hello") and opens it.
TEST(ServedSite, SearchPageOpensAPageNamedAsTheFrontReadsIt)
{
    if (access(chromium_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "Chromium is not installed";
    test_support::temp_dir tree, out, state;
    std::string man = web_test::write_tree(tree);
    test_support::program_call call;
    call.program = DARVAZE_STATIC_BINARY;
    call.args = {"--manpath", man, out.path() + "/site"};
    test_support::program_result written = test_support::run_program(call);
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    served_tree server({"--site", out.path() + "/site", "--state", state.path()});
    ASSERT_FALSE(server.url().empty()) << server.output();
    std::string root = server.url();
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    for (const char *asked : {"hello(3)", "hello.3", "3%20hello", "HELLO"}) {
        SCOPED_TRACE(asked);
        test_support::temp_dir profile;
        test_support::program_result dom =
            chromium(profile, {"--virtual-time-budget=10000", "--dump-dom", root + "/search.html?q=" + asked});
        ASSERT_EQ(dom.status, 0) << dom.err;
        EXPECT_NE(dom.out.find("<h1>HELLO</h1>"), std::string::npos) << dom.out.substr(0, 2000);
    }
    // Words that name no page: the list of pages that hold them.
    test_support::temp_dir profile;
    test_support::program_result list =
        chromium(profile, {"--virtual-time-budget=10000", "--dump-dom", root + "/search.html?q=say%20hello"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("<a href=\"man1/greet.1.html\">greet(1)</a>"), std::string::npos) << list.out;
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
    EXPECT_NE(greet.find("]farewell"), std::string::npos) << greet;
    EXPECT_NE(farewell.find("FAREWELL"), std::string::npos) << farewell;
    EXPECT_NE(farewell.find("say goodbye"), std::string::npos) << farewell;
}

}  // namespace
