/*
 * Detects repeated pages by running the CMP command on a new page and the pages recorded before
 * it. Cat pages and source pages have separate lists in shown, so neither kind is compared with
 * the other.
 */
#include "different.h"

#include "commands.h"
#include "config.h"
#include "gripes.h"
#include "platform.h"

namespace tovik {

shown_pages shown;

int is_different(const std::string &file, std::vector<std::string> &list)
{
    const std::string cmp = getval("CMP");
    const std::string quoted_file = quote_file_name(file);
    // Only regular files are compared: the comparison would wait for ever
    // on a FIFO put in the place of a page.
    const bool comparable = platform::regular_file_error(file) == 0;
    for (const std::string &earlier : list) {
        if (!comparable || platform::regular_file_error(earlier) != 0)
            continue;
        const std::string quoted_earlier = quote_file_name(earlier);
        // An overlong pair is passed over alone; later entries with shorter names are still tried.
        if (cmp.size() + quoted_file.size() + quoted_earlier.size() + 4 > command_buffer - 1)
            continue;
        const std::string command = cmp + " " + quoted_file + " " + quoted_earlier + "\n";
        if (do_system_command(command, 1) == 0) {
            gripe(73, file, earlier);
            return 0;
        }
    }
    // A page that could not be compared is recorded as well and counts as different.
    list.push_back(file);
    return 1;
}

int different_cat_file(const std::string &file)
{
    return is_different(file, shown.cat_list);
}

int different_man_file(const std::string &file)
{
    return is_different(file, shown.man_list);
}

} // namespace tovik
