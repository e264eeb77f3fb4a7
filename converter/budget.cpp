/*
 * Keeps what is left of the expansion and scanning budgets. The second is worked out from the
 * first when a page size is set or the state is reset, so a new rule changes neither until then.
 */
#include "budget.h"

namespace parvane {

namespace {

expansion_budget_rule rule;
std::size_t budget_left = expansion_budget_base;

// The scanning budget for the expansion budget given, without overflow.
std::size_t scan_budget_for(std::size_t expansion)
{
    constexpr std::size_t most = static_cast<std::size_t>(-1);
    return expansion > most / scan_budget_factor ? most : expansion * scan_budget_factor;
}

}  // namespace

namespace budget_detail {
std::size_t scan_left = scan_budget_for(expansion_budget_base);
}

void set_expansion_budget_rule(const expansion_budget_rule &new_rule) { rule = new_rule; }

void set_expansion_budget(std::size_t page_size)
{
    constexpr std::size_t most = static_cast<std::size_t>(-1);
    budget_left = rule.base;
    // Dividing avoids an overflow, and a zero rate skips the division. By default 1000 bytes give
    // 8388608 + 64000 = 8452608.
    if (rule.per_page_byte && page_size > (most - budget_left) / rule.per_page_byte)
        budget_left = most;
    else
        budget_left += page_size * rule.per_page_byte;
    budget_detail::scan_left = scan_budget_for(budget_left);
}

bool charge_expansion(std::size_t bytes)
{
    // A charge equal to the remainder still fits.
    if (bytes > budget_left)
        return false;
    budget_left -= bytes;
    return true;
}

void reset_budget_state()
{
    budget_left = rule.base;
    budget_detail::scan_left = scan_budget_for(budget_left);
}

}  // namespace parvane
