// Options in front of the configuration file name: the questions the door
// answers without starting (--help, --version), and --drop, which lets one
// configuration serve every node.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

struct CommandOptions {
    enum class Query { none, help, version };
    Query query = Query::none;
    std::string drop_path;  // --drop PATH; empty when not given
    int taken = 0;          // arguments before the configuration file name that were options
    std::string error;      // a bad option, as the start-up failure reports it; empty when none
};

// Reads options from argv[1] on, up to the first argument that is not one
// (or "--"). The configuration file name and what follows it are left alone.
CommandOptions parse_command_options(int argc, const char* const* argv);

std::string usage_text();
std::string version_text();

// The drop-file directory that `--drop PATH` names, with its final
// separator: PATH when it is a directory, else the directory holding it.
std::string drop_directory(std::string_view path, bool is_directory);
// The file's own name in `--drop PATH` that names a file.
std::string drop_file_name_part(std::string_view path);

// Answers --help or --version on standard output and gives the exit code
// (1 when standard output fails); nothing when neither was asked, and the
// door starts.
std::optional<int> answer_command_query(int argc, char** argv);

}  // namespace runtime
