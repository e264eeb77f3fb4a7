#include "page_copy.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lookup.h"
#include "spawn.h"

namespace darvaze {

namespace {

bool plain_component(const std::string &part)
{
    if (part.empty() || part == "." || part == "..")
        return false;
    for (char c : part) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                  c == '_' || c == '-' || c == '+' || c == ':' || c == '@';
        if (!ok)
            return false;
    }
    return true;
}

bool read_plain(const std::string &path, std::string &data)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    data.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (data.size() + static_cast<std::size_t>(n) > max_page_bytes) {
            ok = false;
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return ok;
}

// The contents of a page file, decompressed when its name says so.
bool read_page(const std::string &path, std::string &data)
{
    std::vector<std::string> argv = decompressor_for(path);
    if (argv.empty())
        return read_plain(path, data);
    std::string program = find_program(argv[0]);
    if (program.empty())
        return false;
    command cmd;
    cmd.argv = argv;
    cmd.argv[0] = program;
    cmd.argv.push_back(path);
    cmd.env = {"PATH=/usr/bin:/bin"};
    cmd.output_limit = max_page_bytes;
    cmd.cpu_seconds = 10;
    outcome out = run(cmd);
    if (!out.exited || out.status != 0 || out.truncated)
        return false;
    data = std::move(out.output);
    return true;
}

bool write_file(const std::string &path, const std::string &data)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec)
        return false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return close(fd) == 0;
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The file under `root` that answers an include name: the name itself, or
// the name with a compression extension.
std::string include_source(const std::string &root, const std::string &name)
{
    for (const char *ext : {"", ".gz", ".bz2", ".xz", ".zst", ".Z", ".z", ".lzma"}) {
        std::string path = root + "/" + name + ext;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return path;
    }
    return {};
}

struct copier {
    const std::string &root;
    const std::string &tree;
    int copied = 0;

    // Copies the includes of `data`, and theirs, `depth` levels down.
    void includes_of(const std::string &data, int depth)
    {
        if (depth > max_include_depth)
            return;
        std::size_t start = 0;
        while (start < data.size()) {
            std::size_t end = data.find('\n', start);
            if (end == std::string::npos)
                end = data.size();
            std::string name = included_name(data.substr(start, end - start));
            start = end + 1;
            if (name.empty() || exists(tree + "/" + name) || copied >= max_included_files)
                continue;
            std::string source = include_source(root, name);
            std::string text;
            if (source.empty() || !read_page(source, text) || !write_file(tree + "/" + name, text))
                continue;
            ++copied;
            includes_of(text, depth + 1);
        }
    }
};

}  // namespace

scratch_tree::scratch_tree(const std::string &parent)
{
    std::string pattern = parent + "/darvaze.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()))
        path_ = buffer.data();
}

scratch_tree::~scratch_tree()
{
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

std::string included_name(const std::string &line)
{
    std::size_t i = 0;
    if (line.empty() || (line[0] != '.' && line[0] != '\''))
        return {};
    ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (line.compare(i, 2, "so") != 0)
        return {};
    i += 2;
    if (i >= line.size() || (line[i] != ' ' && line[i] != '\t'))
        return {};
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
        ++end;
    std::string name = line.substr(i, end - i);
    if (name.empty() || name.size() > 256)
        return {};
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        if (!plain_component(name.substr(start, slash - start)) || ++parts > 4)
            return {};
        if (slash == std::string::npos)
            return name;
        start = slash + 1;
    }
}

std::string copy_page(const std::string &page, const std::string &root, const std::string &tree,
                      std::string &problem)
{
    // page is ROOT/manX/FILE (checked by the lookup).
    std::string rest = page.substr(root.size() + 1);
    std::string section_dir = rest.substr(0, rest.find('/'));
    std::string file = rest.substr(rest.find('/') + 1);
    if (!decompressor_for(file).empty())
        file.erase(file.rfind('.'));
    std::string text;
    if (!read_page(page, text)) {
        problem = "the page " + page + " could not be read or decompressed";
        return {};
    }
    std::string copy = tree + "/" + section_dir + "/" + file;
    if (!write_file(copy, text)) {
        problem = "the copy " + copy + " could not be written";
        return {};
    }
    copier c{root, tree};
    c.includes_of(text, 1);
    return copy;
}

}  // namespace darvaze
