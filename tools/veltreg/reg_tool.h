// veltreg's commands, with the syntax, messages and exit codes of reg.exe:
// add, query, delete, import and export on HKEY_LOCAL_MACHINE (and add,
// query and delete on HKEY_CURRENT_USER of a Wine prefix).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace veltreg {

struct Argument {
    std::string text;  // Windows-1252
    std::string host;  // as the command line gave it, for host file names
};

class RegTool {
public:
    // Texts go out as UTF-8; answers to prompts come from in.
    RegTool(std::FILE* in, std::FILE* out, std::FILE* err) : in_(in), out_(out), err_(err) {}

    // Runs one command line (without the program name); the exit code.
    int Run(const std::vector<Argument>& args);

private:
    struct Options;

    int Add(const Options& o);
    int Query(const Options& o);
    int Delete(const Options& o);
    int Import(const Options& o);
    int Export(const Options& o);

    bool ParseOptions(const std::vector<Argument>& args, Options& o);
    // nested: a subkey of a recursive listing, named even without values.
    bool QueryKey(const std::string& path, const std::string& sub, const Options& o, bool recurse, bool nested,
                  int& matches);
    bool Confirm(const std::string& question);
    void Say(const std::string& cp1252);
    int Fail(const std::string& message);
    int Usage(const std::string& command);

    std::FILE* in_;
    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace veltreg
