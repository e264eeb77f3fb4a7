// darvaze-static: writes a manual tree as a static site.
//
//   darvaze-static [--manpath DIRS] [--sections LIST] [--jobs N]
//                  [--timeout SECONDS] OUTDIR
//
// DIRS are separated by ";" (/usr/share/man); LIST likewise
// (1;8;2;3;4;5;6;7;9;n;l); N worker processes convert at once (one per
// core), each with the converter built into this program. Prints what it
// wrote, the time it took and the peak memory; the converter's messages
// go to standard error, each naming its page.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

#include "settings.h"
#include "static_site.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: darvaze-static [--manpath DIRS] [--sections LIST] [--jobs N] "
                         "[--timeout SECONDS] OUTDIR\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string manpath = "/usr/share/man", sections = "1;8;2;3;4;5;6;7;9;n;l", out, jobs, timeout;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string &into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        if (a == "--manpath" ? !value(manpath)
            : a == "--sections" ? !value(sections)
            : a == "--jobs" ? !value(jobs)
            : a == "--timeout" ? !value(timeout)
            : false)
            return usage();
        if (a == "--manpath" || a == "--sections" || a == "--jobs" || a == "--timeout")
            continue;
        if (!a.empty() && a[0] == '-')
            return usage();
        if (!out.empty())
            return usage();
        out = a;
    }
    if (out.empty())
        return usage();
    // The same checks as the front's settings.
    const std::pair<const char *, std::string> given[] = {
        {"DARVAZE_MANPATH", manpath}, {"DARVAZE_SECTIONS", sections}};
    darvaze::environment env = [&](const char *name) -> const char * {
        for (const auto &[key, v] : given) {
            if (std::string(key) == name)
                return v.c_str();
        }
        return nullptr;
    };
    std::string problem;
    std::optional<darvaze::settings> s = darvaze::read_settings(env, problem);
    if (!s) {
        std::fprintf(stderr, "darvaze-static: %s\n", problem.c_str());
        return 2;
    }
    darvaze::site_options options;
    options.manpath = s->manpath;
    options.sections = s->sections;
    if (const char *tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/')
        options.temp = tmp;
    options.out = out;
    if (!jobs.empty())
        options.jobs = static_cast<unsigned>(std::strtoul(jobs.c_str(), nullptr, 10));
    if (!timeout.empty())
        options.timeout = static_cast<unsigned>(std::max(1ul, std::strtoul(timeout.c_str(), nullptr, 10)));
    auto start = std::chrono::steady_clock::now();
    darvaze::site_report report;
    bool ok = darvaze::write_site(options, report, problem);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("wrote %zu pages to %s in %.1f s (%zu failed, %zu not manual pages, %zu from a scratch copy)\n",
                report.pages, out.c_str(), seconds, report.failed, report.invalid, report.copied);
    std::printf("peak memory: %.1f MB for darvaze-static, %.1f MB for the largest worker\n",
                static_cast<double>(self.ru_maxrss) / 1024, static_cast<double>(children.ru_maxrss) / 1024);
    for (const std::string &p : report.problems)
        std::printf("failed: %s\n", p.c_str());
    if (!ok) {
        std::fprintf(stderr, "darvaze-static: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
