/*
 * Adds a Content-Length line to a CGI answer in two ways: one builds a new string, the other hands
 * the pieces to writev() and copies nothing but the header lines. Both take the first "\n\n" as
 * the end of the header block, and both leave an answer alone when it has no such mark or a shared
 * scan of its header lines finds a length there already.
 */
#include "answer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/uio.h>
#include <unistd.h>

namespace darvaze {

namespace {

// Setting bit 0x20 folds ASCII capitals and leaves '-' as it is, so "Content-Length" matches
// "content-length". The colon must follow the name at once.
bool has_header(std::string_view headers, std::string_view name)
{
    for (std::size_t start = 0; start < headers.size();) {
        std::size_t end = headers.find('\n', start);
        if (end == std::string_view::npos)
            end = headers.size();
        std::string_view line = headers.substr(start, end - start);
        if (line.size() > name.size() && line[name.size()] == ':') {
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i)
                same = (line[i] | 0x20) == (name[i] | 0x20);
            if (same)
                return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

bool send_answer(int fd, const std::vector<std::string_view> &pieces)
{
    if (pieces.empty())
        return true;
    std::string_view first = pieces.front();
    std::size_t end = first.find("\n\n");
    std::string head;
    std::vector<std::string_view> parts = pieces;
    if (end != std::string_view::npos && !has_header(first.substr(0, end + 1), "content-length")) {
        // The 2 stands for the "\n\n" itself: for "A: b\n\nhey" the size is 9 and `end` is 4,
        // which leaves a body of 3.
        std::size_t body = first.size() - end - 2;
        for (std::size_t i = 1; i < pieces.size(); ++i)
            body += pieces[i].size();
        head.append(first.substr(0, end + 1));
        head += "Content-Length: " + std::to_string(body) + "\n";
        // The rest starts at the second newline, which now closes the header block behind the
        // inserted line. `head` must not change after this, since `parts` only views it.
        parts.front() = first.substr(end + 1);
        parts.insert(parts.begin(), head);
    }
    std::vector<iovec> vec;
    for (std::string_view p : parts) {
        // Empty pieces are left out, so each writev() has bytes to write and a result of 0 can
        // count as failure.
        if (!p.empty())
            vec.push_back({const_cast<char *>(p.data()), p.size()});
    }
    std::size_t at = 0;
    while (at < vec.size()) {
        // One writev() takes at most IOV_MAX entries; the loop sends the others in later calls.
        int count = static_cast<int>(std::min<std::size_t>(vec.size() - at, IOV_MAX));
        ssize_t n = writev(fd, vec.data() + at, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Past what was written: whole pieces, then part of one.
        auto left = static_cast<std::size_t>(n);
        while (at < vec.size() && left >= vec[at].iov_len)
            left -= vec[at++].iov_len;
        // With pieces of 10 and 20 bytes and 15 written, `at` is on the second piece, which moves
        // on by 5 and keeps 15.
        if (left > 0) {
            vec[at].iov_base = static_cast<char *>(vec[at].iov_base) + left;
            vec[at].iov_len -= left;
        }
    }
    return true;
}

std::string with_content_length(std::string_view answer)
{
    std::size_t end = answer.find("\n\n");
    if (end == std::string_view::npos)
        return std::string(answer);
    std::string_view headers = answer.substr(0, end + 1);
    if (has_header(headers, "content-length"))
        return std::string(answer);
    std::size_t body = answer.size() - end - 2;
    std::string out;
    out.reserve(answer.size() + 32);
    out.append(headers);
    out += "Content-Length: " + std::to_string(body) + "\n";
    out.append(answer.substr(end + 1));
    return out;
}

}  // namespace darvaze
