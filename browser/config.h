// The configuration file: the program table with its built-in commands, the
// pairs of manual and cat directories, the cat layout flags and the
// decompression commands by file extension.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

inline constexpr std::size_t config_line_buffer = 4096;
inline constexpr std::size_t cfdir_field_limit = 259;

struct program_entry {
    std::string_view key;
    std::string value;
};

// A directory line: the manual directory, the cat directory that belongs to
// it and, for a map line, the program directory it maps from.
struct cfdir {
    std::string mandir;
    std::string catdir;
    std::string bindir;
    int mandatory = 1;
};

struct uncompressor {
    std::string ext; // with its leading dot
    std::string cmd; // may be empty
};

// The program table as it stands before any configuration file: the
// terminal device that the formatter is told is the one for the locale's
// character set, and the pager is less, or more where less is missing.
std::array<program_entry, 20> built_in_program_table();

// The decompression commands that a run without a configuration file uses:
// gzip, bzip2, xz and zstd by their usual extensions.
std::vector<uncompressor> built_in_uncompressors();

// True for a decompression command known to take several files at once and
// write their texts one after another: those of the built-in list.
bool takes_several_files(std::string_view command);

struct config_state {
    std::array<program_entry, 20> defaults = built_in_program_table();
    std::array<program_entry, 20> paths = defaults;
    std::vector<cfdir> cfdirlist;
    std::vector<uncompressor> uncompressors;
    int fhs = 0;
    int fsstnd = 0;
    std::string configuration_file = "[no configuration file]";
    std::optional<bool> preconv_installed; // known once asked
};

extern config_state config;

// Reads the configuration file: the -C value when one was given, else the
// file named by MAN_CONF, else the system's default file. When no file can
// be read, the built-in values stay in force and the built-in decompression
// commands are added; a failure is reported, except that a default file
// that does not exist is not mentioned.
void read_config_file(const std::optional<std::string> &cf);

// The value of a key of the program table, never missing: an unknown key
// gives message 19 and the empty text.
std::string getval(std::string_view key);

// The built-in value of a key of the program table (empty for an unknown
// key).
std::string built_in_value(std::string_view key);

// A configuration line that sets a table value ("KEY value").
void addval(std::string_view line);

// A directory line after its keyword; mandatory is 0 for a map line.
void adddir(std::string_view text, int mandatory);

// An extension line (".gz gzip -dc").
void addext(std::string_view line);

// The command that decompresses file to standard output, or nothing when the
// file is not taken as compressed. An empty command also means "read as is".
std::optional<std::string> get_expander(std::string_view file);

} // namespace tovik
