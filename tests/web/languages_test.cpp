// The languages of a manual tree: which directories hold one, how HTML
// names it, which lang= values name it, and which one a visitor's
// Accept-Language picks among those a page has.
#include <gtest/gtest.h>

#include "languages.h"

using namespace darvaze;

namespace {

TEST(Languages, DirectoriesThatHoldALanguage)
{
    const std::pair<const char *, const char *> cases[] = {
        {"de", "de"},       {"pt_BR", "pt_BR"},   {"zh_CN", "zh_CN"}, {"ja_JP.eucJP", "ja_JP"},
        {"sr@latin", "sr@latin"}, {"fil", "fil"}, {"de_DE.UTF-8", "de_DE"},
        // Not languages: section and cat directories, names of other shapes.
        {"man1", ""}, {"cat1", ""}, {"d", ""}, {"deutsch", ""}, {"DE", ""}, {"pt_br", ""}, {"pt_BRA", ""},
        {"de.", ""}, {"de@", ""}, {"de-DE", ""}, {"..", ""}, {"", ""},
    };
    for (const auto &[dir, language] : cases)
        EXPECT_EQ(language_of_directory(dir), language) << dir;
}

TEST(Languages, HtmlNamesAndAskedForms)
{
    EXPECT_EQ(html_language("de"), "de");
    EXPECT_EQ(html_language("pt_BR"), "pt-BR");
    EXPECT_EQ(html_language("sr@latin"), "sr-Latn");
    EXPECT_EQ(language_name("de"), "Deutsch");
    EXPECT_EQ(language_name("pt_BR"), "Português (Brasil)");
    EXPECT_EQ(language_name("xx"), "xx");
    for (const char *asked : {"pt_BR", "pt-BR", "pt-br", "PT_br"})
        EXPECT_TRUE(names_language("pt_BR", asked)) << asked;
    for (const char *asked : {"pt", "br", "", "pt_BR_x"})
        EXPECT_FALSE(names_language("pt_BR", asked)) << asked;
    EXPECT_TRUE(names_language("sr@latin", "sr-Latn"));
    for (const char *good : {"de", "pt-BR", "pt_BR", "zh-Hant-TW", "sr@latin", "x-klingon"})
        EXPECT_TRUE(well_formed_language(good)) << good;
    for (const char *bad : {"", "d e", "de;", "<de>", "de-", "-de", "de--x", "de@", "de@Latin", "abcdefghi",
                            "de-abcdefghi", "a/b", "de\"x"})
        EXPECT_FALSE(well_formed_language(bad)) << bad;
}

struct accept_case {
    std::string header;
    std::vector<std::string> available;
    std::string chosen;
};

TEST(Languages, AcceptLanguagePicksTheBestThePageHas)
{
    const std::vector<std::string> de_fr_en = {"en", "de", "fr"};
    const accept_case cases[] = {
        {"de", de_fr_en, "de"},
        {"de-DE,de;q=0.9,en;q=0.8", de_fr_en, "de"},      // a region falls back to its language
        {"fr;q=0.5, de;q=0.9", de_fr_en, "de"},            // by quality, not by order
        {"it, fr;q=0.4", de_fr_en, "fr"},                  // the first the page has
        {"it", de_fr_en, ""},                              // none: the caller takes English
        {"de;q=0, en;q=0.1", de_fr_en, "en"},              // q=0 refuses
        {"*", de_fr_en, "en"},
        {"*", {"de", "fr"}, "de"},
        {"pt", {"en", "pt_BR"}, "pt_BR"},                  // a prefix of the language
        {"pt-BR, pt;q=0.9", {"en", "pt", "pt_BR"}, "pt_BR"},
        {"pt-PT", {"en", "pt", "pt_BR"}, "pt"},
        {"zh-TW", {"zh_CN", "zh_TW"}, "zh_TW"},
        {"ZH-tw", {"zh_CN", "zh_TW"}, "zh_TW"},
        {"", de_fr_en, ""},
        // Malformed items are passed over; what is well-formed still counts.
        {"de;q=2, fr", de_fr_en, "fr"},
        {"<script>, fr;q=abc, de;q=0.5", de_fr_en, "de"},
        {"de;q=0.1234, fr;q=0.9", de_fr_en, "fr"},
        {";;;,,,", de_fr_en, ""},
    };
    for (const accept_case &c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(preferred_language(c.header, c.available), c.chosen);
    }
    // A header of any length is read, only its beginning counts.
    std::string long_header(100000, ',');
    EXPECT_EQ(preferred_language(long_header + "de", de_fr_en), "");
    EXPECT_EQ(preferred_language("de," + long_header, de_fr_en), "de");
}

}  // namespace
