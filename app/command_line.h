// The utility's command line: empty, "/i:" and a product directory, or the
// form a game uses to hand over its window, directory and restart command.
#pragma once

#include <string>
#include <string_view>

enum class RunMode {
    AllProducts,    // the wizard over every installed product
    SingleProduct,  // the wizard for the product in InstalledPath
    GameStarted,    // a game prepared a patch and waits to be closed
    Help,           // neither form: the help file opens, nothing else
};

struct ParsedCommandLine {
    RunMode Mode = RunMode::AllProducts;
    std::string GameTitle;
    std::string GameClass;
    std::string InstalledPath;
    std::string RestartCommand;
};

// Reads the text after the program name. White space before it is skipped,
// as the start-up code does, so a line of blanks is an empty line.
ParsedCommandLine ParseCommandLine(std::string_view line);
