#include "cgibase.h"

#include <string_view>

#include "html_text.h"
#include "platform.h"

namespace parvane {

namespace {

constexpr std::string_view cgibase_prefix = "http://";
constexpr std::string_view lynxcgibase_prefix = "lynxcgi:";
constexpr const char *default_parvanepath = "/cgi-bin/man/parvane";

void put(std::string_view text) { platform::write_stdout(text); }

// "<A HREF=\"" target "\">" shown "</A>". The first part of the target is
// the writer's own (a scheme, or the CGI program's address, already fit
// for an attribute); the second comes from the page's HTML, so that tags
// in it are dropped and nothing in it can end the attribute.
void anchor(std::string_view target_a, std::string_view target_b, std::string_view shown)
{
    std::string html;
    html.reserve(24 + target_a.size() + target_b.size() + shown.size());
    html += "<A HREF=\"";
    html += target_a;
    html += attribute_text(target_b);
    html += "\">";
    html += shown;
    html += "</A>";
    put(html);
}

// The CGI program's address as it goes into a link: the base and the path
// come from the command line, so they are written as entities where they
// hold markup characters.
std::string program_address() { return html_text(cgibase) + html_text(parvanepath); }

}  // namespace

std::string cgibase = std::string(cgibase_prefix) + platform::loopback_host;
std::string parvanepath = default_parvanepath;
char sep = '?';

// An empty host makes links without scheme and host ("/cgi-bin/...?1+ls"),
// which lead to the server the page came from, whatever name it was
// reached by.
void set_cgibase(const char *host) { cgibase = *host ? std::string(cgibase_prefix) + host : std::string(); }

void set_lynxcgibase(const char *dir) { cgibase = std::string(lynxcgibase_prefix) + dir; }

void set_parvanepath(const char *path) { parvanepath = path; }

void set_separator(char c) { sep = c; }

void reset_cgibase()
{
    set_cgibase(platform::loopback_host);
    parvanepath = default_parvanepath;
    sep = '?';
}

void man_page_html(const char *sec, const char *name)
{
    if (!name) {
        anchor(program_address(), "", "Return to Main Contents");
        return;
    }
    std::string target = program_address();
    target += sep;
    if (sec) {
        target += attribute_text(sec);
        target += '+';
    }
    anchor(target, name, name);
}

void include_file_html(const char *file)
{
    anchor("file:/usr/include/", file, file);
    put("&gt;");
}

void ftp_html(const char *host) { anchor("ftp://", host, host); }

void www_html(const char *host) { anchor("http://", host, host); }

void mailto_html(const char *addr) { anchor("mailto:", addr, addr); }

void url_html(const char *url) { anchor("", url, url); }

void print_sig()
{
    std::string time_text = "Time: " + platform::format_utc(platform::signature_time(), "%T GMT, %B %d, %Y");
    std::string sig = "<HR>\nThis document was created by\n<A HREF=\"";
    sig += program_address();
    sig += "\">parvane</A>,\nusing the manual pages.<BR>\n";
    sig += time_text;
    sig += "\n";
    put(sig);
}

}  // namespace parvane
