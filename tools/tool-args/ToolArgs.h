// The command line of a tool: its options (each with or without a value),
// its file arguments, "--help" / "-h" and "--" ending the options. Anything
// that starts with '-' and is not one of the tool's options is refused, so a
// tool never takes an option for a file name.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tools {

struct ToolOption {
    const char* name; // "--scale"
    bool takesValue;  // the next argument is its value
};

struct ToolArgs {
    std::vector<std::pair<std::string, std::string>> options; // in the order given
    std::vector<std::string> files;

    bool Has(const char* name) const
    {
        for (const auto& o : options)
            if (o.first == name)
                return true;
        return false;
    }
    // The value of the last use of the option, or `fallback`.
    std::string Value(const char* name, const char* fallback = "") const
    {
        std::string v = fallback;
        for (const auto& o : options)
            if (o.first == name)
                v = o.second;
        return v;
    }
};

// Parses argv. Returns -1 when the tool should run; otherwise the exit code:
// 0 after printing `usage` to stdout for --help, 2 after a message and the
// usage on stderr for an unknown option, a missing value, or a number of
// files outside minFiles..maxFiles (maxFiles < 0: no limit).
inline int ParseToolArgs(int argc, char** argv, const char* tool, const char* usage,
                         const std::vector<ToolOption>& known, int minFiles, int maxFiles, ToolArgs& out)
{
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s: %s\n%s", tool, why.c_str(), usage);
        return 2;
    };
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            out.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        const ToolOption* option = nullptr;
        for (const ToolOption& k : known)
            if (arg == k.name)
                option = &k;
        if (!option)
            return fail("unknown option '" + arg + "'");
        std::string value;
        if (option->takesValue) {
            if (i + 1 >= argc)
                return fail(arg + " needs a value");
            value = argv[++i];
        }
        out.options.emplace_back(arg, value);
    }
    const int files = static_cast<int>(out.files.size());
    if (files < minFiles || (maxFiles >= 0 && files > maxFiles))
        return fail(files < minFiles ? "missing arguments" : "too many arguments");
    for (const std::string& f : out.files)
        if (f.empty())
            return fail("an empty file name");
    return -1;
}

} // namespace tools
