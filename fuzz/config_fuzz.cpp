// Fuzz target of the browser's configuration-file reader: each input is a
// configuration file, read by read_config_file in a fresh browser state,
// after which the program table and the decompression commands are asked
// for as a lookup would ask for them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config.h"
#include "fuzz_support.h"
#include "gripes.h"
#include "options.h"
#include "run.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string file = fuzz_support::write_scratch_file("man.conf", reinterpret_cast<const char *>(data), size);
    tovik::reset_state();
    // Debug messages (directory lines) for half of the inputs, HP directory
    // suffixes for a quarter.
    tovik::opt.debug = size % 2;
    if (size % 4 == 3)
        tovik::opt.dohp = ".Z";
    try {
        tovik::read_config_file(file);
        for (const tovik::program_entry &entry : tovik::config.paths)
            (void)tovik::getval(entry.key);
        (void)tovik::getval("NOSUCHKEY");
        for (const char *page : {"ls.1", "ls.1.gz", "ls.1.bz2", "man1.Z/ls.1", "ls", ".gz", "a.b/c"})
            (void)tovik::get_expander(page);
    } catch (const tovik::exit_request &) {
    }
    return 0;
}
