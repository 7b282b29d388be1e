/*
 * Runs one registry command and returns its exit code. Run upper-cases the command word, answers
 * requests for help, lets ParseOptions turn the other arguments into an Options, and hands that to
 * Add, Query, Delete, Import or Export. Those methods only read the Options, and close the keys
 * they open before they return. Text stays Windows-1252 inside; Say and Fail turn it into UTF-8 as
 * it leaves. A finished command and one the user cancels end with 0, a failure or a recursive
 * search without a match with 1.
 */
#include "tools/veltreg/reg_tool.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/files/host_files.h"
#include "platform/regtext/key_path.h"
#include "platform/registry/reg_service.h"
#include "platform/registry/reg_transfer.h"
#include "platform/registry/registry.h"
#include "tools/veltreg/reg_data.h"

namespace veltreg {

namespace {
constexpr const char* kDone = "The operation completed successfully.";
constexpr const char* kCanceled = "The operation was canceled by the user.";
constexpr const char* kNotFound = "The system was unable to find the specified registry key or value.";
constexpr const char* kDefaultName = "(Default)";

// One value as read from a key. An empty name means the key's default value; data holds the raw
// bytes, whatever the type.
struct ValueItem {
    std::string name;
    DWORD type = 0;
    std::string data;
};

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = velt::AsciiUpper(c);
    return out;
}

std::string StatusText(LSTATUS s) {
    switch (s) {
        case ERROR_FILE_NOT_FOUND: return kNotFound;
        case ERROR_ACCESS_DENIED: return "Access is denied.";
        case ERROR_KEY_DELETED: return "The key was deleted while it was in use.";
        default: return "Error accessing the registry (error " + std::to_string(s) + ").";
    }
}

// The values of a key in their order; buffers follow the sizes that the key
// reports, and grow when a value changes under our feet.
LSTATUS ReadValues(HKEY key, std::vector<ValueItem>& values) {
    values.clear();
    DWORD maxName = 0, maxData = 0;
    // These sizes are only a first guess, which the loop below corrects. The name length does not
    // count the closing zero, hence the + 1 there, which also keeps the data buffer from being
    // empty when the key reports 0.
    if (LSTATUS s = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                     &maxData, nullptr, nullptr))
        return s;
    for (DWORD i = 0;; ++i) {
        std::string name(maxName + 1, '\0'), data(maxData + 1, '\0');
        // Both sizes go in as the room available and come back as the length used, so they are set
        // anew in each round.
        DWORD cchName = static_cast<DWORD>(name.size()), cbData = static_cast<DWORD>(data.size()), type = 0;
        LSTATUS s = RegEnumValueA(key, i, name.data(), &cchName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                  &cbData);
        if (s == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (s == ERROR_MORE_DATA) {
            // A name size of 10 becomes 84; the added 64 makes it grow even from 0. The data size
            // doubles or takes the size the call asked for, whichever is larger.
            maxName = maxName * 2 + 64;
            maxData = std::max<DWORD>(maxData * 2, cbData);
            // Cancels the loop's ++i so that the same index is read again. At index 0 the unsigned
            // counter wraps round, and ++i brings it back to 0.
            --i;
            continue;
        }
        if (s) return s;
        // Without the cut, name and data would keep the zero padding of their buffers, and
        // comparing names would fail.
        name.resize(cchName);
        data.resize(cbData);
        values.push_back({std::move(name), type, std::move(data)});
    }
}

// Collects the names of the direct subkeys. The registry limits a key name to 255 characters, so
// the fixed buffer has room. On an error, names holds what was read up to then.
LSTATUS ReadSubKeys(HKEY key, std::vector<std::string>& names) {
    names.clear();
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD cch = sizeof name;
        LSTATUS s = RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (s) return s;
        names.emplace_back(name, cch);
    }
}

// A REG_SZ value Path with the data C:\Velt gives "    Path    REG_SZ    C:\Velt": four spaces in
// front and between the columns.
std::string ValueLine(const ValueItem& v) {
    return "    " + (v.name.empty() ? std::string(kDefaultName) : v.name) + "    " + TypeName(v.type) + "    " +
           FormatData(v.type, v.data) + "\n";
}
}  // namespace

struct RegTool::Options {
    std::string command;
    HKEY root = HKEY_LOCAL_MACHINE;  // HKEY_CURRENT_USER too on a Wine prefix
    // ParseOptions also leaves "!invalid" or "!other" here for a key it refuses; Run must test for
    // both before a command uses the path. A real path starts with HKEY_ and cannot be mistaken
    // for them.
    std::string keyPath;  // "HKEY_LOCAL_MACHINE\...", as messages show it
    std::string subKey;   // the path below the root
    bool hasValue = false, defaultValue = false, allValues = false;
    std::string value;
    // The has flags tell an empty argument from a missing one: /d "" sets hasData and leaves data
    // empty.
    bool hasType = false, hasData = false, hasSeparator = false;
    std::string type, data, separator;
    bool force = false, recurse = false, yes = false, view = false;
    bool rootWithBackslash = false;  // "HKLM\" written as the key
    Argument file;
};

void RegTool::Say(const std::string& text) {
    std::string utf8 = velt::Cp1252ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), out_);
    // A question has no newline at its end, so without the flush it could stay in the buffer while
    // Confirm already waits for the answer.
    std::fflush(out_);
}

// Returns 1, the exit code of a failure, so that callers can write return Fail(...).
int RegTool::Fail(const std::string& message) {
    std::string utf8 = velt::Cp1252ToUtf8("ERROR: " + message + "\n");
    std::fwrite(utf8.data(), 1, utf8.size(), err_);
    return 1;
}

int RegTool::Usage(const std::string& command) {
    return Fail("Invalid syntax.\nType \"VELTREG " + (command.empty() ? std::string() : command + " ") +
                "/?\" for usage.");
}

// reg.exe's question: only Yes or No counts; the end of the input is No.
bool RegTool::Confirm(const std::string& question) {
    for (;;) {
        Say(question);
        char line[256];
        if (!std::fgets(line, sizeof line, in_)) {
            // The user typed no newline here, so one is written to start the next message on its
            // own line.
            Say("\n");
            return false;
        }
        // "yes\r\n" becomes "YES" after the loop below. An answer that is neither yes nor no, an
        // empty one included, brings the question again.
        std::string answer = Upper(line);
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
            answer.pop_back();
        if (answer == "Y" || answer == "YES") return true;
        if (answer == "N" || answer == "NO") return false;
    }
}

// Expects the command in args[0] and already upper-cased in o.command. False means a syntax error,
// for which Run shows the usage; a refused key returns true with a marker in keyPath, so that Run
// can give a message of its own. The switches are then left unread.
bool RegTool::ParseOptions(const std::vector<Argument>& args, Options& o) {
    // EXPORT needs a key and a file, the other commands one of the two. With the command word
    // itself that makes at least 3 or 2 arguments.
    std::size_t positional = o.command == "EXPORT" ? 2 : 1;
    if (args.size() < 1 + positional) return false;
    std::size_t i = 1;
    if (o.command != "IMPORT") {
        std::string below;
        const std::string& key = args[i++].text;
        switch (velt::SplitRootPath(key, below)) {
            case velt::RegRoot::LocalMachine: break;
            case velt::RegRoot::CurrentUser:
                if (!velt::RegistryHasUserHive()) {
                    o.keyPath = "!other";
                    return true;
                }
                o.root = HKEY_CURRENT_USER;
                break;
            case velt::RegRoot::Other: o.keyPath = "!other"; return true;
            case velt::RegRoot::Invalid: o.keyPath = "!invalid"; return true;
        }
        // Noted now because the rebuilt path below no longer shows whether the root was written
        // with a backslash.
        o.rootWithBackslash = below.empty() && !key.empty() && key.back() == '\\';
        std::vector<std::string> names;
        // reg.exe takes one trailing backslash, not two.
        bool doubled = below.size() >= 2 && below.compare(below.size() - 2, 2, "\\\\") == 0;
        if (doubled || !velt::SplitKeyPath(below, names)) {
            o.keyPath = "!invalid";
            return true;
        }
        o.subKey.clear();
        // Puts the path together again with single backslashes and none at the ends: SOFTWARE and
        // Velt give SOFTWARE\Velt. A bare root leaves subKey empty.
        for (const auto& n : names) o.subKey += (o.subKey.empty() ? "" : "\\") + n;
        o.keyPath = std::string(o.root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE") +
                    (o.subKey.empty() ? std::string() : "\\" + o.subKey);
    }
    if (o.command == "IMPORT" || o.command == "EXPORT") o.file = args[i++];
    // Takes the argument after the switch as its text, even when it starts with a slash: /d /f
    // stores "/f" as the data. Fails when the switch is repeated or nothing follows it.
    auto takeText = [&](bool& flag, std::string& target) {
        if (flag || i + 1 >= args.size()) return false;
        flag = true;
        target = args[++i].text;
        return true;
    };
    auto setFlag = [](bool& flag) {
        if (flag) return false;
        flag = true;
        return true;
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i].text;
        if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) return false;
        std::string sw = Upper(a.substr(1));
        const std::string& c = o.command;
        bool ok;
        // Both spellings share one flag, so giving the two together is refused like a repeated
        // switch.
        if (sw == "REG:32" || sw == "REG:64") ok = setFlag(o.view);  // one view only here
        else if (sw == "V" && c != "IMPORT" && c != "EXPORT") ok = takeText(o.hasValue, o.value);
        else if (sw == "VE" && c != "IMPORT" && c != "EXPORT") ok = setFlag(o.defaultValue);
        else if (sw == "VA" && c == "DELETE") ok = setFlag(o.allValues);
        else if (sw == "T" && c == "ADD") ok = takeText(o.hasType, o.type);
        else if (sw == "D" && c == "ADD") ok = takeText(o.hasData, o.data);
        else if (sw == "S" && c == "ADD") ok = takeText(o.hasSeparator, o.separator);
        else if (sw == "S" && c == "QUERY") ok = setFlag(o.recurse);
        else if (sw == "F" && (c == "ADD" || c == "DELETE")) ok = setFlag(o.force);
        else if (sw == "Y" && c == "EXPORT") ok = setFlag(o.yes);
        else ok = false;
        if (!ok) return false;
    }
    // /v, /ve and /va exclude one another; none of them is fine, and each command decides what
    // that means.
    int valueChoices = int(o.hasValue) + int(o.defaultValue) + int(o.allValues);
    if (o.hasType && o.type.empty()) return false;
    return valueChoices <= 1;
}

namespace {
bool IsHelpSwitch(const std::string& a) {
    return a.size() == 2 && (a[0] == '/' || a[0] == '-') && (a[1] == '?' || a[1] == 'h' || a[1] == 'H');
}
}  // namespace

int RegTool::Run(const std::vector<Argument>& args) {
    if (args.empty()) return Usage("");
    Options o;
    o.command = Upper(args[0].text);
    // Help for a command is given only when the switch is its single argument. An unknown command
    // finds no entry in the table and falls through to the checks below.
    if (args.size() == 2 && IsHelpSwitch(args[1].text)) {
        static const char* const kHelp[][2] = {
            {"ADD", "VELTREG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]\n"},
            {"QUERY", "VELTREG QUERY KeyName [/v ValueName | /ve] [/s]\n"},
            {"DELETE", "VELTREG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n"},
            {"IMPORT", "VELTREG IMPORT FileName\n"},
            {"EXPORT", "VELTREG EXPORT KeyName FileName [/y]\n"},
        };
        for (const auto& h : kHelp)
            if (o.command == h[0]) {
                Say(std::string(h[1]) + "\n  KeyName  HKLM\\SubKey or HKEY_LOCAL_MACHINE\\SubKey\n");
                return 0;
            }
    }
    // The command was upper-cased, so /h arrives here as /H.
    if (IsHelpSwitch(o.command)) {
        Say("VELTREG Operation [Parameter List]\n\n  Operation  [ QUERY | ADD | DELETE | IMPORT | EXPORT ]\n\n"
            "Type \"VELTREG Operation /?\" for the syntax of an operation.\n");
        return 0;
    }
    // Has to come before ParseOptions, which would read the arguments of an unknown word as if a
    // key followed.
    if (o.command != "ADD" && o.command != "QUERY" && o.command != "DELETE" && o.command != "IMPORT" &&
        o.command != "EXPORT")
        return Usage("");
    if (!ParseOptions(args, o)) return Usage(o.command);
    if (o.keyPath == "!invalid") return Fail("Invalid key name.\nType \"VELTREG " + o.command + " /?\" for usage.");
    if (o.keyPath == "!other")
        return Fail(velt::RegistryHasUserHive() ? "Only HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are available."
                                                : "Only HKEY_LOCAL_MACHINE is available.");
    // A value of the root itself, written "HKLM\", is refused as reg.exe refuses it.
    if (o.rootWithBackslash && (o.hasValue || o.defaultValue || o.allValues))
        return Fail("Invalid key name.\nType \"VELTREG " + o.command + " /?\" for usage.");
    if (o.command == "ADD") return Add(o);
    if (o.command == "QUERY") return Query(o);
    if (o.command == "DELETE") return Delete(o);
    if (o.command == "IMPORT") return Import(o);
    return Export(o);
}

// Like reg.exe, add always sets a value: the one /v names, else the
// default value, with REG_SZ and empty data unless /t and /d say more.
int RegTool::Add(const Options& o) {
    DWORD type = REG_SZ;
    // Type and data are checked before the key is created, so a bad /t or /d leaves no new key
    // behind.
    if (o.hasType && !ParseTypeName(o.type, type)) return Fail("Invalid value type \"" + o.type + "\".");
    std::string data, error;
    if (!MakeData(type, o.hasData, o.data, o.hasSeparator, o.separator, data, error)) return Fail(error);
    HKEY key;
    if (LSTATUS s = RegCreateKeyExA(o.root, o.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr))
        return Fail(StatusText(s));
    std::string name = o.hasValue ? o.value : std::string();
    // With null pointers for type and data the call only tells whether the value exists. If it
    // does, the key was there before as well, so a No leaves the registry as it was.
    if (!o.force && RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        !Confirm("Value " + (name.empty() ? std::string(kDefaultName) : name) + " exists, overwrite(Yes/No)? ")) {
        RegCloseKey(key);
        Say(std::string(kCanceled) + "\n");
        return 0;
    }
    LSTATUS s = RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    if (s) return Fail(StatusText(s));
    Say(std::string(kDone) + "\n");
    return 0;
}

// Prints one key and, with recurse, the tree below it. path is the name shown and sub the same key
// below the root, so both grow by the same piece at each level. False means that this key could
// not be read.
bool RegTool::QueryKey(const std::string& path, const std::string& sub, const Options& o, bool recurse, bool nested,
                       int& matches) {
    HKEY key;
    if (RegOpenKeyExA(o.root, sub.c_str(), 0, KEY_READ, &key)) return false;
    std::vector<ValueItem> values;
    std::vector<std::string> subKeys;
    LSTATUS s = ReadValues(key, values);
    if (!s) s = ReadSubKeys(key, subKeys);
    // Closed before printing and descending, so a deep tree does not hold one open handle per
    // level.
    RegCloseKey(key);
    if (s) return false;
    if (o.hasValue || o.defaultValue) {
        // For /ve the wanted name is empty, which matches the default value.
        std::string wanted = o.hasValue ? o.value : std::string();
        for (const auto& v : values)
            if (velt::EqualsNoCase(v.name, wanted)) {
                Say("\n" + path + "\n" + ValueLine(v));
                ++matches;
            }
    } else {
        // As reg.exe prints it: a key's name only above its values (or in
        // a recursive listing), a blank line after them, then the subkeys.
        std::string block;
        if (!values.empty() || nested) block += path + "\n";
        for (const auto& v : values) block += ValueLine(v);
        if (!values.empty() || nested) block += "\n";
        // In a recursive listing the subkeys are left out here, because each call below prints its
        // own path.
        if (!recurse)
            for (const auto& n : subKeys) block += path + "\\" + n + "\n";
        Say(block);
    }
    // The results are ignored: a subkey that cannot be read is skipped and the listing goes on.
    // Directly below the root sub is empty, and the name must not get a leading backslash.
    if (recurse)
        for (const auto& n : subKeys) QueryKey(path + "\\" + n, sub.empty() ? n : sub + "\\" + n, o, true, true, matches);
    return true;
}

int RegTool::Query(const Options& o) {
    int matches = 0;
    HKEY probe;
    // Tried before anything is printed, so that a missing key gives the error alone, without the
    // blank line that opens a listing.
    if (RegOpenKeyExA(o.root, o.subKey.c_str(), 0, KEY_READ, &probe)) return Fail(kNotFound);
    RegCloseKey(probe);
    if (!(o.hasValue || o.defaultValue)) Say("\n");
    if (!QueryKey(o.keyPath, o.subKey, o, o.recurse, false, matches)) return Fail(kNotFound);
    if (o.hasValue || o.defaultValue) {
        if (o.recurse) {
            Say("\nEnd of search: " + std::to_string(matches) + " match(es) found.\n");
            // A search without a match ends with 1 but without an error message, since the line
            // above has told the result.
            return matches ? 0 : 1;
        }
        // reg.exe's answer for a key whose default value was never set.
        if (!matches && o.defaultValue) Say("\n" + o.keyPath + "\n    " + kDefaultName + "    REG_SZ    (value not set)\n");
        else if (!matches) return Fail(kNotFound);
        Say("\n");
    }
    return 0;
}

int RegTool::Delete(const Options& o) {
    bool wholeKey = !o.hasValue && !o.defaultValue && !o.allValues;
    // Without a value switch the key itself goes, and a root cannot be deleted.
    if (wholeKey && o.subKey.empty()) return Fail("Invalid key name.\nType \"VELTREG DELETE /?\" for usage.");
    HKEY key;
    // For a whole key the handle only proves that the key exists; the deletion goes through the
    // root and the path.
    if (RegOpenKeyExA(o.root, o.subKey.c_str(), 0, KEY_ALL_ACCESS, &key)) return Fail(kNotFound);
    std::string name = o.hasValue ? o.value : std::string();
    std::string question;
    if (wholeKey) {
        question = "Permanently delete the registry key " + o.keyPath + " (Yes/No)? ";
    } else if (o.allValues) {
        question = "Delete all values under the registry key " + o.keyPath + " (Yes/No)? ";
    } else {
        // A missing value is reported before the question, so the user is not asked about
        // something that is not there.
        if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr)) {
            RegCloseKey(key);
            return Fail(kNotFound);
        }
        question = "Delete the registry value " + (name.empty() ? std::string(kDefaultName) : name) + " (Yes/No)? ";
    }
    if (!o.force && !Confirm(question)) {
        RegCloseKey(key);
        Say(std::string(kCanceled) + "\n");
        return 0;
    }
    LSTATUS s = ERROR_SUCCESS;
    if (wholeKey) {
        // Removes the key with its subkeys and values.
        s = RegDeleteTreeA(o.root, o.subKey.c_str());
    } else if (o.allValues) {
        std::vector<ValueItem> values;
        // The names are collected first, since deleting during the enumeration would shift the
        // indexes and skip values. The first error ends the deleting; values already gone stay
        // gone.
        s = ReadValues(key, values);
        for (const auto& v : values)
            if (!s) s = RegDeleteValueA(key, v.name.c_str());
    } else {
        s = RegDeleteValueA(key, name.c_str());
    }
    RegCloseKey(key);
    if (s) return Fail(StatusText(s));
    Say(std::string(kDone) + "\n");
    return 0;
}

int RegTool::Import(const Options& o) {
    std::string text, error;
    // The host form of the name opens the file, the Windows-1252 form appears in messages. No key
    // is given, so the root and subKey of the options play no part here.
    if (!velt::files::ReadHostFile(o.file.host, text, &error)) return Fail(o.file.text + ": " + error);
    if (!velt::ImportRegText(text, error)) return Fail(o.file.text + ": " + error);
    Say(std::string(kDone) + "\n");
    return 0;
}

int RegTool::Export(const Options& o) {
    if (o.root != HKEY_LOCAL_MACHINE) return Fail("Only keys of HKEY_LOCAL_MACHINE can be exported.");
    std::string text, error;
    HKEY key;
    // Opened only to report a missing key in the usual words before the export starts.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, o.subKey.c_str(), 0, KEY_READ, &key)) return Fail(kNotFound);
    RegCloseKey(key);
    // The whole text is built in memory before the question and the writing, so a failed export
    // leaves an existing file as it was.
    if (!velt::ExportRegKey(o.subKey, text, error)) return Fail(error);
    if (!o.yes && velt::files::HostFileExists(o.file.host) &&
        !Confirm("File " + o.file.text + " already exists. Overwrite (Yes/No)? ")) {
        Say(std::string(kCanceled) + "\n");
        return 0;
    }
    // The export may hold the update password: it is the owner's alone.
    if (!velt::files::WriteHostFile(o.file.host, text, velt::files::HostAccess::OwnerOnly, &error))
        return Fail(o.file.text + ": " + error);
    Say(std::string(kDone) + "\n");
    return 0;
}

}  // namespace veltreg
