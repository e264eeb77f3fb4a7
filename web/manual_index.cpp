#include "manual_index.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "lookup.h"
#include "name_line.h"
#include "page_copy.h"
#include "page_read.h"
#include "query.h"

namespace darvaze {

namespace {

// The file: a header, the roots, the watched directories, the entries,
// then the text they point into. Numbers in the machine's own order: the
// file is only ever read where it was written.
constexpr char magic[8] = {'D', 'V', 'Z', 'I', 'D', 'X', '0', '1'};
const char index_file_name[] = "manual.index";
const char lock_file_name[] = "manual.index.lock";

struct file_header {
    char magic[8];
    std::uint32_t roots, watched, entries, reserved;
    std::uint64_t text_offset, text_size, total_size;
};

struct text_ref {
    std::uint32_t offset, length;
};

struct dir_record {
    text_ref path;
    std::int64_t mtime;
};

struct entry_record {
    text_ref name, section, dir_section, file, description;
    std::uint32_t root, reserved;
    std::int64_t mtime;
    std::uint64_t size;
};

static_assert(sizeof(file_header) == 48 && sizeof(dir_record) == 16 && sizeof(entry_record) == 64);

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int compare_folded(std::string_view a, std::string_view b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool entry_before(const index_entry &a, const index_entry &b)
{
    if (int c = compare_folded(a.name, b.name))
        return c < 0;
    if (a.name != b.name)
        return a.name < b.name;
    if (a.root != b.root)
        return a.root < b.root;
    if (a.dir_section != b.dir_section)
        return a.dir_section < b.dir_section;
    if (a.section != b.section)
        return a.section < b.section;
    return a.file < b.file;
}

std::int64_t mtime_of(const struct stat &st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::int64_t mtime_of_path(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return mtime_of(st);
}

// ---- writing ----------------------------------------------------------------

// An entry while the index is built: owned texts.
struct built_entry {
    std::string name, section, dir_section, file, description;
    std::uint32_t root = 0;
    std::int64_t mtime = 0;
    std::uint64_t size = 0;
    bool described = false;
};

struct built_dir {
    std::string path;
    std::int64_t mtime = -1;
};

class writer {
public:
    text_ref add(std::string_view s)
    {
        text_ref r{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(s.size())};
        text_.append(s);
        return r;
    }
    std::string text_;
};

template <class T> void append(std::string &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

std::string serialise(const std::vector<built_dir> &roots, const std::vector<built_dir> &watched,
                      std::vector<built_entry> &entries, std::string &problem)
{
    writer w;
    std::vector<dir_record> root_records, dir_records;
    for (const built_dir &d : roots)
        root_records.push_back({w.add(d.path), d.mtime});
    for (const built_dir &d : watched)
        dir_records.push_back({w.add(d.path), d.mtime});
    std::vector<entry_record> records;
    records.reserve(entries.size());
    for (const built_entry &e : entries) {
        records.push_back({w.add(e.name), w.add(e.section), w.add(e.dir_section), w.add(e.file),
                           w.add(e.description), e.root, 0, e.mtime, e.size});
        if (w.text_.size() > max_index_bytes) {
            problem = "the index would be larger than " + std::to_string(max_index_bytes) + " bytes";
            return {};
        }
    }
    file_header h{};
    std::memcpy(h.magic, magic, sizeof magic);
    h.roots = static_cast<std::uint32_t>(root_records.size());
    h.watched = static_cast<std::uint32_t>(dir_records.size());
    h.entries = static_cast<std::uint32_t>(records.size());
    h.text_offset = sizeof h + (root_records.size() + dir_records.size()) * sizeof(dir_record) +
                    records.size() * sizeof(entry_record);
    h.text_size = w.text_.size();
    h.total_size = h.text_offset + h.text_size;
    if (h.total_size > max_index_bytes) {
        problem = "the index would be larger than " + std::to_string(max_index_bytes) + " bytes";
        return {};
    }
    std::string out;
    out.reserve(h.total_size);
    append(out, h);
    for (const dir_record &r : root_records)
        append(out, r);
    for (const dir_record &r : dir_records)
        append(out, r);
    for (const entry_record &r : records)
        append(out, r);
    out += w.text_;
    return out;
}

// ---- reading the tree -------------------------------------------------------

std::vector<std::string> directory_entries(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] != '.')
            out.push_back(e->d_name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// The page files of one man directory. A file that is a symbolic link
// leading outside the tree's include boundary is left out: it could not be
// read.
void list_section(const std::string &root, std::uint32_t root_number, const std::string &dir_name,
                  const std::string &boundary, std::vector<built_entry> &entries)
{
    std::string dir = root + "/" + dir_name;
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    open_file closer(dfd);
    for (const std::string &file : directory_entries(dir)) {
        std::string name, section;
        if (!split_page_file(file, name, section) || !name_problem(name).empty() ||
            !section_problem(section).empty())
            continue;
        struct stat st;
        if (fstatat(dfd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char *real = realpath((dir + "/" + file).c_str(), nullptr);
            bool inside = real && lies_inside(real, boundary);
            std::free(real);
            if (!inside || fstatat(dfd, file.c_str(), &st, 0) != 0)
                continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        built_entry e;
        e.name = std::move(name);
        e.section = std::move(section);
        e.dir_section = dir_name.substr(3);
        e.file = dir_name + "/" + file;
        e.root = root_number;
        e.mtime = mtime_of(st);
        e.size = static_cast<std::uint64_t>(st.st_size);
        entries.push_back(std::move(e));
    }
}

// The NAME line of a page; a page that only includes another (".so
// man1/other.1") is described by that one.
std::string describe(const std::string &root, const std::string &boundary, const std::string &file, int depth = 0)
{
    std::string problem;
    bool missing = false;
    std::string path = root + "/" + file;
    open_file f = open_inside(path, boundary, problem, missing);
    if (!f.ok())
        return {};
    std::string head;
    if (read_page_head(file, f, deadline_clock::now() + std::chrono::seconds(10), head, 64 * 1024) !=
        read_result::ok)
        return {};
    name_line line = read_name_line(head);
    if (!line.description.empty() || depth >= 3)
        return line.description;
    // Only a link: the first line is ".so NAME".
    std::string first = head.substr(0, head.find('\n'));
    std::string target = included_name(first);
    if (target.empty())
        return {};
    for (const char *ext : {"", ".gz", ".bz2", ".xz", ".zst", ".Z"}) {
        struct stat st;
        std::string candidate = target + ext;
        if (stat((root + "/" + candidate).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return describe(root, boundary, candidate, depth + 1);
    }
    return {};
}

void describe_all(const std::vector<std::string> &manpath, std::vector<built_entry> &entries, unsigned threads)
{
    std::vector<std::string> boundaries;
    for (const std::string &root : manpath)
        boundaries.push_back(include_boundary(root));
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].described)
            todo.push_back(i);
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < todo.size();) {
            built_entry &e = entries[todo[k]];
            if (!boundaries[e.root].empty())
                e.description = describe(manpath[e.root], boundaries[e.root], e.file);
        }
    };
    threads = std::max(1u, std::min(threads, 16u));
    if (threads == 1 || todo.size() < 64) {
        work();
        return;
    }
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread &t : pool)
        t.join();
}

}  // namespace

bool split_page_file(std::string_view file, std::string &name, std::string &section)
{
    std::string plain(file);
    if (!decompressor_for(plain).empty())
        plain.erase(plain.rfind('.'));
    std::size_t dot = plain.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == plain.size())
        return false;
    name = plain.substr(0, dot);
    // The section is what the extension begins with: letters and digits
    // ("1", "3ssl"); a file "x.1.orig" or "x.1~" is still page x of 1.
    std::size_t end = dot + 1;
    while (end < plain.size() && std::isalnum(static_cast<unsigned char>(plain[end])))
        ++end;
    section = plain.substr(dot + 1, end - dot - 1);
    return !section.empty();
}

std::string build_index_bytes(const std::vector<std::string> &manpath, const manual_index *previous,
                              unsigned threads, std::string &problem)
{
    std::vector<built_dir> roots, watched;
    std::vector<built_entry> entries;
    for (std::uint32_t r = 0; r < manpath.size(); ++r) {
        const std::string &root = manpath[r];
        roots.push_back({root, mtime_of_path(root)});
        std::string boundary = include_boundary(root);
        for (const std::string &dir : directory_entries(root)) {
            if (dir.size() <= 3 || dir.compare(0, 3, "man") != 0 || !section_problem(dir.substr(3)).empty())
                continue;
            std::int64_t mtime = mtime_of_path(root + "/" + dir);
            struct stat st;
            if (stat((root + "/" + dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                continue;
            watched.push_back({root + "/" + dir, mtime});
            list_section(root, r, dir, boundary, entries);
            if (entries.size() > max_index_entries) {
                problem = "the manual path holds more than " + std::to_string(max_index_entries) + " pages";
                return {};
            }
        }
    }
    // Descriptions of unchanged files come from the previous index.
    if (previous) {
        std::map<std::pair<std::string, std::string_view>, const index_entry *> known;
        for (const index_entry &e : previous->entries())
            known[{std::string(previous->roots()[e.root]), e.file}] = &e;
        for (built_entry &e : entries) {
            auto it = known.find({manpath[e.root], e.file});
            if (it != known.end() && it->second->mtime == e.mtime && it->second->size == e.size) {
                e.description = std::string(it->second->description);
                e.described = true;
            }
        }
    }
    describe_all(manpath, entries, threads);
    // One entry per page: a name and section that two files of one
    // directory answer (ls.1 and ls.1.gz) keep the first file.
    std::vector<index_entry> views(entries.size());
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const built_entry &b = entries[i];
        views[i] = {b.name, b.section, b.dir_section, b.file, b.description, b.root, b.mtime, b.size};
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return entry_before(views[a], views[b]); });
    std::vector<built_entry> sorted;
    sorted.reserve(entries.size());
    for (std::size_t i : order) {
        const index_entry &v = views[i];
        if (!sorted.empty()) {
            const built_entry &last = sorted.back();
            if (last.name == v.name && last.section == v.section && last.dir_section == v.dir_section &&
                last.root == v.root)
                continue;
        }
        sorted.push_back(std::move(entries[i]));
    }
    return serialise(roots, watched, sorted, problem);
}

std::shared_ptr<const manual_index> manual_index::from_bytes(std::string_view bytes, std::string &problem,
                                                             mapped_file mapping, std::string owned)
{
    auto index = std::shared_ptr<manual_index>(new manual_index);
    index->mapping_ = std::move(mapping);
    index->owned_ = std::move(owned);
    if (index->mapping_.ok())
        bytes = index->mapping_.bytes();
    else if (!index->owned_.empty())
        bytes = index->owned_;
    index->bytes_ = bytes;
    file_header h;
    if (bytes.size() < sizeof h) {
        problem = "the index is too short";
        return nullptr;
    }
    std::memcpy(&h, bytes.data(), sizeof h);
    std::uint64_t records = sizeof h + (static_cast<std::uint64_t>(h.roots) + h.watched) * sizeof(dir_record) +
                            static_cast<std::uint64_t>(h.entries) * sizeof(entry_record);
    if (std::memcmp(h.magic, magic, sizeof magic) != 0 || h.total_size != bytes.size() ||
        h.text_offset != records || h.text_offset + h.text_size != h.total_size || h.entries > max_index_entries ||
        h.roots == 0 || h.roots > 1024 || h.watched > 1024 * 64) {
        problem = "the index is not well-formed";
        return nullptr;
    }
    std::string_view text = bytes.substr(h.text_offset);
    bool ok = true;
    auto view = [&](const text_ref &r) -> std::string_view {
        if (static_cast<std::uint64_t>(r.offset) + r.length > text.size()) {
            ok = false;
            return {};
        }
        return text.substr(r.offset, r.length);
    };
    const char *at = bytes.data() + sizeof h;
    for (std::uint32_t i = 0; i < h.roots; ++i, at += sizeof(dir_record)) {
        dir_record r;
        std::memcpy(&r, at, sizeof r);
        index->roots_.push_back(view(r.path));
    }
    for (std::uint32_t i = 0; i < h.watched; ++i, at += sizeof(dir_record)) {
        dir_record r;
        std::memcpy(&r, at, sizeof r);
        index->watched_.push_back({view(r.path), r.mtime});
    }
    // The roots' own times are watched too: a new man directory shows there.
    at = bytes.data() + sizeof h;
    for (std::uint32_t i = 0; i < h.roots; ++i, at += sizeof(dir_record)) {
        dir_record r;
        std::memcpy(&r, at, sizeof r);
        index->watched_.push_back({view(r.path), r.mtime});
    }
    at = bytes.data() + sizeof h + (static_cast<std::size_t>(h.roots) + h.watched) * sizeof(dir_record);
    index->entries_.reserve(h.entries);
    for (std::uint32_t i = 0; i < h.entries && ok; ++i, at += sizeof(entry_record)) {
        entry_record r;
        std::memcpy(&r, at, sizeof r);
        index_entry e{view(r.name), view(r.section), view(r.dir_section), view(r.file), view(r.description),
                      r.root, r.mtime, r.size};
        if (r.root >= h.roots || e.name.empty() || e.file.empty()) {
            ok = false;
            break;
        }
        // The order is not checked again here (it costs more than the rest
        // of a request): a file out of order finds less, and reads nothing
        // beyond its bounds.
        index->entries_.push_back(e);
    }
    if (!ok) {
        problem = "the index is not well-formed";
        return nullptr;
    }
    return index;
}

bool manual_index::current_for(const std::vector<std::string> &manpath) const
{
    if (manpath.size() != roots_.size())
        return false;
    for (std::size_t i = 0; i < manpath.size(); ++i) {
        if (manpath[i] != roots_[i])
            return false;
    }
    for (const watched_directory &d : watched_) {
        if (mtime_of_path(std::string(d.path)) != d.mtime)
            return false;
    }
    return true;
}

std::shared_ptr<const manual_index> open_index(const settings &s, std::chrono::steady_clock::time_point deadline,
                                               std::string &problem)
{
    open_file dir = open_cache_directory(s.cache, problem);
    if (!dir.ok())
        return nullptr;
    auto load = [&](std::string &why) -> std::shared_ptr<const manual_index> {
        mapped_file file = map_cache_file(dir, index_file_name, max_index_bytes, why);
        if (!file.ok())
            return nullptr;
        return manual_index::from_bytes({}, why, std::move(file));
    };
    std::string why;
    std::shared_ptr<const manual_index> index = load(why);
    if (index && index->current_for(s.manpath))
        return index;
    // Built once by whoever takes the lock first; the others find it done.
    // While it is being built, a request that has an older index answers
    // from that one rather than wait.
    bool stale = index && index->roots().size() == s.manpath.size();
    cache_lock lock = lock_cache(dir, lock_file_name, stale ? std::chrono::steady_clock::now() : deadline, problem);
    if (!lock.ok() && stale) {
        problem.clear();
        return index;
    }
    if (!lock.ok())
        return nullptr;
    index = load(why);
    if (index && index->current_for(s.manpath))
        return index;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::string bytes = build_index_bytes(s.manpath, index && index->roots().size() == s.manpath.size() ? index.get()
                                                                                                          : nullptr,
                                          threads, problem);
    if (bytes.empty())
        return nullptr;
    if (!replace_cache_file(dir, index_file_name, bytes, problem))
        return nullptr;
    return manual_index::from_bytes({}, problem, {}, std::move(bytes));
}

}  // namespace darvaze
