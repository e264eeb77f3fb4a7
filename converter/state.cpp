/*
 * Defines the globals that the scanner, the requests and the output share, and puts them back to
 * their starting values. reset_state empties the lists, resets the shared values and then calls
 * the modules' own resets for what they keep to themselves. Many starting values stand twice, in
 * the definitions and in reset_state, so a change belongs in both places. The tab stops start as
 * zeros and get their defaults from reset_state.
 */
#include "state.h"

#include <cstring>

#include "budget.h"
#include "long_names.h"
#include "man_extensions.h"
#include "modern_page.h"

namespace parvane {

record_list<definition> strdef;
record_list<definition> defdef;
record_list<definition> chardef;
record_list<number_register> intdef;

char escapesym = '\\';
char controlsym = '.';
char nobreaksym = '\'';

int tabstops[max_tab_stops];
int maxtstop = 12;
int contained_tab = 0;

int newline_for_fun = 0;
int mandoc_line = 0;

std::vector<bool> ifelse_stack;

int itemdepth = 0;
int dl_set[tracked_levels];
int still_dd = 0;
char idxlabel[6] = "ixAAA";

int mandoc_command = 0;
int mandoc_synopsis = 0;
int count = 0;
std::string mandoc_name;
int inXo = 0;
int mandoc_bd_options = 0;

int intresult = 0;
int skip_escape = 0;
int single_escape = 0;
char charb[16];
std::vector<std::string> *argument = nullptr;

int output_possible = 0;
int fillout = 1;
int curpos = 0;
int no_newline_output = 0;
std::string *capture = nullptr;

int current_font = 0;
int current_size = 0;

char manidx[manidx_size];
int mip = 0;
int subs = 0;
char label[8] = "lbAA";

// Each module returns its own state to the start.
void reset_output_line();      // output.cpp
void reset_escapes_state();    // escapes.cpp
void reset_requests_state();   // requests.cpp
void reset_definitions_state(); // definitions.cpp
void reset_man_state();        // man_macros.cpp
void reset_mdoc_state();       // mdoc_macros.cpp
void reset_tables_state();     // tables.cpp
void reset_links_state();      // links.cpp

namespace {

void reset_tabs()
{
    // Gives stops at 8, 16 and so on up to 96; the other 8 slots are zero and lie beyond maxtstop.
    for (int i = 0; i < max_tab_stops; i++)
        tabstops[i] = i < 12 ? 8 * (i + 1) : 0;
    maxtstop = 12;
}

}  // namespace

void reset_state()
{
    // Deletes the records, so pointers obtained from find or push are invalid afterwards. stdinit
    // has to run after this, not before, or its definitions would be lost.
    strdef.clear();
    defdef.clear();
    chardef.clear();
    intdef.clear();

    escapesym = '\\';
    controlsym = '.';
    nobreaksym = '\'';
    reset_tabs();
    contained_tab = 0;
    newline_for_fun = 0;
    mandoc_line = 0;

    ifelse_stack.clear();

    itemdepth = 0;
    std::memset(dl_set, 0, sizeof dl_set);
    still_dd = 0;
    std::strcpy(idxlabel, "ixAAA");

    mandoc_command = 0;
    mandoc_synopsis = 0;
    count = 0;
    mandoc_name.clear();
    inXo = 0;
    mandoc_bd_options = 0;

    intresult = 0;
    skip_escape = 0;
    single_escape = 0;
    std::memset(charb, 0, sizeof charb);
    argument = nullptr;

    output_possible = 0;
    fillout = 1;
    curpos = 0;
    no_newline_output = 0;
    // Only the pointer is dropped: scan_troff sets it to a string that belongs to its caller.
    capture = nullptr;
    reset_output_line();

    current_font = 0;
    current_size = 0;

    // A zero in the first byte is enough to make the string empty.
    manidx[0] = 0;
    mip = 0;
    subs = 0;
    std::strcpy(label, "lbAA");

    reset_long_names();
    reset_escapes_state();
    reset_requests_state();
    reset_definitions_state();
    reset_man_state();
    reset_man_extensions_state();
    reset_modern_page();
    reset_mdoc_state();
    reset_tables_state();
    reset_links_state();
    reset_budget_state();
}

}  // namespace parvane
