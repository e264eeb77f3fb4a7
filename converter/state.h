// Process-wide state of the converter: the interpreter's definition lists,
// control characters and list state, and the emitter's output state.
// One conversion runs over it; reset_state() returns everything to the
// values a fresh run starts with.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace parvane {

// ---- definitions -------------------------------------------------------

// A string, macro or special character.  For strings and special
// characters the text is HTML; for macros it is troff source.
struct definition {
    int nr = 0;          // name code
    int slen = 0;        // width in output columns (strings, characters)
    std::string st;      // owned text
    definition *next = nullptr;
};

struct number_register {
    int nr = 0;
    int val = 0;
    int incr = 0;
    number_register *next = nullptr;
};

// A list of records, newest first.  The index finds the record that a
// walk from the head would find first; names are unique among live records.
template <class Record>
struct record_list {
    Record *head = nullptr;
    std::unordered_map<int, Record *> index;
    std::vector<Record *> owned;

    Record *find(int nr) const
    {
        if (nr == 0)
            return nullptr;
        auto it = index.find(nr);
        return it == index.end() ? nullptr : it->second;
    }
    // Pushes a new record named nr at the head.
    Record *push(int nr)
    {
        Record *r = new Record;
        owned.push_back(r);
        r->nr = nr;
        r->next = head;
        head = r;
        if (nr)
            index[nr] = r;
        return r;
    }
    // Gives a record another name; the old name no longer finds it.
    void rename(Record *r, int nr)
    {
        auto it = index.find(r->nr);
        if (it != index.end() && it->second == r)
            index.erase(it);
        r->nr = nr;
        if (nr)
            index[nr] = r;
    }
    void clear()
    {
        for (Record *r : owned)
            delete r;
        owned.clear();
        index.clear();
        head = nullptr;
    }
    record_list() = default;
    record_list(const record_list &) = delete;
    record_list &operator=(const record_list &) = delete;
    ~record_list() { clear(); }
};

extern record_list<definition> strdef;   // strings
extern record_list<definition> defdef;   // user macros
extern record_list<definition> chardef;  // special characters
extern record_list<number_register> intdef;

// Name code of a one- or two-character name: each character a signed byte.
constexpr int name_code(char a, char b)
{
    return static_cast<signed char>(a) * 256 + static_cast<signed char>(b);
}

// ---- control characters and tabs ---------------------------------------

extern char escapesym;   // 0: escapes off
extern char controlsym;
extern char nobreaksym;

constexpr int max_tab_stops = 20;
extern int tabstops[max_tab_stops];
extern int maxtstop;
extern int contained_tab;

extern int newline_for_fun;  // conditional blocks opened by \{ and not closed
extern int mandoc_line;      // inline mdoc macros are recognised

// ---- requests ----------------------------------------------------------

// The conditions of the .ie requests not yet answered by an .el, the last
// on top: an .el takes the top one (its body runs when that was false).
extern std::vector<bool> ifelse_stack;

// ---- list state (man and mdoc) -----------------------------------------

constexpr int tracked_levels = 30;
extern int itemdepth;
extern int dl_set[tracked_levels];
extern int still_dd;
extern char idxlabel[6];

// ---- mdoc --------------------------------------------------------------

extern int mandoc_command;
extern int mandoc_synopsis;
extern int count;
extern std::string mandoc_name;  // empty until the first synopsis .Nm
extern int inXo;
extern int mandoc_bd_options;

// ---- escapes -----------------------------------------------------------

extern int intresult;
extern int skip_escape;
extern int single_escape;
extern char charb[16];  // an undefined special character's name, as HTML
constexpr int nroff = 1;  // pages are formatted as for a character terminal

// Converted arguments of the macro being expanded (argument k + 1 in
// slot k); null outside macros.
constexpr int max_macro_args = 20;
extern std::vector<std::string> *argument;

// ---- output state ------------------------------------------------------

extern int output_possible;
extern int fillout;
extern int curpos;
extern int no_newline_output;
extern const char *NEWLINE;

// Capture of HTML into memory: the innermost capturing scan's text.
extern std::string *capture;

// ---- fonts and sizes ---------------------------------------------------

extern int current_font;
extern int current_size;

// ---- section index -----------------------------------------------------

constexpr int manidx_size = 20000;
extern char manidx[manidx_size];
extern int mip;
extern int subs;
extern char label[8];

// Returns every global of the converter to its starting value.
void reset_state();

}  // namespace parvane
