/*
 * Builds each command in two forms, one line of text to show and a list of stages to run. Both
 * builders draw the two forms from the same arguments, so a change to one form needs the like in
 * the other. Nothing is started here.
 */
#include "pipelines.h"

#include "platform_commands.h"

namespace tovik {

std::string join_stages(const std::vector<std::string> &stages)
{
    std::string command;
    for (std::size_t i = 0; i < stages.size(); ++i)
        command += (i == 0 ? "" : " | ") + stages[i];
    return command;
}

platform::command_line cat_page_command(const std::vector<std::string> &stages,
                                        const std::optional<std::string> &compressor,
                                        const platform::replacement_file &page, const std::string &cat)
{
    std::string text = join_stages(stages);
    if (compressor)
        text += "  | " + *compressor;
    text += "  > " + platform::quote_file_name(cat);
    platform::command_line command(text);
    platform::watched_pipeline pipeline;
    pipeline.stages = stages;
    pipeline.quiet_stages = stages.size();
    pipeline.require_text = true;
    pipeline.compressor = compressor;
    // A negative descriptor means no open output, so the run gets the page's path.
    if (page.descriptor() < 0)
        pipeline.output_name = page.path();
    command.pipeline = std::move(pipeline);
    return command;
}

platform::command_line display_command(const std::vector<std::string> &stages,
                                       const std::optional<std::string> &pager)
{
    std::string text = join_stages(stages);
    platform::watched_pipeline pipeline;
    pipeline.stages = stages;
    // Counted without the pager: two stages and a pager make three in the list, two of them quiet.
    pipeline.quiet_stages = stages.size();
    if (pager) {
        text += " | " + *pager;
        pipeline.stages.push_back(*pager);
    }
    platform::command_line command(text);
    command.pipeline = std::move(pipeline);
    return command;
}

} // namespace tovik
