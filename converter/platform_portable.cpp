// The parts of the platform layer that the C library gives alike on every
// system the converter is built for: reading a whole file up to a limit,
// and the time a page is signed with (SOURCE_DATE_EPOCH when it holds a
// date, else now).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform.h"

namespace parvane::platform {

bool read_file(const char *path, long limit, std::string &data)
{
    std::FILE *f = std::fopen(path, "r");
    if (!f)
        return false;
    data.resize(limit > 0 ? static_cast<std::size_t>(limit) : 0);
    std::size_t n = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), f);
    data.resize(n);
    std::fclose(f);
    return true;
}

std::time_t signature_time()
{
    const char *epoch = get_environment("SOURCE_DATE_EPOCH");
    if (epoch && *epoch) {
        bool digits = true;
        for (const char *p = epoch; *p; p++)
            if (*p < '0' || *p > '9')
                digits = false;
        if (digits) {
            errno = 0;
            char *end;
            long long value = std::strtoll(epoch, &end, 10);
            if (errno == 0 && value <= 253402300799LL)  // up to the year 9999
                return static_cast<std::time_t>(value);
        }
    }
    return std::time(nullptr);
}

}  // namespace parvane::platform
