#include "tovik_test.h"

#include "gripes.h"
#include "run.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iconv.h>
#include <stdexcept>
#include <unistd.h>

namespace tovik_test {

namespace {

std::string convert(std::string_view text, const char *to, const char *from)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv_open failed");
    std::string input(text), output;
    char *in = input.data();
    std::size_t in_left = input.size();
    while (in_left > 0) {
        char buffer[256];
        char *out = buffer;
        std::size_t out_left = sizeof buffer;
        std::size_t done = iconv(converter, &in, &in_left, &out, &out_left);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            iconv_close(converter);
            throw std::runtime_error("text cannot be converted");
        }
    }
    iconv_close(converter);
    return output;
}

} // namespace

std::string sjis(std::string_view text)
{
    return convert(text, "CP932", "UTF-8");
}

std::string utf8(std::string_view bytes)
{
    return convert(bytes, "UTF-8", "CP932");
}

test_support::program_result run_tovik(const std::vector<std::string> &args, const env_list &env,
                                       const std::string &directory, const std::string &program)
{
    test_support::program_call call;
    call.program = "/usr/bin/env";
    call.args = {"-i", "PATH=/usr/bin:/bin"};
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            call.args.push_back(std::string(name) + "=" + value);
    for (const auto &[name, value] : env)
        call.args.push_back(name + "=" + value);
    call.args.push_back(program);
    call.args.insert(call.args.end(), args.begin(), args.end());
    call.directory = directory;
    return test_support::run_program(call);
}

captured capture(const std::function<void()> &call)
{
    captured result;
    std::fflush(stdout);
    std::fflush(stderr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
        call();
    } catch (const tovik::exit_request &request) {
        result.exit_status = request.status;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    result.err = ::testing::internal::GetCapturedStderr();
    result.out = ::testing::internal::GetCapturedStdout();
    return result;
}

scoped_env::scoped_env(std::string name, const std::optional<std::string> &value) : name_(std::move(name))
{
    if (const char *old = std::getenv(name_.c_str()))
        old_ = old;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

scoped_env::~scoped_env()
{
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

scoped_cwd::scoped_cwd(const std::string &directory) : old_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(directory);
}

scoped_cwd::~scoped_cwd()
{
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
}

void fresh_browser::SetUp()
{
    tovik::reset_state();
    for (const char *name : {"LANG", "LANGUAGE", "LC_MESSAGES", "MANPATH", "MAN_CONF", "MANSECT", "MANPAGER",
                             "PAGER", "SYSTEM", "MAN_HP_DIREXT", "MAN_IRIX_CATNAMES", "MANWIDTH", "COLUMNS"})
        cleared_.push_back(std::make_unique<scoped_env>(name, std::nullopt));
}

void fresh_browser::TearDown()
{
    cleared_.clear();
    tovik::reset_state();
}

std::string tree::file(const std::string &relative, const std::string &contents) const
{
    return write(relative, contents);
}

std::string tree::dir(const std::string &relative) const
{
    std::filesystem::create_directories(at(relative));
    return at(relative);
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

} // namespace tovik_test
