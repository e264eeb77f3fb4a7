/*
 * Makes a decompressed copy of a manual page and of the files it includes, and looks after the
 * temporary directories that such copies can live in. copy_page reads the page, writes it into the
 * given tree and hands its text to a copier, which scans for include lines, writes each file it
 * finds and recurses into that file's text. The page has to be written before the scan, because a
 * name already present in the tree is what stops repeated and circular includes. scratch_tree and
 * remove_stale_scratch_trees share one lock per directory, which tells live trees from abandoned
 * ones.
 */
#include "page_copy.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lookup.h"
#include "page_read.h"
#include "spawn.h"
#include "tree_file.h"

namespace darvaze {

namespace {

bool plain_component(const std::string &part)
{
    // Refusing the empty part also refuses a leading, trailing or doubled slash: "/man3/x.3"
    // begins with an empty component.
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

bool write_file(const std::string &path, const std::string &data)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec)
        return false;
    // O_EXCL makes this fail when the name is already there, even as a dangling symbolic link, so
    // nothing is overwritten or followed.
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
    // A delayed write error may show up only at close, so its result decides too.
    return close(fd) == 0;
}

bool exists(const std::string &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing, in line with O_EXCL in
    // write_file.
    return lstat(path.c_str(), &st) == 0;
}

struct copier {
    const std::string &root;
    const std::string &boundary;  // every file read lies inside it
    const std::string &tree;
    deadline_clock::time_point deadline;
    int copied = 0;
    // Ends the loops of all recursion levels, since each level tests it before its next line.
    bool timed_out = false;
    std::string notes;

    // The file under ROOT that answers an include name, opened: the name
    // itself, or the name with a compression extension; the first that is
    // acceptable.
    bool open_source(const std::string &name, std::string &source, open_file &file)
    {
        for (const char *ext : {"", ".gz", ".bz2", ".xz", ".zst", ".Z", ".z", ".lzma"}) {
            source = root + "/" + name + ext;
            std::string problem;
            bool missing = false;
            file = open_inside(source, boundary, problem, missing);
            if (file.ok())
                return true;
            // A name that is merely missing is the normal case while the extensions are tried;
            // only other refusals are worth a note.
            if (!missing)
                notes += "include not copied: " + problem + "\n";
        }
        return false;
    }

    // Copies the includes of `data`, and theirs, `depth` levels down.
    void includes_of(const std::string &data, int depth)
    {
        // The page's own includes are depth 1, so files at depth 8 are still copied but their
        // include lines are not followed.
        if (depth > max_include_depth)
            return;
        std::size_t start = 0;
        while (start < data.size() && !timed_out) {
            std::size_t end = data.find('\n', start);
            if (end == std::string::npos)
                end = data.size();
            std::string name = included_name(data.substr(start, end - start));
            start = end + 1;
            // Each file is written before its text is scanned, so when A includes B and B includes
            // A, the second A is found in the tree and skipped.
            if (name.empty() || exists(tree + "/" + name) || copied >= max_included_files)
                continue;
            std::string source, text;
            open_file file;
            if (!open_source(name, source, file))
                continue;
            // The name with its extension picks the decompressor, while the copy gets the bare
            // name: man3/other.3.gz is stored as man3/other.3, which the ".so" line asks for.
            read_result read = read_page_text(source, file, deadline, text);
            timed_out = read == read_result::timed_out;
            if (read != read_result::ok || !write_file(tree + "/" + name, text))
                continue;
            ++copied;
            includes_of(text, depth + 1);
        }
    }
};

}  // namespace

namespace {

constexpr std::string_view scratch_prefix = "darvaze.";

}  // namespace

scratch_tree::scratch_tree(const std::string &parent)
{
    std::string pattern = parent + "/" + std::string(scratch_prefix) + "XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable, null-terminated buffer; if it
    // fails, path_ stays empty and ok() is false.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return;
    path_ = buffer.data();
    // Close-on-exec keeps programs started later from inheriting the descriptor, and with it the
    // lock, past this process's end.
    lock_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock_ >= 0)
        flock(lock_, LOCK_EX);
}

scratch_tree::~scratch_tree()
{
    // The tree is removed while the lock is still held, so a concurrent cleanup cannot take it for
    // abandoned halfway through.
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    if (lock_ >= 0)
        close(lock_);
}

int remove_stale_scratch_trees(const std::string &parent, int min_age_seconds)
{
    DIR *dir = opendir(parent.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    std::time_t now = std::time(nullptr);
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        // mkdtemp names have a fixed length: the 8 characters of the prefix and 6 more.
        if (name.compare(0, scratch_prefix.size(), scratch_prefix) != 0 || name.size() != scratch_prefix.size() + 6)
            continue;
        std::string path = parent + "/" + name;
        // O_NOFOLLOW and O_DIRECTORY skip links and plain files that happen to bear such a name;
        // owner, age and lock are then checked on this one descriptor.
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // Only this user's own, left long enough ago, and held by no process.
        bool stale = fstat(fd, &st) == 0 && st.st_uid == geteuid() && now - st.st_mtime >= min_age_seconds &&
                     flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale) {
            std::error_code ec;
            removed += std::filesystem::remove_all(path, ec) > 0;
        }
        // Closing also releases the lock taken by the check, which was held during the removal.
        close(fd);
    }
    closedir(dir);
    return removed;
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
    // A blank must follow "so", otherwise a longer request such as ".sort" would pass for an
    // include.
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
        // Without a further slash the length becomes huge and substr stops at the end of the name.
        // "man3/other.3" passes as two components; a fifth component fails.
        if (!plain_component(name.substr(start, slash - start)) || ++parts > 4)
            return {};
        if (slash == std::string::npos)
            return name;
        start = slash + 1;
    }
}

page_copy copy_page(const std::string &page, const std::string &root, const std::string &tree,
                    deadline_clock::time_point deadline)
{
    page_copy result;
    // page is ROOT/manX/FILE (checked by the lookup).
    std::string rest = page.substr(root.size() + 1);
    // For ROOT/man1/ls.1.gz the rest is "man1/ls.1.gz", which gives the directory "man1" and the
    // file "ls.1.gz", then "ls.1" once the extension is dropped.
    std::string section_dir = rest.substr(0, rest.find('/'));
    std::string file = rest.substr(rest.find('/') + 1);
    if (!decompressor_for(file).empty())
        file.erase(file.rfind('.'));
    std::string boundary = tree_boundary(root);
    std::string page_boundary = include_boundary(root);
    if (boundary.empty() || page_boundary.empty()) {
        result.problem = "the tree " + root + " cannot be resolved";
        return result;
    }
    bool missing = false;
    // The state starts as unreadable, so the early returns that leave it alone already report a
    // failure.
    open_file source = open_inside(page, page_boundary, result.problem, missing);
    if (!source.ok())
        return result;
    std::string text;
    read_result read = read_page_text(page, source, deadline, text);
    if (read != read_result::ok) {
        result.state = read == read_result::timed_out ? page_copy::timed_out : page_copy::unreadable;
        result.problem = "the page " + page + (read == read_result::timed_out ? " took too long to decompress"
                                                                               : " could not be read or decompressed");
        return result;
    }
    std::string copy = tree + "/" + section_dir + "/" + file;
    if (!write_file(copy, text)) {
        result.problem = "the copy " + copy + " could not be written";
        return result;
    }
    // Includes are held to the narrower boundary of the tree itself, not the page's. The copier
    // keeps references to root, boundary and tree, which must outlive it.
    copier c{root, boundary, tree, deadline, 0, false, {}};
    c.includes_of(text, 1);
    result.notes = std::move(c.notes);
    // The page's copy exists by now, but path stays empty so that a tree with includes cut short
    // is not used.
    if (c.timed_out) {
        result.state = page_copy::timed_out;
        result.problem = "an include of " + page + " took too long to decompress";
        return result;
    }
    result.state = page_copy::copied;
    result.path = copy;
    return result;
}

}  // namespace darvaze
