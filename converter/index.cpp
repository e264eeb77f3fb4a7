#include "index.h"

#include <cstring>
#include <string>

#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

// The letters behind "lb" count up with a carry from right to left: lbAB,
// ..., lbAZ, lbBA, ..., lbZZ.  A page with more headings than two letters
// can name goes on with a third letter (lbAAA), so that every anchor stays
// a distinct name of capital letters; at the size of `label` it stops.
void advance_label()
{
    std::size_t length = std::strlen(label);
    for (std::size_t i = length; i-- > 2;) {
        if (label[i] != 'Z') {
            label[i]++;
            return;
        }
        label[i] = 'A';
    }
    if (length + 1 < sizeof label) {
        label[length] = 'A';
        label[length + 1] = 0;
    } else {
        std::memset(label + 2, 'Z', length - 2);
    }
}

}  // namespace

std::string add_to_index(int level, char *item)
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
    if (mip + addition.size() < static_cast<std::size_t>(manidx_size)) {
        std::memcpy(manidx + mip, addition.data(), addition.size());
        mip += static_cast<int>(addition.size());
        manidx[mip] = 0;
        subs = level;
    }
    return heading;
}

}  // namespace parvane
