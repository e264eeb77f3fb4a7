// The work that definitions multiply.  A macro body is scanned once per
// call, a string or a macro argument is copied once per reference and an
// included file once per inclusion, so a few lines that call, reference or
// include each other can ask for work out of all proportion to the page.
// Every such copy is charged to one budget per conversion, proportional to
// the page; once it is spent, further calls, references and inclusions
// are passed without effect.  Real pages use a small fraction of it.
#pragma once

#include <cstddef>

namespace parvane {

constexpr std::size_t expansion_budget_base = 8u << 20;  // bytes
constexpr std::size_t expansion_budget_per_page_byte = 64;

// How the budget is made up: a fixed part and a part per byte of the page.
// A fuzz target makes it smaller, so that the inputs that spend it all do
// not slow the search down; conversions otherwise keep the constants above.
struct expansion_budget_rule {
    std::size_t base = expansion_budget_base;
    std::size_t per_page_byte = expansion_budget_per_page_byte;
};
void set_expansion_budget_rule(const expansion_budget_rule &rule);

// Sets the budget for a page of page_size bytes; nothing is spent yet.
void set_expansion_budget(std::size_t page_size);

// Charges bytes of expansion; false (and nothing charged) when they no
// longer fit.
bool charge_expansion(std::size_t bytes);

// The scanning of a page in all.  Some texts are scanned twice (a heading
// once for the index and once for the page), and a text that opens a block
// with \{ runs on over the lines behind it, so headings nested that way
// double the work with every level.  Every step of the scanning loop is
// charged with the bytes it passes to a second budget, scan_budget_factor
// times the expansion budget; once it is spent, every scan ends at the end
// of its text and the page is finished with what was converted before.
constexpr std::size_t scan_budget_factor = 4;

namespace budget_detail {
extern std::size_t scan_left;
}

// Charges bytes of scanning; false once the budget is spent (what is left
// of it is spent with them).
inline bool charge_scan(std::size_t bytes)
{
    if (bytes > budget_detail::scan_left) {
        budget_detail::scan_left = 0;
        return false;
    }
    budget_detail::scan_left -= bytes;
    return true;
}

// The budget of an empty page, nothing spent (start of a conversion); the
// rule stays.
void reset_budget_state();

}  // namespace parvane
