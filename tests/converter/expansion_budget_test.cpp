// The expansion budget: macro bodies, string and argument references and
// included files that multiply each other are cut off once a page has spent
// work out of proportion to its size, and the rest of the page still comes
// out.  The pages here are the shapes the fuzzer found, made readable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "budget.h"
#include "driver.h"
#include "parvane_test.h"

using namespace parvane_test;

namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

bool complete(const std::string &document)
{
    return document.size() >= 8 && document.compare(document.size() - 8, 8, "</HTML>\n") == 0;
}

}  // namespace

TEST(ExpansionBudget, ChargesUpToTheBaseAndAShareOfThePage)
{
    parvane::set_expansion_budget(10);
    std::size_t budget = parvane::expansion_budget_base + 10 * parvane::expansion_budget_per_page_byte;
    EXPECT_TRUE(parvane::charge_expansion(budget - 1));
    EXPECT_FALSE(parvane::charge_expansion(2));  // refused and not charged
    EXPECT_TRUE(parvane::charge_expansion(1));
    EXPECT_FALSE(parvane::charge_expansion(1));
    parvane::reset_budget_state();
    EXPECT_TRUE(parvane::charge_expansion(parvane::expansion_budget_base));
    EXPECT_FALSE(parvane::charge_expansion(1));
    parvane::reset_budget_state();
}

TEST(ExpansionBudget, ASmallerRuleForFuzzing)
{
    parvane::set_expansion_budget_rule({1000, 2});
    parvane::set_expansion_budget(100);
    EXPECT_TRUE(parvane::charge_expansion(1200));
    EXPECT_FALSE(parvane::charge_expansion(1));
    std::string out = parvane::convert({}, ".TH X 1\n.ds x 0123456789\n\\*x\\*x\\*x\n").out;
    parvane::set_expansion_budget_rule({});
    // the page is 40 bytes long: 1000 + 2 * 44 bytes of references, all of them
    EXPECT_NE(out.find("\n012345678901234567890123456789\n"), std::string::npos);
    parvane::set_expansion_budget_rule({5, 0});
    out = parvane::convert({}, ".TH X 1\n.ds x 0123456789\n\\*x\\*x\\*x\n").out;
    parvane::set_expansion_budget_rule({});
    EXPECT_EQ(out.find("0123456789"), std::string::npos);
}

// Every call appends to a string, shows it and calls the macro twice: only
// the nesting bounds would stop it, after thousands of calls that each
// write up to 64 KiB.
TEST(ExpansionBudget, AMacroThatCallsItselfTwiceWithAGrowingString)
{
    std::string page =
        ".TH X 1\n.ds st x\n.de XX\n.as st \" appended text\n\\*(st\n.XX\n.XX\n..\n.XX\nafter\n";
    std::string out = parvane::convert({}, page).out;
    EXPECT_LT(out.size(), 2 * parvane::expansion_budget_base);
    EXPECT_GT(occurrences(out, "appended text"), 1000);
    EXPECT_NE(out.find("\nafter\n"), std::string::npos);
    EXPECT_TRUE(complete(out));
}

// Every call appends to the macro itself, so that each call copies a longer
// body than the one before.
TEST(ExpansionBudget, AMacroThatGrowsWithEveryCall)
{
    std::string page = ".TH X 1\n.de XX\n.am XX yy\ngrowing text\n.XX\n.yy\n.XX\n..\n.XX\nafter\n";
    std::string out = parvane::convert({}, page).out;
    EXPECT_LT(out.size(), 2 * parvane::expansion_budget_base);
    EXPECT_GT(occurrences(out, "growing text"), 100);
    EXPECT_NE(out.find("\nafter\n"), std::string::npos);
    EXPECT_TRUE(complete(out));
}

// A string of 64 KiB referenced a thousand times from a page of a few
// kilobytes: the first references are shown, the later ones give nothing.
TEST(ExpansionBudget, ManyReferencesToALongString)
{
    std::string page = ".TH X 1\n.ds x ab\n";
    for (int i = 0; i < 16; i++)
        page += ".as x \\*x\n";
    for (int i = 0; i < 1000; i++)
        page += "\\*x\n";
    page += "after\n";
    std::string out = parvane::convert({}, page).out;
    std::size_t budget = parvane::expansion_budget_base + (page.size() + 4) * parvane::expansion_budget_per_page_byte;
    EXPECT_LT(out.size(), budget + page.size() * 8 + mib);
    EXPECT_GT(out.size(), budget / 2);
    EXPECT_NE(out.find("\nafter\n"), std::string::npos);
    EXPECT_TRUE(complete(out));
}

// A file that includes itself twice would be read a thousand times (the
// bound on inclusions); its size counts against the budget of the page.
TEST(ExpansionBudget, AFileThatIncludesItselfTwice)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("parvane-budget-" + std::to_string(::getpid()));
    fs::create_directories(root / "man1");
    {
        std::ofstream self(root / "man1" / "self.1");
        for (int i = 0; i < 4000; i++)
            self << "line of included text number " << i << "\n";
        self << ".so man1/self.1\n.so man1/self.1\n";
    }
    std::string page = ".TH X 1\n.so man1/self.1\nafter\n";
    auto r = parvane::convert({"-D", (root / "man1" / "page.1").string()}, page);
    fs::remove_all(root);
    std::size_t file_size = 4000 * 36;
    EXPECT_LT(occurrences(r.out, "number 3999\n"), static_cast<int>(2 * parvane::expansion_budget_base / file_size));
    EXPECT_GT(occurrences(r.out, "number 3999\n"), 10);
    EXPECT_NE(r.out.find("\nafter\n"), std::string::npos);
    EXPECT_TRUE(complete(r.out));
}

// A heading is scanned for the index and again for the page, and a heading
// that opens a block with \{ runs on over the lines behind it, so that every
// heading nested that way doubles the work: 2^40 scans of the page without
// the scanning budget.  With it the page ends early and still ends whole.
TEST(ScanBudget, HeadingsNestedInOpenBlocks)
{
    std::string page = ".TH X 1\n";
    for (int i = 0; i < 40; i++)
        page += ".SH level" + std::to_string(i) + " \\{\n";
    page += "body text\n";
    parvane::set_expansion_budget_rule({64u << 10, 8});
    std::string out = parvane::convert({}, page).out;
    parvane::set_expansion_budget_rule({});
    // the innermost headings come out, nested in the outer ones; the index
    // fills up before the outer ones are added to it
    EXPECT_NE(out.find("<H2>level39 \nbody text\n"), std::string::npos);
    EXPECT_LT(out.size(), std::size_t{1} << 20);
    EXPECT_TRUE(complete(out));
}

// The scanning budget is four times the expansion budget, and a long page
// of ordinary lists stays far from it.
TEST(ScanBudget, FollowsTheExpansionBudget)
{
    parvane::set_expansion_budget_rule({10, 0});
    parvane::set_expansion_budget(0);
    int steps = 0;
    while (parvane::charge_scan(1))
        steps++;
    EXPECT_EQ(steps, 40);
    parvane::set_expansion_budget(0);
    EXPECT_TRUE(parvane::charge_scan(39));
    EXPECT_FALSE(parvane::charge_scan(2));  // spends what is left
    EXPECT_FALSE(parvane::charge_scan(1));
    parvane::set_expansion_budget_rule({});
    parvane::reset_budget_state();
    std::string page = ".TH X 1\n.SH NAME\nx \\- y\n.SH DESCRIPTION\n";
    for (int i = 0; i < 2000; i++)
        page += ".TP\n.B item" + std::to_string(i) + "\nwords of its description\n";
    std::string out = parvane::convert({}, page).out;
    EXPECT_NE(out.find("item1999"), std::string::npos);
    EXPECT_TRUE(complete(out));
}
