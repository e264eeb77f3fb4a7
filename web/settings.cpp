/*
 * Turns environment variables into one checked settings value, or into a message about the first
 * one that is malformed. read_settings takes the variables in a fixed order, because later
 * defaults are built from earlier results: the cache directory from the temporary one, the
 * stylesheet's address from the program's path. The checks are done by small functions that keep
 * no state and look at the text alone, without touching the file system. SCRIPT_NAME and TMPDIR
 * are treated more gently than the DARVAZE_* variables: a bad value there gives the default
 * instead of an error.
 */
#include "settings.h"

#include <algorithm>
#include <unistd.h>

#include "query.h"

#ifndef DARVAZE_DEFAULT_TOVIK
#define DARVAZE_DEFAULT_TOVIK "/usr/bin/tovik"
#endif

namespace darvaze {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Empty parts are kept, so "a;;b" gives "a", "" and "b", and an empty text gives one empty part;
// the callers skip these themselves.
std::vector<std::string> split(const std::string &text, char at)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(at, start);
        // When no separator is left, `end` is npos and the count is far too large, which substr
        // cuts down to the rest of the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The fallback stands in for an unset variable only. One that is set but empty comes back empty,
// so an empty DARVAZE_MANPATH ends in an error and not in the default path.
std::string value_of(const environment &env, const char *name, const char *fallback = "")
{
    const char *v = env(name);
    return v ? v : fallback;
}

bool well_formed_port(const std::string &port)
{
    return !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), is_digit);
}

}  // namespace

// Rebuilds the path from its components, so repeated and trailing slashes vanish:
// "/usr//share/man/" gives "/usr/share/man". A "." or ".." is refused and not resolved, since
// resolving ".." in the text could name another directory than the system would when links are
// involved.
std::optional<std::string> normal_directory(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    std::string out;
    for (const std::string &part : split(path, '/')) {
        if (part.empty())
            continue;
        if (part == "." || part == "..")
            return std::nullopt;
        if (part.find('\0') != std::string::npos)
            return std::nullopt;
        out += "/" + part;
    }
    if (out.empty())
        return std::nullopt;  // the root itself is no manual tree
    return out;
}

// There are two forms. One in brackets may hold colons of its own, so its port is looked for after
// the "]"; in the other the first colon starts the port, so a bare "::1" is refused.
bool well_formed_host(const std::string &host)
{
    if (host.empty() || host.size() > 255)
        return false;
    std::string name = host, port;
    if (host[0] == '[') {
        std::size_t close = host.find(']');
        // `close` is 1 for "[]", an address with nothing in it.
        if (close == std::string::npos || close == 1)
            return false;
        for (std::size_t i = 1; i < close; ++i) {
            char c = host[i];
            if (!(is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'))
                return false;
        }
        if (close + 1 == host.size())
            return true;
        // For "[::1]:8080" `close` is 4, so the colon is expected at 5 and the port is read from
        // 6.
        return host[close + 1] == ':' && well_formed_port(host.substr(close + 2));
    }
    std::size_t colon = host.find(':');
    if (colon != std::string::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        if (!well_formed_port(port))
            return false;
    }
    if (name.empty() || name[0] == '-' || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return is_alnum(c) || c == '.' || c == '-'; });
}

// The length is tested first, as the comparison with the last two characters below needs at least
// two. The search for ".." refuses it inside a name too, so "/a..b" does not pass.
bool well_formed_program(const std::string &path)
{
    if (path.size() < 2 || path[0] != '/' || path.size() > 256 || path.find("..") != std::string::npos)
        return false;
    if (path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
        path.compare(path.size() - 2, 2, "/.") == 0)
        return false;
    return std::all_of(path.begin(), path.end(), [](char c) {
        return is_alnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~';
    });
}

// An empty address passes, since all_of holds for an empty range; that is how DARVAZE_STYLESHEET
// can be set to nothing and mean no stylesheet.
bool well_formed_address(const std::string &address)
{
    if (address.size() > 256)
        return false;
    return std::all_of(address.begin(), address.end(), [](char c) {
        return is_alnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~' || c == ':' || c == '?' ||
               c == '=' || c == '&' || c == '%' || c == '+' || c == ',';
    });
}

// `problem` is written only on the way to a nullopt, so it means something only when no settings
// come back.
std::optional<settings> read_settings(const environment &env, std::string &problem)
{
    settings s;
    for (const std::string &dir : split(value_of(env, "DARVAZE_MANPATH", "/usr/share/man"), ';')) {
        if (dir.empty())
            continue;
        std::optional<std::string> normal = normal_directory(dir);
        if (!normal) {
            problem = "DARVAZE_MANPATH: not an absolute directory: " + dir;
            return std::nullopt;
        }
        // Comparing the normalised form lets "/usr/share/man" and "/usr/share/man/" count as one
        // directory. The first mention keeps its place in the order.
        if (std::find(s.manpath.begin(), s.manpath.end(), *normal) == s.manpath.end())
            s.manpath.push_back(*normal);
    }
    if (s.manpath.empty()) {
        problem = "DARVAZE_MANPATH names no directory";
        return std::nullopt;
    }
    for (const std::string &section : split(value_of(env, "DARVAZE_SECTIONS", "1;8;2;3;4;5;6;7;9;n;l"), ';')) {
        if (section.empty())
            continue;
        if (!section_problem(section).empty()) {
            problem = "DARVAZE_SECTIONS: not a section: " + section;
            return std::nullopt;
        }
        s.sections.push_back(section);
    }
    if (s.sections.empty()) {
        problem = "DARVAZE_SECTIONS names no section";
        return std::nullopt;
    }
    s.config = value_of(env, "DARVAZE_CONFIG");
    s.tovik = value_of(env, "DARVAZE_TOVIK", DARVAZE_DEFAULT_TOVIK);
    // Both may be empty, but a relative path is refused, since it would depend on the directory
    // the process happens to run in.
    for (const std::string *file : {&s.config, &s.tovik}) {
        if (!file->empty() && (*file)[0] != '/') {
            problem = "program and configuration paths must be absolute: " + *file;
            return std::nullopt;
        }
    }
    if (const char *host = env("DARVAZE_HOST")) {
        if (!well_formed_host(host)) {
            problem = "DARVAZE_HOST: not a host: " + std::string(host);
            return std::nullopt;
        }
        s.host = host;
    }
    if (const char *dir = env("DARVAZE_LYNXCGI")) {
        std::optional<std::string> normal = normal_directory(dir);
        // Normalising comes first, so a trailing slash is forgiven; the second test then narrows
        // the characters to those allowed in the program's path.
        if (!normal || !well_formed_program(*normal)) {
            problem = "DARVAZE_LYNXCGI: not a plain absolute directory: " + std::string(dir);
            return std::nullopt;
        }
        s.lynxcgi = *normal;
    }
    if (const char *program = env("DARVAZE_PROGRAM")) {
        if (!well_formed_program(program)) {
            problem = "DARVAZE_PROGRAM: not a plain absolute path: " + std::string(program);
            return std::nullopt;
        }
        s.program = program;
    } else if (std::string script = value_of(env, "SCRIPT_NAME"); well_formed_program(script)) {
        s.program = script;
    } else {
        s.program = "/cgi-bin/man/parvane";
    }
    std::string separator = value_of(env, "DARVAZE_SEPARATOR", "?");
    if (separator != "?" && separator != "/") {
        problem = "DARVAZE_SEPARATOR is \"?\" or \"/\", not " + separator;
        return std::nullopt;
    }
    s.separator = separator[0];
    if (const char *timeout = env("DARVAZE_TIMEOUT")) {
        std::string t = timeout;
        // The order of these tests matters: stoul throws on text without a number, so it is
        // reached only after the text is known to be one to four digits. "0" and anything above
        // max_timeout are refused by value.
        if (t.empty() || t.size() > 4 || !std::all_of(t.begin(), t.end(), is_digit) || std::stoul(t) < 1 ||
            std::stoul(t) > max_timeout) {
            problem = "DARVAZE_TIMEOUT: not a number of seconds from 1 to " + std::to_string(max_timeout) + ": " + t;
            return std::nullopt;
        }
        s.timeout = static_cast<unsigned>(std::stoul(t));
    }
    s.temp = value_of(env, "TMPDIR", "/tmp");
    if (s.temp.empty() || s.temp[0] != '/')
        s.temp = "/tmp";
    if (const char *cache = env("DARVAZE_CACHE")) {
        std::optional<std::string> normal = normal_directory(cache);
        if (!normal) {
            problem = "DARVAZE_CACHE: not an absolute directory: " + std::string(cache);
            return std::nullopt;
        }
        s.cache = *normal;
    } else {
        // The effective user's number in the name gives each user who runs the program a default
        // cache directory of a different name.
        s.cache = s.temp + "/darvaze-cache-" + std::to_string(geteuid());
    }
    if (const char *sheet = env("DARVAZE_STYLESHEET")) {
        if (!well_formed_address(sheet)) {
            problem = "DARVAZE_STYLESHEET: not a plain address: " + std::string(sheet);
            return std::nullopt;
        }
        s.stylesheet = sheet;
    } else {
        // This needs s.program, so it has to stay below the choice of the program's path.
        s.stylesheet = s.program + "?asset=manual.css";
    }
    if (const char *builder = env("DARVAZE_INDEX_BUILDER")) {
        std::string b = builder;
        if (b != "on" && b != "off") {
            problem = "DARVAZE_INDEX_BUILDER is \"on\" or \"off\", not " + b;
            return std::nullopt;
        }
        s.index_builder = b == "on";
    }
    if (const char *megabytes = env("DARVAZE_PAGE_CACHE")) {
        std::string m = megabytes;
        if (m.empty() || m.size() > 6 || !std::all_of(m.begin(), m.end(), is_digit)) {
            problem = "DARVAZE_PAGE_CACHE: not a number of megabytes: " + m;
            return std::nullopt;
        }
        // The shift by 20 turns megabytes into bytes: 256 becomes 268435456, and 0 stays 0. The
        // limit of six digits above keeps stoul in range.
        s.page_cache = static_cast<std::size_t>(std::stoul(m)) << 20;
    }
    return s;
}

}  // namespace darvaze
