// The table model: rows of cells made from format sections, the rows the
// data runs into, and the options line.
#include "table_format.h"

#include <cstring>

#include "expressions.h"

namespace parvane {

namespace {

// A format row holds at most this many cells: key letters beyond them
// apply to the last cell.  Numbers in a format (column separation, point
// sizes) are taken up to this value.
constexpr int max_format_cells = 100;
constexpr int max_format_number = 100;

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_white(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

char to_upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Reads the digits at c into *value (taken up to max_format_number);
// returns the position behind them.
char *read_number(char *c, int *value)
{
    int n = 0;
    while (is_digit(*c)) {
        n = n * 10 + (*c - '0');
        if (n > max_format_number)
            n = max_format_number;
        c++;
    }
    *value = n;
    return c;
}

table_item *new_cell(const table_item &format)
{
    table_item *cell = new table_item(format);
    cell->contents.reset();
    cell->next = nullptr;
    return cell;
}

table_row *new_row_with_empty_cell()
{
    table_row *row = new table_row;
    row->first = new_cell(emptyfield);
    return row;
}

void release_row(table_row *row)
{
    table_item *cell = row->first;
    while (cell) {
        table_item *next = cell->next;
        delete cell;
        cell = next;
    }
    delete row;
}

// A new row whose cells carry the formats of `row`'s cells.
table_row *copy_of_row(const table_row *row)
{
    table_row *copy = new table_row;
    table_item **tail = &copy->first;
    for (const table_item *cell = row->first; cell; cell = cell->next) {
        *tail = new_cell(*cell);
        tail = &(*tail)->next;
    }
    return copy;
}

// Appends a copy of `row` behind it; `row` must be the last row.
table_row *append_copy(table_row *row)
{
    table_row *copy = copy_of_row(row);
    copy->prev = row;
    row->next = copy;
    return copy;
}

int cell_count(const table_row *row)
{
    int n = 0;
    for (const table_item *cell = row->first; cell; cell = cell->next)
        n++;
    return n;
}

// The format of one cell: the state of the row being read.
struct format_reader {
    table_row *row;
    table_item *cell;
    int cells = 1;

    // A key letter starts a new cell unless the current one has none yet.
    void key_letter(char letter)
    {
        if (cell->align && cells < max_format_cells) {
            cell->next = new_cell(emptyfield);
            cell = cell->next;
            cells++;
        }
        cell->align = to_upper(letter);
    }
};

// The modifiers f, p and w, each followed by its argument.  Returns the
// position behind what was read.
char *font_modifier(char *c, table_item *cell)
{
    if (*c == 0)
        return c;
    cell->font = to_upper(*c);
    cell->font_second = 0;
    c++;
    // The second letter of a two-letter font name; the format's end stays.
    if (*c && !is_white(*c) && *c != '.') {
        cell->font_second = static_cast<unsigned char>(*c);
        c++;
    }
    return c;
}

char *size_modifier(char *c, table_item *cell)
{
    int sign = 0;
    if (*c == '+') {
        sign = 1;
        c++;
    }
    if (*c == '-') {
        sign = -1;
        c++;
    }
    int number;
    c = read_number(c, &number);
    cell->size = sign ? sign * number : number - 10;
    return c;
}

char *width_modifier(char *c, table_item *cell)
{
    if (*c == 0)
        return c;
    if (is_digit(*c)) {
        // w25 without parentheses: the digits alone, so that the '.' that
        // ends the format ("lw7.") is not read as a decimal point.
        int value = 0;
        while (is_digit(*c)) {
            if (value < 100000)
                value = value * 10 + (*c - '0');
            c++;
        }
        cell->width = value;
        return c;
    }
    c++;  // the opening parenthesis
    int value = 0;
    char *end = scan_expression(c, &value);
    cell->width = value;
    return end > c ? end : c;
}

}  // namespace

void clear_table(table_row *row)
{
    if (!row)
        return;
    while (row->prev)
        row = row->prev;
    while (row) {
        table_row *next = row->next;
        release_row(row);
        row = next;
    }
}

char *scan_format(char *c, table_row **result, int *maxcol)
{
    clear_table(*result);
    *result = nullptr;
    table_row *first = new_row_with_empty_cell();
    // the caller owns the rows from the start, so that they are released
    // also when the conversion ends inside a width expression
    *result = first;
    format_reader format{first, first->first};

    while (*c && *c != '.') {
        switch (*c) {
        case '\n':
        case ',': {
            table_row *row = new_row_with_empty_cell();
            row->prev = format.row;
            format.row->next = row;
            format = format_reader{row, row->first};
            c++;
            break;
        }
        case 'A': case 'C': case 'L': case 'N': case 'R': case 'S': case '^': case '_':
        case 'a': case 'c': case 'l': case 'n': case 'r': case 's':
            format.key_letter(*c);
            c++;
            break;
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            c = read_number(c, &format.cell->space);
            break;
        case 'B': case 'I': case 'b': case 'i':
            format.cell->font = to_upper(*c);
            format.cell->font_second = 0;
            c++;
            break;
        case 'F': case 'f':
            c = font_modifier(c + 1, format.cell);
            break;
        case 'P': case 'p':
            c = size_modifier(c + 1, format.cell);
            break;
        case 'T': case 't':
            format.cell->valign = 't';
            c++;
            break;
        case 'W': case 'w': case 'V': case 'v':
            c = width_modifier(c + 1, format.cell);
            break;
        case '|':
            if (format.cell->align)
                format.cell->vright++;
            else
                format.cell->vleft++;
            c++;
            break;
        default:
            c++;
            break;
        }
    }
    if (*c == '.') {
        while (*c && *c != '\n')
            c++;
        if (*c == '\n')
            c++;
    }

    int most = 0;
    for (table_row *row = first; row; row = row->next) {
        int n = cell_count(row);
        if (n > most)
            most = n;
    }
    *maxcol = most;
    return c;
}

table_row *next_row(table_row *row)
{
    if (!row->next)
        return append_copy(row);
    if (!row->next->next)
        append_copy(row->next);
    return row->next;
}

bool is_options_line(const char *c)
{
    const char *end = c;
    while (*end && *end != '\n')
        end++;
    return end > c && end[-1] == ';';
}

char *scan_table_options(char *c, table_options &options)
{
    char *end = c;
    while (*end && *end != '\n')
        end++;
    while (c < end) {
        while (c < end && is_white(*c))
            c++;
        if (c >= end)
            break;
        int matched = -1;
        for (int i = 0; tableopt[i]; i++) {
            if (end - c >= tableoptl[i] && std::strncmp(c, tableopt[i], tableoptl[i]) == 0) {
                matched = i;
                break;
            }
        }
        if (matched >= 0)
            c += tableoptl[matched];
        switch (matched) {
        case 0: options.center = 1; break;
        case 1: options.expand = 1; break;
        case 2: options.box = 1; break;
        case 3: options.allbox = 1; break;
        case 4: options.box = 2; break;
        case 5:  // tab(x): x separates the cells
            while (c < end && *c != '(')
                c++;
            if (c < end)
                c++;
            if (c < end) {
                options.separator = *c;
                c++;
            }
            break;
        case 6:  // linesize(n)
            if (c < end)
                c++;
            while (c < end && is_digit(*c))
                c++;
            break;
        case 7:  // delim(xy)
            while (c < end && *c != ')')
                c++;
            break;
        default:
            break;
        }
        if (c < end)
            c++;
    }
    return *end == '\n' ? end + 1 : end;
}

}  // namespace parvane
