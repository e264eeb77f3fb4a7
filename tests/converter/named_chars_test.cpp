// Named special characters: the names of the list, the names derived from
// Unicode code points and input codes, names that do not exist, and that
// no result can carry markup.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "named_chars.h"

namespace {

using parvane::named_character;

struct row {
    std::string_view name;
    std::string_view html;  // empty: no such character
};

void check_rows(const std::vector<row> &rows)
{
    for (const row &r : rows)
        EXPECT_EQ(named_character(r.name), r.html) << "name \"" << r.name << '"';
}

// True when every '&' of `html` starts an entity and no '<', '>' or '"'
// stands in it.
bool is_plain_html_text(const std::string &html)
{
    for (std::size_t i = 0; i < html.size(); i++) {
        char c = html[i];
        if (c == '<' || c == '>' || c == '"')
            return false;
        if (c != '&')
            continue;
        std::size_t end = html.find(';', i);
        if (end == std::string::npos)
            return false;
        std::string entity = html.substr(i + 1, end - i - 1);
        bool numeric = entity.size() > 1 && entity[0] == '#' &&
                       entity.find_first_not_of("0123456789", 1) == std::string::npos;
        if (!numeric && entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot")
            return false;
        i = end;
    }
    return true;
}

TEST(NamedChars, NamesOfTheList)
{
    check_rows({
        {"cq", "&#8217;"},     {"oq", "&#8216;"},  {"lq", "&#8220;"},  {"rq", "&#8221;"},
        {"aq", "'"},           {"dq", "&quot;"},   {"rs", "\\"},       {"at", "@"},
        {"sh", "#"},           {"Do", "$"},        {"sl", "/"},        {"ti", "~"},
        {"ha", "^"},           {"ga", "`"},        {"em", "&#8212;"},  {"en", "&#8211;"},
        {"hy", "&#8208;"},     {"bu", "&#8226;"},  {"co", "&#169;"},   {"rg", "&#174;"},
        {"tm", "&#8482;"},     {"'a", "&#225;"},   {"`E", "&#200;"},   {":u", "&#252;"},
        {"^o", "&#244;"},      {"~n", "&#241;"},   {",c", "&#231;"},   {"vs", "&#353;"},
        {"ss", "&#223;"},      {"Fn", "&#402;"},   {"Eu", "&#8364;"},  {"fi", "fi"},
        {"Fl", "ffl"},         {"->", "&#8594;"},  {"<-", "&#8592;"},  {"<=", "&#8804;"},
        {"lA", "&#8656;"},     {"aa", "&#180;"},   {"a\"", "&#733;"},  {"!=", "&#8800;"},
        {"*a", "&#945;"},      {"*W", "&#937;"},   {"+f", "&#966;"},   {"ru", "_"},
        {"integral", "&#8747;"}, {"bracketlefttp", "&#9121;"}, {"hbar", "&#8463;"},
        {"-", "&#8722;"},
    });
}

TEST(NamedChars, UnicodeNames)
{
    check_rows({
        {"u2010", "&#8208;"},
        {"u0041", "A"},
        {"u0026", "&amp;"},
        {"u003C", "&lt;"},
        {"u1F600", "&#128512;"},
        {"u10FFFF", ""},          // a noncharacter
        {"u10FFFD", "&#1114109;"},
        {"u0065_0301", "e&#769;"},
        {"u0045_0302_0301", "E&#770;&#769;"},
        {"u00e9", ""},            // hexadecimal digits are upper case
        {"u041", ""},             // fewer than 4 digits
        {"u0010FFF", ""},         // more than 6 digits
        {"u01F600", ""},          // zero padding past 4 digits
        {"u00041", ""},
        {"uD800", ""},            // surrogates
        {"uDFFF", ""},
        {"u110000", ""},          // past the last code point
        {"u0000", ""},
        {"u0007", ""},            // control characters
        {"u007F", ""},
        {"u0096", ""},
        {"u0065_", ""},           // malformed composites
        {"u_0301", ""},
        {"u0065__0301", ""},
        {"u0065_D800", ""},
        {"u0065_u0301", ""},
        {"u", ""},
    });
}

TEST(NamedChars, InputCodeNames)
{
    check_rows({
        {"char65", "A"},
        {"char34", "&quot;"},
        {"char60", "&lt;"},
        {"char233", "&#233;"},
        {"char160", "&#160;"},
        {"char0", ""},
        {"char10", ""},
        {"char150", ""},
        {"char256", ""},
        {"char065", ""},
        {"char", ""},
        {"char-1", ""},
    });
}

TEST(NamedChars, UnknownNames)
{
    check_rows({
        {"", ""}, {"xx", ""}, {"CQ", ""}, {"c", ""}, {"cqq", ""}, {"bs", ""},
        {std::string_view("c\0q", 3), ""}, {"integra", ""}, {"integrall", ""},
    });
}

// Every name of one or two printable characters (all the names of \(xy
// and many unknown ones) and every Unicode and input-code name of the
// first 256 codes gives either nothing or plain text.
TEST(NamedChars, NoResultHoldsMarkup)
{
    std::vector<std::string> names;
    for (char a = ' '; a < 0x7f; a++) {
        names.push_back(std::string(1, a));
        for (char b = ' '; b < 0x7f; b++)
            names.push_back(std::string{a, b});
    }
    static const char hex[] = "0123456789ABCDEF";
    for (int code = 0; code < 256; code++) {
        names.push_back("char" + std::to_string(code));
        names.push_back(std::string("u00") + hex[code / 16] + hex[code % 16]);
    }
    int known = 0;
    for (const std::string &name : names) {
        std::string html = named_character(name);
        EXPECT_TRUE(is_plain_html_text(html)) << name << " gives " << html;
        known += !html.empty();
    }
    EXPECT_GT(known, 500);  // the list's short names and the printable codes
}

}  // namespace
