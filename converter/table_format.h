// The model of a tbl table (rows of cells), its options line and its
// format sections.
#pragma once

#include <optional>
#include <string>

namespace parvane {

// One cell of a table, or one column of a format row.
struct table_item {
    std::optional<std::string> contents;  // the cell's HTML; empty while the cell has none
    int size = 0;     // size step of the cell; 0 none
    int align = 0;    // 'L' 'C' 'R' 'N' 'A', 'S' spanned from the left, '^' from above,
                      // '_' and '=' rules; 0 while the cell has no key letter
    int valign = 0;   // 't' for top alignment
    int colspan = 1;
    int rowspan = 1;
    int font = 0;     // font selector as an upper-case letter; 0 none
    int font_second = 0;  // the second letter of a two-letter font name (fBI); 0 none
    int vright = 0;   // vertical bars after the key letter
    int vleft = 0;    // vertical bars before the key letter
    int space = 0;    // blanks written after the contents
    int width = 0;    // the width expression's value
    table_item *next = nullptr;
};

// What every new cell starts as.
inline const table_item emptyfield{};

// One row of a table; a table is a doubly linked list of rows whose first
// row is its handle.
struct table_row {
    table_item *first = nullptr;
    table_row *prev = nullptr;
    table_row *next = nullptr;
};

// The names of the options line, in the order they are tried, and their
// lengths; both end with an empty entry.
constexpr const char *tableopt[] = {"center", "expand", "box", "allbox", "doublebox",
                                    "tab", "linesize", "delim", nullptr};
constexpr int tableoptl[] = {6, 6, 3, 6, 9, 3, 8, 5, 0};

// Rendered after every cell: back to roman and the normal size.
constexpr const char *itemreset = "\\fR\\s0";

// The settings of an options line.
struct table_options {
    int center = 0;
    int expand = 0;
    int box = 0;  // 0 none, 1 box, 2 doublebox
    int allbox = 0;
    char separator = '\t';
};

// Releases the whole table that `row` belongs to.  Null does nothing.
void clear_table(table_row *row);

// Releases *result (if any), reads the format section at `c` into
// *result and the largest cell count of its rows into *maxcol; returns
// the position behind the line that ends the format.
char *scan_format(char *c, table_row **result, int *maxcol);

// The row after `row`, made as a copy of `row`'s formats if there is none;
// the row after that is kept ready in the same way.
table_row *next_row(table_row *row);

// Whether the line at `c` is an options line (it ends with ';').
bool is_options_line(const char *c);

// Reads the options line at `c` into `options`; returns the position
// behind the line.
char *scan_table_options(char *c, table_options &options);

}  // namespace parvane
