// Duplicate suppression: a page whose contents the comparison program finds
// equal to a page of the same kind already shown in this run is not shown
// again.
#pragma once

#include <string>
#include <vector>

namespace tovik {

struct shown_pages {
    std::vector<std::string> cat_list; // cat pages shown
    std::vector<std::string> man_list; // source pages formatted directly
};

extern shown_pages shown;

// 0 when file has the same contents as a page of list (message 73), else 1
// after recording file in list. A pair whose comparison would not fit a
// command buffer is not compared.
int is_different(const std::string &file, std::vector<std::string> &list);

int different_cat_file(const std::string &file);
int different_man_file(const std::string &file);

} // namespace tovik
