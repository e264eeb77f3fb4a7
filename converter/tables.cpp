// Reading a table's data into its model and writing it as an HTML table.
#include "tables.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "fonts.h"
#include "output.h"
#include "scan.h"
#include "state.h"
#include "table_format.h"

namespace parvane {

namespace {

// One table while it is read.
struct table_reader {
    table_options options;
    table_row *first = nullptr;  // the table
    table_row *row = nullptr;    // where the next data goes
    table_item *cell = nullptr;  // null once the row has no cell left
    table_row *last_format = nullptr;  // the last row of the format in force
    int maxcol = 0;
    bool row_reached = false;    // data has gone into the current row

    table_reader() = default;
    table_reader(const table_reader &) = delete;
    table_reader &operator=(const table_reader &) = delete;
    ~table_reader() { clear_table(first); }
};

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// The position behind the line at c (or the end of the text).
char *pass_line(char *c)
{
    while (*c && *c != '\n')
        c++;
    return *c ? c + 1 : c;
}

bool line_starts_with(const char *c, const char *request)
{
    return c[-1] == '\n' && c[0] == '.' && c[1] == request[0] && c[2] == request[1];
}

// The next cell of the row that is not spanned from the left.
void move_on(table_reader &t)
{
    t.row_reached = true;
    if (!t.cell)
        return;
    t.cell = t.cell->next;
    while (t.cell && t.cell->align == 'S')
        t.cell = t.cell->next;
}

bool rules_only(const table_row *row)
{
    if (!row->first)
        return false;
    for (const table_item *cell = row->first; cell; cell = cell->next)
        if (cell->align != '_' && cell->align != '=')
            return false;
    return true;
}

// A format row of nothing but rules draws its rules and takes no data
// line, as tbl has it: the data goes on with the format row after it. When
// the last format row, which the rest of the data repeats, is itself made
// of rules, every row takes its data line as it comes.
void pass_rule_rows(table_reader &t)
{
    if (!t.last_format || rules_only(t.last_format))
        return;
    while (t.row && rules_only(t.row)) {
        t.row = next_row(t.row);
        t.cell = t.row->first;
    }
}

table_row *final_row(table_row *row)
{
    while (row && row->next)
        row = row->next;
    return row;
}

void next_data_row(table_reader &t)
{
    t.row = next_row(t.row);
    t.cell = t.row->first;
    t.row_reached = false;
    pass_rule_rows(t);
}

// Releases `row` and every row after it.
void cut_rows_from(table_reader &t, table_row *row)
{
    if (!row)
        return;
    if (row->prev)
        row->prev->next = nullptr;
    else
        t.first = nullptr;
    row->prev = nullptr;
    clear_table(row);
}

// The font selector of a cell's format: its letter, or bold italic for
// the two-letter name BI.
int cell_font(const table_item *cell)
{
    if (!cell || !cell->font)
        return 0;
    if (cell->font == 'B' && cell->font_second == 'I')
        return 4;
    return cell->font;
}

// The HTML of a cell's troff text, with the return to roman and the
// normal size behind it.  `before` stands for the character in front of
// the text, which decides whether the text begins a line.  The text is
// read in the cell's font (`font`, which the cell's tags set around it),
// so that a font change inside it leads from that font and back to it.
std::string render_cell(std::string_view text, char before, int stop_at_newline, int font)
{
    std::string html;
    int outer = current_font;
    int cell = 0;
    if (font) {
        change_to_font(font);  // in force without tags: the cell writes them
        cell = current_font;
    }
    scratch_text source(text, before);
    scan_troff(source.text(), stop_at_newline, &html);
    if (font) {
        html += change_to_font(cell);
        change_to_font(0);  // the cell closes its font itself
    }
    scratch_text reset(itemreset);
    scan_troff(reset.text(), 0, &html);
    change_to_font(outer);
    return html;
}

void set_contents(table_reader &t, std::string html)
{
    if (t.cell)
        t.cell->contents = std::move(html);
}

// A rule alone on its line: a row of its own before the current row.
void insert_rule_row(table_reader &t, char rule)
{
    table_row *rule_row = new table_row;
    rule_row->first = new table_item(emptyfield);
    rule_row->first->align = rule;
    rule_row->first->colspan = t.maxcol;
    rule_row->next = t.row;
    rule_row->prev = t.row->prev;
    if (t.row->prev)
        t.row->prev->next = rule_row;
    else
        t.first = rule_row;
    t.row->prev = rule_row;
}

char *read_rule(table_reader &t, char *c)
{
    if (c[-1] == '\n' && c[1] == '\n') {
        insert_rule_row(t, *c);
    } else {
        if (t.cell)
            t.cell->align = *c;
        move_on(t);
        if (c[1] == '\n')
            next_data_row(t);
    }
    return c + 2;
}

// The newline before the T} that ends a text block, or null.
char *find_block_end(char *body)
{
    for (char *p = body; *p; p++)
        if (p[0] == '\n' && p[1] == 'T' && p[2] == '}')
            return p;
    return nullptr;
}

// T{ ... T}: a cell whose text runs over lines and may hold requests.
char *read_text_block(table_reader &t, char *c)
{
    char *body = c + 2;
    char *end = find_block_end(body);
    if (!end) {
        std::string_view rest(body);
        set_contents(t, render_cell(rest, '{', 0, cell_font(t.cell)));
        move_on(t);
        return body + rest.size();
    }
    set_contents(t, render_cell(std::string_view(body, static_cast<std::size_t>(end + 1 - body)), '{', 0,
                                 cell_font(t.cell)));
    move_on(t);
    char *after = end + 3;
    if (*after == 0)
        return after;
    if (*after == '\n')
        next_data_row(t);
    return after + 1;
}

// .T&: the rows from the current one on take a new format.
char *read_new_format(table_reader &t, char *c)
{
    c = pass_line(c);
    table_row *before = t.row->prev;
    table_row *format = t.row;
    format->prev = nullptr;
    if (before)
        before->next = nullptr;
    else
        t.first = nullptr;
    t.row = nullptr;
    t.cell = nullptr;
    int unused_maxcol = 0;
    {
        // the new format rows join the table below; until then they are
        // released here if the conversion ends inside the format
        struct pending_rows {
            table_row *rows;
            ~pending_rows() { clear_table(rows); }
        } pending{format};
        c = scan_format(c, &pending.rows, &unused_maxcol);
        format = pending.rows;
        pending.rows = nullptr;
    }
    t.last_format = final_row(format);
    format->prev = before;
    if (before)
        before->next = format;
    else
        t.first = format;
    next_row(format);
    t.row = format;
    t.cell = format->first;
    t.row_reached = false;
    pass_rule_rows(t);
    return c;
}

// The escapes that stand for something of their own (a comment, a space,
// nothing, an argument); an escaped separator that is none of them is
// the separator itself, as text of the cell (a\:b with the separator ':'
// gives a:b).
bool escape_of_its_own(char ch)
{
    return ch != 0 && std::strchr("\"0 e<>!%&^adru|(*$fsnwlLbhovxkzc{}pt\\", ch) != nullptr;
}

// The cell's text with each escaped separator written as the character.
std::string with_separators_unescaped(std::string_view text, char separator)
{
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == separator) {
            plain += separator;
            i++;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// One data item, up to the next separator or newline that is not escaped.
char *read_data_cell(table_reader &t, char *c)
{
    char separator = t.options.separator;
    char *e = c;
    while (*e) {
        if ((*e == separator || *e == '\n') && e[-1] != '\\')
            break;
        e++;
    }
    std::string_view text(c, static_cast<std::size_t>(e - c));
    if (text == "\\^" || text == "\\_") {
        if (t.cell)
            t.cell->align = text[1];
    } else {
        // A line that begins with the control character and a digit is
        // data, as is one that begins with the no-break character.
        char before = c[-1];
        if (*c == controlsym || *c == nobreaksym)
            before = ' ';
        std::string unescaped;
        if (!escape_of_its_own(separator) && text.find(separator) != std::string_view::npos) {
            unescaped = with_separators_unescaped(text, separator);
            text = unescaped;
        }
        set_contents(t, render_cell(text, before, 1, cell_font(t.cell)));
    }
    move_on(t);
    if (*e == 0)
        return e;
    if (*e == '\n')
        next_data_row(t);
    return e + 1;
}

// Reads the data rows up to .TE; returns the position behind the .TE line.
char *read_data(table_reader &t, char *c)
{
    while (*c) {
        char separator = t.options.separator;
        if ((*c == '_' || *c == '=') && (c[1] == separator || c[1] == '\n')) {
            c = read_rule(t, c);
        } else if (c[0] == 'T' && c[1] == '{') {
            c = read_text_block(t, c);
        } else if (line_starts_with(c, "T&")) {
            c = read_new_format(t, c);
        } else if (line_starts_with(c, "TE")) {
            cut_rows_from(t, t.row);
            return pass_line(c);
        } else if (c[-1] == '\n' && c[0] == '.' && !is_digit(c[1])) {
            c = pass_line(c);  // a request inside the table is passed over
        } else {
            c = read_data_cell(t, c);
        }
    }
    // The text ended before .TE: the rows the data reached are kept.
    cut_rows_from(t, t.row_reached ? t.row->next : t.row);
    return c;
}

table_row *last_row(table_row *row)
{
    while (row && row->next)
        row = row->next;
    return row;
}

// Spans from the left widen the cell they belong to; spans from above
// lengthen the cell above.  Rows are visited from the last up, so a cell
// spanned over several rows adds up their lengths.
void work_out_spans(table_row *first)
{
    for (table_row *row = last_row(first); row; row = row->prev) {
        table_item *owner = nullptr;
        table_item *above = row->prev ? row->prev->first : nullptr;
        for (table_item *cell = row->first; cell; cell = cell->next) {
            if (cell->align == 'S') {
                if (owner) {
                    owner->colspan++;
                    owner->rowspan = std::max(owner->rowspan, cell->rowspan);
                }
            } else if (cell->align == '^') {
                if (above)
                    above->rowspan = cell->rowspan + 1;
                owner = cell;
            } else {
                owner = cell;
            }
            if (above)
                above = above->next;
        }
    }
}

bool is_column_letter(int align)
{
    return align == 'L' || align == 'C' || align == 'R' || align == 'N' || align == 'A';
}

// The contents of a cell whose text leaves the cell's font at its start:
// the tags of the cell's font that would stand empty before it are left
// out (from `html`, which ends with the cell's opening tags, and from the
// contents).
std::string without_empty_font_tags(std::string &html, std::string_view contents, int font)
{
    if (!font)
        return std::string(contents);
    std::string_view open = font_tags(font, false);
    std::string_view close = font_tags(font, true);
    if (open.empty())
        return std::string(contents);
    bool opened = html.size() >= open.size() && html.compare(html.size() - open.size(), open.size(), open) == 0;
    if (opened && contents.substr(0, close.size()) == close) {
        html.erase(html.size() - open.size());
        contents.remove_prefix(close.size());
    }
    return std::string(contents);
}

std::string cell_html(table_item *cell, int &columns, int maxcol)
{
    std::string html = "<TD";
    switch (cell->align) {
    case 'N':
        cell->space += 4;
        html += " ALIGN=right";
        break;
    case 'R':
        html += " ALIGN=right";
        break;
    case 'C':
        html += " ALIGN=center";
        break;
    default:
        break;
    }
    if (cell->valign != 't' && cell->rowspan > 1)
        html += " VALIGN=center";
    if (cell->colspan > 1)
        html += " COLSPAN=" + std::to_string(cell->colspan);
    if (cell->rowspan > 1)
        html += " ROWSPAN=" + std::to_string(cell->rowspan);
    html += ">";
    columns += cell->colspan;
    if (cell->size)
        html += change_to_size(cell->size);
    if (cell->font)
        html += change_to_font(cell_font(cell));
    if (cell->align == '=')
        html += "<HR><HR>";
    else if (cell->align == '_')
        html += "<HR>";
    else if (cell->contents)
        html += without_empty_font_tags(html, *cell->contents, cell_font(cell));
    for (int i = 0; i < cell->space; i++)
        html += "&nbsp;";
    if (cell->font)
        html += change_to_font(0);
    if (cell->size)
        html += change_to_size(0);
    if (columns >= maxcol && is_column_letter(cell->align))
        html += "<BR>";
    html += "</TD>";
    return html;
}

void write_table(const table_reader &t)
{
    const table_options &o = t.options;
    std::string html;
    if (o.center)
        html += "<CENTER>";
    if (o.box == 2)
        html += "<TABLE BORDER><TR><TD>";
    html += "<TABLE";
    if (o.box || o.allbox) {
        html += " BORDER";
        if (!o.allbox)
            html += "><TR><TD><TABLE";
        if (o.expand)
            html += " WIDTH=100%";
    }
    html += ">\n";
    out_html(html);
    for (table_row *row = t.first; row; row = row->next) {
        html = "<TR VALIGN=top>";
        int columns = 0;
        for (table_item *cell = row->first; cell; cell = cell->next)
            if (cell->align != 'S' && cell->align != '^')
                html += cell_html(cell, columns, t.maxcol);
        html += "</TR>\n";
        out_html(html);
    }
    html.clear();
    if (o.box && !o.allbox)
        html += "</TABLE>";
    html += "</TABLE>";
    if (o.box == 2)
        html += "</TABLE>";
    html += o.center ? "</CENTER>\n" : "\n";
    out_html(html);
}

// Leads back from the table's normal size to the size in force before it.
const char *size_back_to(int size)
{
    if (size == current_size)
        return "";
    if (size == 0)
        return change_to_size(0);
    return change_to_size(size - current_size);
}

}  // namespace

char *scan_table(char *c)
{
    c = pass_line(c);
    if (*c == '.')
        return c[-1] == '\n' ? c - 1 : c;

    int saved_font = current_font;
    int saved_size = current_size;
    int saved_fillout = fillout;
    out_html(change_to_font(0));
    out_html(change_to_size(0));
    if (!fillout) {
        fillout = 1;
        out_html("</PRE>");
    }

    table_reader t;
    if (is_options_line(c))
        c = scan_table_options(c, t.options);
    c = scan_format(c, &t.first, &t.maxcol);
    t.last_format = final_row(t.first);
    next_row(t.first);
    t.row = t.first;
    t.cell = t.first->first;
    pass_rule_rows(t);
    c = read_data(t, c);

    work_out_spans(t.first);
    write_table(t);

    if (!saved_fillout)
        out_html("<PRE>");
    fillout = saved_fillout;
    out_html(size_back_to(saved_size));
    out_html(change_to_font(saved_font));
    return c;
}

void reset_tables_state() {}

}  // namespace parvane
