#include "index.h"

#include <cstring>
#include <string>

#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

void advance_label()
{
    if (label[3] == 'Z') {
        label[3] = 'A';
        label[2] = static_cast<char>(static_cast<unsigned char>(label[2]) + 1);
    } else {
        label[3] = static_cast<char>(static_cast<unsigned char>(label[3]) + 1);
    }
}

}  // namespace

void add_to_index(int level, char *item)
{
    advance_label();

    std::string addition;
    if (level != subs)
        addition = subs == 0 ? "<DL>\n" : "</DL>\n";

    std::string heading;
    scan_troff(item, 1, &heading);

    addition += "<DT><A HREF=\"#";
    addition += label;
    addition += "\">";
    addition += heading;
    addition += "</A><DD>\n";

    // The index text keeps its fixed size: an entry that does not fit is
    // left out whole, so the lists in it stay balanced.
    if (mip + addition.size() >= static_cast<std::size_t>(manidx_size))
        return;
    std::memcpy(manidx + mip, addition.data(), addition.size());
    mip += static_cast<int>(addition.size());
    manidx[mip] = 0;
    subs = level;
}

}  // namespace parvane
