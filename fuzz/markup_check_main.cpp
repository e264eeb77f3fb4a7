// Reads a converted page on standard input; prints the first markup that
// is not the converter's own and exits 1, or exits 0 when there is none.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "markup_check.h"

int main()
{
    std::string output((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::string fault = markup_check::first_fault(output);
    if (fault.empty())
        return 0;
    std::printf("%s\n", fault.c_str());
    return 1;
}
