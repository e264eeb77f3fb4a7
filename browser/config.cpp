#include "config.h"

#include "gripes.h"
#include "options.h"
#include "platform.h"
#include "platform_commands.h"

#include <cerrno>
#include <cstdio>

namespace tovik {

config_state config;

std::array<program_entry, 20> built_in_program_table()
{
    const std::string device = platform::terminal_device(platform::terminal_character_set());
    return {{
        {"MANBIN", ""},
        {"APROPOS", "apropos"},
        {"WHATIS", "whatis"},
        {"TROFF", "groff -Tps -mandoc"},
        {"NROFF", "nroff -mandoc -T" + device},
        {"EQN", "eqn -Tps"},
        {"NEQN", "neqn -T" + device},
        {"TBL", "tbl"},
        {"COL", ""},
        {"REFER", "refer"},
        {"PIC", "pic"},
        {"VGRIND", ""},
        {"GRAP", "missing"},
        {"PAGER", platform::program_is_available("less") ? "less" : "more"},
        {"CMP", platform::file_comparison_command()},
        {"CAT", platform::page_copy_program()},
        {"COMPRESS", "bzip2"},
        {"COMPRESS_EXT", ".bz2"},
        {"DECOMPRESS", "bzip2 -dc"},
        {"MANSECT", "1 8 2 3 4 5 6 7 9 tcl n l p o"},
    }};
}

std::vector<uncompressor> built_in_uncompressors()
{
    return {{".gz", "gzip -dc"}, {".bz2", "bzip2 -dc"}, {".xz", "xz -dc"}, {".zst", "zstd -dc"}};
}

bool takes_several_files(std::string_view command)
{
    for (const uncompressor &each : built_in_uncompressors())
        if (each.cmd == command)
            return true;
    return false;
}

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::size_t skip_blanks(std::string_view text, std::size_t i)
{
    while (i < text.size() && is_blank(text[i]))
        ++i;
    return i;
}

// One line as a buffer of 4096 bytes holds it: at most 4095 bytes, up to and
// including the newline. Nothing at the end of the file.
std::optional<std::string> read_line(std::FILE *file)
{
    std::string line;
    int c;
    while (line.size() < config_line_buffer - 1 && (c = std::getc(file)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (line.empty())
        return std::nullopt;
    return line;
}

// The next word of a directory line, at most 259 characters of it; the rest
// of a longer word is skipped.
std::string next_word(std::string_view text, std::size_t &i)
{
    i = skip_blanks(text, i);
    std::string word;
    for (; i < text.size() && !is_blank(text[i]); ++i)
        if (word.size() < cfdir_field_limit)
            word += text[i];
    return word;
}

// One line of the file, classified by the keyword it begins with. False when
// reading has to stop.
bool read_config_line(std::string_view line, const std::string &file_name)
{
    line = line.substr(0, line.find('\0'));
    std::size_t start = skip_blanks(line, 0);
    std::size_t stop = line.find_first_of("#\n", start);
    if (stop == std::string_view::npos) {
        gripe(23);
        gripe(1, file_name);
        return false;
    }
    std::size_t end = stop;
    while (end > start && is_blank(line[end - 1]))
        --end;
    std::string_view body = line.substr(start, end - start);
    if (body.empty())
        return true;

    if (body.starts_with("MANPATH_MAP"))
        adddir(body.substr(11), 0);
    else if (body.starts_with("MANPATH"))
        adddir(body.substr(7), 1);
    else if (body.starts_with("MANDATORY_MANPATH"))
        adddir(body.substr(17), 1);
    else if (body.starts_with("FHS"))
        config.fhs = 1;
    else if (body.starts_with("FSSTND"))
        config.fsstnd = 1;
    else if (body.front() == '.')
        addext(body);
    else
        addval(body);
    return true;
}

// The file to read: the -C value, else MAN_CONF, else the system's default.
// built_in tells whether it is the default.
platform::file_ptr open_config_file(const std::optional<std::string> &cf, std::string &name, bool &built_in)
{
    built_in = false;
    if (cf)
        name = *cf;
    else if (auto value = platform::getenv("MAN_CONF"))
        name = *value;
    else {
        name = platform::default_configuration_file();
        built_in = true;
    }
    return platform::open_stream_for_reading(name);
}

} // namespace

void read_config_file(const std::optional<std::string> &cf)
{
    std::string name;
    bool built_in = false;
    platform::file_ptr file = open_config_file(cf, name, built_in);
    if (!file) {
        // Without a configuration file the browser works as it is; only a
        // file that was asked for, or one that is there but cannot be read,
        // is worth a word.
        const int error = errno;
        if (cf)
            system_error(name);
        if (!built_in || error != ENOENT)
            gripe(2, name);
        config.uncompressors = built_in_uncompressors();
        return;
    }
    if (opt.debug)
        std::fprintf(stderr, "Reading config file %s\n", name.c_str());
    config.configuration_file = name;
    while (auto line = read_line(file.get()))
        if (!read_config_line(*line, name))
            break;
}

std::string getval(std::string_view key)
{
    for (const program_entry &entry : config.paths)
        if (entry.key == key)
            return entry.value;
    gripe(19, key);
    return {};
}

std::string built_in_value(std::string_view key)
{
    for (const program_entry &entry : config.defaults)
        if (entry.key == key)
            return entry.value;
    return {};
}

void addval(std::string_view line)
{
    for (program_entry &entry : config.paths) {
        if (!line.starts_with(entry.key))
            continue;
        std::size_t after = entry.key.size();
        if (after < line.size() && !is_blank(line[after]))
            continue;
        entry.value = std::string(line.substr(skip_blanks(line, after)));
        return;
    }
    gripe(18, line);
}

void adddir(std::string_view text, int mandatory)
{
    std::size_t i = skip_blanks(text, 0);
    if (i == text.size())
        gripe(3);
    cfdir record;
    record.mandatory = mandatory;
    if (mandatory == 0)
        record.bindir = next_word(text, i);
    record.mandir = next_word(text, i);
    record.catdir = next_word(text, i);
    config.cfdirlist.push_back(record);
    if (opt.debug) {
        if (mandatory)
            gripe(20, record.mandir);
        else
            gripe(21, record.bindir, record.mandir);
        if (!record.catdir.empty())
            gripe(22, record.catdir);
    }
}

void addext(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && !is_blank(line[i]))
        ++i;
    uncompressor record;
    record.ext = std::string(line.substr(0, i));
    record.cmd = std::string(line.substr(skip_blanks(line, i)));
    config.uncompressors.push_back(record);
}

namespace {

// The extension that decides on decompression: from the last "." of the
// name; under HP naming, the directory suffix when the page's directory ends
// with it.
std::optional<std::string> expander_extension(std::string_view file)
{
    if (!opt.dohp) {
        std::size_t dot = file.rfind('.');
        if (dot == std::string_view::npos)
            return std::nullopt;
        return std::string(file.substr(dot));
    }
    const std::string &suffix = *opt.dohp;
    std::size_t slash = file.rfind('/');
    if (slash == std::string_view::npos || slash < suffix.size())
        return std::nullopt;
    if (file.substr(slash - suffix.size(), suffix.size()) != suffix)
        return std::nullopt;
    return suffix;
}

} // namespace

std::optional<std::string> get_expander(std::string_view file)
{
    std::optional<std::string> ext = expander_extension(file);
    if (!ext)
        return std::nullopt;
    if (config.uncompressors.empty()) {
        if (*ext == getval("COMPRESS_EXT"))
            return getval("DECOMPRESS");
        return std::nullopt;
    }
    for (const uncompressor &record : config.uncompressors)
        if (record.ext == *ext)
            return record.cmd;
    return std::nullopt;
}

} // namespace tovik
