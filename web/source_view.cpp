/*
 * Turns a page file into a complete plain-text response: it is opened within the tree's boundary,
 * read under the deadline, and its bytes decide the charset declared. A failure on the way returns
 * early with the response still empty.
 */
#include "source_view.h"

#include "html.h"
#include "page_read.h"
#include "tree_file.h"

namespace darvaze {

namespace {

// Pure ASCII and empty text count as UTF-8; one bad sequence anywhere rejects the whole text.
bool is_utf8(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = utf8_sequence(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace

source_answer page_source(const std::string &path, const std::string &root, const std::string &file_name,
                          deadline_clock::time_point deadline)
{
    source_answer out;
    bool missing = false;
    open_file file = open_inside(path, include_boundary(root), out.problem, missing);
    if (!file.ok())
        return out;
    std::string text;
    read_result read = read_page_text(path, file, deadline, text);
    if (read != read_result::ok) {
        // The problem text is the same for each failed read, so only this flag tells a timeout
        // apart.
        out.timed_out = read == read_result::timed_out;
        out.problem = "the page " + path + " could not be read or decompressed";
        return out;
    }
    // ISO-8859-1 can serve as the fallback because it gives every byte a meaning.
    std::string type = std::string("text/plain; charset=") + (is_utf8(text) ? "UTF-8" : "ISO-8859-1");
    // Never sniffed as HTML; shown, or saved under the page's own name.
    out.response = response(200, type,
                            "X-Content-Type-Options: nosniff\nContent-Disposition: inline; filename=\"" +
                                escape(file_name) + "\"\n",
                            text);
    return out;
}

}  // namespace darvaze
