// Reading compressed pages in-process: each compression the build reads
// gives what its command gives, streams one after another read as one, a
// reader that wants no more stops the reading, and damaged data fails.
#include "config.h"
#include "decompress.h"
#include "page_text.h"
#include "platform.h"
#include "tovik_test.h"

namespace {

using namespace tovik;
using tovik_test::shell_output;
using tovik_test::tree;

struct kind {
    std::string extension, compressor, command;
    compression which;
};

const std::vector<kind> kinds = {
    {".gz", "gzip", "gzip -dc", compression::gzip},
    {".bz2", "bzip2", "bzip2 -dc", compression::bzip2},
    {".xz", "xz", "xz -dc", compression::xz},
    {".zst", "zstd -q", "zstd -dc", compression::zstd},
};

class decompressing : public tovik_test::fresh_browser {
protected:
    // The text of a file read in-process, or nothing when reading failed.
    std::optional<std::string> read(compression which, const std::string &file, std::size_t wanted = SIZE_MAX)
    {
        platform::file_ptr stream = platform::open_for_reading(file);
        if (!stream)
            return std::nullopt;
        std::string text;
        bool ok = decompress(which, stream.get(), [&](std::string_view piece) {
            text.append(piece);
            return text.size() < wanted;
        });
        if (!ok)
            return std::nullopt;
        return text;
    }
    tree t;
};

TEST_F(decompressing, built_in_commands_are_read_in_process)
{
    for (const kind &each : kinds)
        EXPECT_EQ(built_in_compression(each.command), each.which) << each.command;
    // Any other command is run as it is.
    for (const char *other : {"gzip -dc -q", "zcat", "gzip  -dc", "bzip2 -d", "", "cat"})
        EXPECT_EQ(built_in_compression(other), std::nullopt) << other;
}

TEST_F(decompressing, each_compression_reads_as_its_command_reads)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += ".\\\" line " + std::to_string(i) + " of a page that is longer than any buffer\n";
    for (const kind &each : kinds) {
        for (const std::string &text : {std::string(".TH A 1\n"), big, std::string("no newline"), std::string()}) {
            std::string file = t.compressed("page" + std::to_string(text.size()) + each.extension, text, each.compressor);
            EXPECT_EQ(read(each.which, file), shell_output(each.command + " '" + file + "'"))
                << each.extension << " " << text.size();
        }
        // Two streams, one after the other.
        std::string two = t.at("two" + each.extension);
        shell_output("(printf 'first\\n' | " + each.compressor + "; printf 'second\\n' | " + each.compressor + ") > '" +
                     two + "'");
        EXPECT_EQ(read(each.which, two), "first\nsecond\n") << each.extension;
        // Reading stops as soon as the reader has enough.
        std::string file = t.compressed("stop" + each.extension, big, each.compressor);
        std::optional<std::string> start = read(each.which, file, 10);
        ASSERT_TRUE(start) << each.extension;
        EXPECT_GE(start->size(), 10u);
        EXPECT_LT(start->size(), big.size());
        EXPECT_TRUE(big.starts_with(*start));
        // Damaged data: text that is none of it, and a stream cut short.
        std::string plain = t.file("plain" + each.extension, "not compressed\n");
        EXPECT_EQ(read(each.which, plain), std::nullopt) << each.extension;
        std::string whole = *tovik_test::contents_of(file);
        std::string cut = t.file("cut" + each.extension, whole.substr(0, whole.size() / 2));
        EXPECT_EQ(read(each.which, cut), std::nullopt) << each.extension;
    }
}

// A page's text by its name: as stored, through a built-in command
// in-process, or through a command of the configuration's own.
TEST_F(decompressing, page_text_follows_the_page_name)
{
    std::string plain = t.file("man1/a.1", "plain text\n");
    std::string zipped = t.compressed("man1/b.1.gz", "zipped text\n", "gzip");
    auto text_of = [](const std::string &file) {
        std::string text;
        bool ok = read_page_text(file, [&text](std::string_view piece) {
            text.append(piece);
            return true;
        });
        return ok ? std::optional<std::string>(text) : std::nullopt;
    };
    config.uncompressors = built_in_uncompressors();
    EXPECT_EQ(text_of(plain), "plain text\n");
    EXPECT_EQ(text_of(zipped), "zipped text\n");
    EXPECT_EQ(text_of(t.at("man1/missing.1.gz")), std::nullopt);
    config.uncompressors = {{".gz", "gzip -dc -q"}};
    EXPECT_EQ(text_of(zipped), "zipped text\n");
    EXPECT_EQ(text_of(t.dir("man1/dir.1.gz")), std::nullopt);
}

} // namespace
