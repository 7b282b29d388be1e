// The command-line grammar: which run mode each line names, and the fields
// it yields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/terminal_options.h"

namespace {

struct Case {
    const char* line;
    RunMode mode;
    const char* title;
    const char* cls;
    const char* path;
    const char* restart;
};

const char* Name(RunMode m) {
    switch (m) {
    case RunMode::AllProducts: return "AllProducts";
    case RunMode::SingleProduct: return "SingleProduct";
    case RunMode::GameStarted: return "GameStarted";
    case RunMode::Help: return "Help";
    }
    return "?";
}

const Case kCases[] = {
    {"", RunMode::AllProducts, "", "", "", ""},
    {"   ", RunMode::AllProducts, "", "", "", ""},
    {" \t ", RunMode::AllProducts, "", "", "", ""},
    // Capital I is not the single-product switch: a game line with no "/"
    // after the switch character, so no directory, so help.
    {"/I:C:\\GAMES\\X\\", RunMode::Help, "", "", "", "I:C:\\GAMES\\X\\"},
    {"/i:C:\\GAMES\\X\\", RunMode::SingleProduct, "", "", "C:\\GAMES\\X\\", ""},
    {"/i:C:\\GAMES\\X\\ -q", RunMode::SingleProduct, "", "", "C:\\GAMES\\X\\", ""},
    {"  /i:C:\\GAMES\\X\\", RunMode::SingleProduct, "", "", "C:\\GAMES\\X\\", ""},
    {"/i:C:\\GAMES\\X\\   ", RunMode::SingleProduct, "", "", "C:\\GAMES\\X\\", ""},
    {"/i:C:\\GAMES\\X\\\t", RunMode::SingleProduct, "", "", "C:\\GAMES\\X\\", ""},
    {"/i:", RunMode::SingleProduct, "", "", "", ""},
    // A leading blank keeps the whole text, less its trailing white space.
    {"/i: C:\\GAMES\\X\\ -q ", RunMode::SingleProduct, "", "", " C:\\GAMES\\X\\ -q", ""},
    // Only a blank ends the directory, not a tab.
    {"/i:C:\\A\\\t-q", RunMode::SingleProduct, "", "", "C:\\A\\\t-q", ""},
    {"-Title/Class/C:\\GAMES\\X\\/C:\\GAMES\\X\\GAME.EXE /restart", RunMode::GameStarted, "Title", "Class",
     "C:\\GAMES\\X\\", "C:\\GAMES\\X\\GAME.EXE /restart"},
    // Any switch character is dropped; trailing blanks go from every field.
    {"xMy Game  /GxiWin \t/C:\\G\\  /C:\\G\\GAME.EXE  ", RunMode::GameStarted, "My Game", "GxiWin", "C:\\G\\",
     "C:\\G\\GAME.EXE"},
    {"-T/C/C:\\G\\/", RunMode::GameStarted, "T", "C", "C:\\G\\", ""},
    {"-T/C/C:\\G\\", RunMode::Help, "T", "C", "", "C:\\G\\"},
    // No slash at all.
    {"hello world", RunMode::Help, "", "", "", "ello world"},
    {"x", RunMode::Help, "", "", "", ""},
    // A directory of one character opens help; of two it does not.
    {"-T/C/X/GAME.EXE", RunMode::Help, "T", "C", "X", "GAME.EXE"},
    {"-T/C/X /GAME.EXE", RunMode::Help, "T", "C", "X", "GAME.EXE"},
    {"-T/C/C:/GAME.EXE", RunMode::GameStarted, "T", "C", "C:", "GAME.EXE"},
    {"-//C:\\G\\/", RunMode::GameStarted, "", "", "C:\\G\\", ""},
    // "/i" without its colon is a game line.
    {"/iC:\\G\\", RunMode::Help, "", "", "", "iC:\\G\\"},
    {"/i:C:\\Spiele\\Ärger\\", RunMode::SingleProduct, "", "", "C:\\Spiele\\Ärger\\", ""},
};

TEST(CommandLineGrammar, TableOfLines) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("line [") + c.line + "]");
        ParsedCommandLine p = ParseCommandLine(c.line);
        EXPECT_STREQ(Name(p.Mode), Name(c.mode));
        EXPECT_EQ(p.GameTitle, c.title);
        EXPECT_EQ(p.GameClass, c.cls);
        EXPECT_EQ(p.InstalledPath, c.path);
        EXPECT_EQ(p.RestartCommand, c.restart);
    }
}

TEST(CommandLineGrammar, RestartCommandKeepsItsSlashes) {
    ParsedCommandLine p = ParseCommandLine("-T/C/C:\\G\\/C:\\G\\GAME.EXE /a /b:c/d");
    EXPECT_EQ(p.Mode, RunMode::GameStarted);
    EXPECT_EQ(p.RestartCommand, "C:\\G\\GAME.EXE /a /b:c/d");
}

// "--" words without "/" or "\\" are for the terminal; every other line
// keeps its Windows meaning (a game's line, "/i:", or the help window).
TEST(CommandLineGrammar, TerminalOptionsBesideTheWindowsForms) {
    struct Terminal {
        std::vector<std::string> args;
        bool answered;
        int status;
    } cases[] = {
        {{"--help"}, true, 0},
        {{"--version"}, true, 0},
        {{"--no-such-option"}, true, 2},
        {{"--help", "--now"}, true, 0},
        {{"--Title/Class/C:\\G\\/C:\\G\\G.EXE"}, false, 0},
        {{"--Spiel", "X/Class/C:\\G\\/G.EXE"}, false, 0},
        {{"-help"}, false, 0},
        {{"/i:C:\\KESTRO\\GAME\\"}, false, 0},
        {{}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<char*> argv{const_cast<char*>("VELTPat.exe")};
        for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int status = -1;
        EXPECT_EQ(AnswerTerminalOptions(static_cast<int>(c.args.size() + 1), argv.data(), status), c.answered);
        if (c.answered) {
            EXPECT_EQ(status, c.status);
        }
    }
}

}  // namespace
