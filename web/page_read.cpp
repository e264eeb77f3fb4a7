/*
 * Reads the text of a page file under a byte limit, choosing the method by the file's name.
 * read_up_to sends gzip names to zlib, names without a decompressor to a plain read and the rest
 * to an external program, and each way reports separately whether the text's end was reached. That
 * flag is the whole difference between the two public functions: read_page_text turns an
 * incomplete text into a failure, read_page_head accepts it.
 */
#include "page_read.h"

#include <cerrno>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "lookup.h"

namespace darvaze {

namespace {

bool gzip_name(const std::string &name)
{
    std::vector<std::string> d = decompressor_for(name);
    return !d.empty() && d[0] == "gzip";
}

// Reads up to `limit` bytes; `complete` tells whether the end was reached.
read_result read_plain(int fd, std::string &data, std::size_t limit, bool &complete)
{
    data.clear();
    complete = false;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return read_result::failed;
        if (n == 0) {
            complete = true;
            return read_result::ok;
        }
        // data never exceeds limit, so this cannot wrap below zero.
        std::size_t room = limit - data.size();
        data.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) > room || data.size() == limit) {
            // At the limit: complete only when nothing follows.
            if (static_cast<std::size_t>(n) <= room) {
                // With a limit of 10, a file of 10 bytes fills data exactly, and only one more
                // read tells it from a longer one. A read error here leaves complete false.
                char probe;
                ssize_t more;
                while ((more = read(fd, &probe, 1)) < 0 && errno == EINTR) {
                }
                complete = more == 0;
            }
            return read_result::ok;
        }
    }
}

// Inflates a gzip file (every member of it, as gzip -dc does) up to
// `limit` bytes of text.
read_result inflate_gzip(int fd, std::string &text, std::size_t limit, bool &complete)
{
    text.clear();
    complete = false;
    z_stream z{};
    // 15 is the largest window, 32 KB; adding 32 makes zlib detect a gzip or zlib header by
    // itself.
    if (inflateInit2(&z, 15 + 32) != Z_OK)
        return read_result::failed;
    // Ends the stream on every return below; it is declared after the successful init, so only an
    // initialised stream is ended.
    struct ender {
        z_stream &z;
        ~ender() { inflateEnd(&z); }
    } end{z};
    unsigned char in[65536];
    char out[65536];
    bool at_end_of_member = false;
    for (;;) {
        ssize_t n = read(fd, in, sizeof in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return read_result::failed;
        if (n == 0) {
            // The file may end only between members; an empty file or one cut off inside a member
            // fails.
            complete = at_end_of_member;
            return at_end_of_member ? read_result::ok : read_result::failed;
        }
        z.next_in = in;
        z.avail_in = static_cast<uInt>(n);
        while (z.avail_in > 0) {
            if (at_end_of_member) {
                // Another member follows (or trailing zeros, which gzip ignores).
                if (*z.next_in == 0) {
                    z.avail_in = 0;
                    break;
                }
                // The same stream is reused for the next member, whose text is appended to what
                // came before.
                if (inflateReset(&z) != Z_OK)
                    return read_result::failed;
                at_end_of_member = false;
            }
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return read_result::failed;
            std::size_t produced = sizeof out - z.avail_out;
            std::size_t room = limit - text.size();
            text.append(out, std::min(room, produced));
            // When the limit is met exactly as a member ends, the text may be whole, so reading
            // goes on to see whether the file ends too. Otherwise this stops with complete still
            // false.
            if (produced > room || (text.size() == limit && rc != Z_STREAM_END))
                return read_result::ok;
            if (rc == Z_STREAM_END)
                at_end_of_member = true;
            else if (rc == Z_BUF_ERROR && z.avail_in > 0 && produced == 0)
                return read_result::failed;
        }
    }
}

read_result read_through_program(const std::string &name, const open_file &file, deadline_clock::time_point deadline,
                                 std::string &text, std::size_t limit, bool &complete)
{
    // argv[0] exists because read_up_to comes here only when a decompressor is known for the name.
    std::vector<std::string> argv = decompressor_for(name);
    std::string program = find_program(argv[0]);
    if (program.empty())
        return read_result::failed;
    command cmd;
    cmd.argv = argv;
    cmd.argv[0] = program;
    cmd.env = {"PATH=/usr/bin:/bin"};
    // The program gets the descriptor already opened and checked, so the path is not looked up a
    // second time.
    cmd.input_fd = file.fd();
    cmd.output_limit = limit;
    cmd.cpu_seconds = 10;
    cmd.deadline = deadline;
    outcome out = run(cmd);
    if (out.timed_out || out.interrupted)
        return read_result::timed_out;
    // Checked before the exit status: output that reached the limit is usable as a beginning,
    // however the program ended.
    if (out.truncated) {
        text = std::move(out.output);
        complete = false;
        return read_result::ok;
    }
    if (!out.exited || out.status != 0)
        return read_result::failed;
    text = std::move(out.output);
    complete = true;
    return read_result::ok;
}

read_result read_up_to(const std::string &name, const open_file &file, deadline_clock::time_point deadline,
                       std::string &text, std::size_t limit, bool &complete)
{
    if (gzip_name(name))
        return inflate_gzip(file.fd(), text, limit, complete);
    if (decompressor_for(name).empty())
        return read_plain(file.fd(), text, limit, complete);
    // Only this way uses the deadline, so only it can return timed_out.
    return read_through_program(name, file, deadline, text, limit, complete);
}

}  // namespace

read_result read_page_text(const std::string &name, const open_file &file, deadline_clock::time_point deadline,
                           std::string &text, std::size_t limit)
{
    bool complete = false;
    read_result r = read_up_to(name, file, deadline, text, limit, complete);
    // text may already hold a part at this point, so callers must go by the result and not by
    // whether text is empty.
    if (r == read_result::ok && !complete)
        return read_result::failed;
    return r;
}

read_result read_page_head(const std::string &name, const open_file &file, deadline_clock::time_point deadline,
                           std::string &text, std::size_t want)
{
    bool complete = false;
    return read_up_to(name, file, deadline, text, want, complete);
}

}  // namespace darvaze
