// Fuzz target of the converter: each input is one page, converted in-process
// through parvane::convert, so that every early end (error pages, .ab, .ex)
// comes back here and the next input runs in a fresh state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "budget.h"
#include "driver.h"
#include "fuzz_support.h"
#include "markup_check.h"

namespace {

// The link settings are chosen from the input's length, so that every
// link writer is reached without spending bytes of the page on options.
// Each conversion starts with -D in the scratch manual tree, so that .so
// requests find pages to include; convert() returns to the working
// directory afterwards.
const std::vector<std::string> &options_for(std::size_t size)
{
    static const std::vector<std::vector<std::string>> choices = [] {
        std::string inside = fuzz_support::scratch_root() + "/man1/page.1";
        return std::vector<std::vector<std::string>>{
            {"-D", inside},
            {"-D", inside, "-p"},
            {"-D", inside, "-l", "-q"},
            {"-D", inside, "-H", "example.org:8080", "-M", "/cgi/pv", "-p"},
            {"-D", inside, "-L", "/srv/www", "-f", "-"},
            // Values that would break out of the links' attributes.
            {"-D", inside, "-H", "h\"><svg onload=x>", "-M", "/p\"&<b>", "-p"},
            // The modern document.
            {"-D", inside, "-s", "/manual.css"},
            // As the web front converts: includes confined to the tree,
            // links without host.
            {"-I", fuzz_support::scratch_root(), "-H", "", "-M", "/cgi-bin/man/darvaze", "-q", "-s",
             "/cgi-bin/man/darvaze?asset=manual.css", "-D", inside, "-"},
        };
    }();
    return choices[size % choices.size()];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A fixed signature time.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    // Inputs that multiply their definitions reach the end of a small
    // budget as surely as that of a large one, and much sooner.
    parvane::set_expansion_budget_rule({64u << 10, 8});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string page(reinterpret_cast<const char *>(data), size);
    parvane::conversion_result result = parvane::convert(options_for(size), page);
    // Markup of the page's own making in the output is a finding.
    std::string fault = markup_check::first_fault(result.out);
    if (!fault.empty()) {
        std::fprintf(stderr, "markup from the page: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
