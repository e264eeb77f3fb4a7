// The parts of the platform layer that the C library gives alike on every
// system the browser is built for: the text of an error number and the
// option parser (getopt).
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform.h"

namespace tovik::platform {

std::string error_text(int error_number)
{
    return std::strerror(error_number);
}

option_reader::option_reader(int argc, char **argv, const char *options)
    : argc_(argc), argv_(argv), options_(std::string("+") + options)
{
    // A fresh start of the C library's parser, quiet: the browser reports
    // bad options itself.
    ::optind = 0;
    ::opterr = 0;
}

int option_reader::next()
{
    if (argc_ < 1 || !argv_) {
        argument_ = nullptr;
        return -1;
    }
    int c = ::getopt(argc_, argv_, options_.c_str());
    argument_ = c == -1 ? nullptr : ::optarg;
    return c;
}

int option_reader::first_operand() const
{
    if (argc_ < 1 || !argv_)
        return argc_ < 0 ? 0 : argc_;
    return ::optind == 0 ? 1 : ::optind;
}

}  // namespace tovik::platform
