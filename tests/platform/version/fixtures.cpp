/*
 * Helpers for the version tests, which set two readings of the same file side by side.
 * InstallFixture copies a fixture to drive C:, where LoadVersionInfo and QueryString read it
 * through the Windows calls. ReadWithPefile has a Python script read a host file and turns its
 * output into a PefileView.
 */
#include "tests/platform/version/fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/core/text.h"
#include "tests/support/temp_root.h"

namespace velt::test {

std::string FixturePath(const std::string& name) {
    return std::string(VELT_VERSION_FIXTURES) + "/" + name;
}

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
    std::string bytes = ReadHostFile(FixturePath(name));
    return {bytes.begin(), bytes.end()};
}

void InstallFixture(const std::string& name, const std::string& relativeToC) {
    std::string bytes = ReadHostFile(FixturePath(name));
    WriteHostFile(HostC(relativeToC), bytes);
}

PefileView ReadWithPefile(const std::string& hostPath) {
    PefileView view;
    const std::string script = VELT_VERSION_PEFILE_SCRIPT;
    const std::string command = "/usr/bin/python3 '" + script + "' '" + hostPath + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return view;
    std::string out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // A script that fails leaves ok false, but whatever it printed is still parsed, so callers
    // check ok first.
    view.ok = pclose(pipe) == 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("fixed ", 0) == 0) {
            std::istringstream in(line.substr(6));
            in >> std::hex >> view.fileMS >> view.fileLS >> view.productMS >> view.productLS;
        } else if (line.rfind("string ", 0) == 0) {
            // The line holds the table, a blank, the name, a tab and the value. With "string T N"
            // and a tab, the blank is at 8 and the tab at 10, giving the key "T\N". The value may
            // itself contain blanks.
            const std::size_t space = line.find(' ', 7);
            const std::size_t tab = line.find('\t');
            if (space == std::string::npos || tab == std::string::npos) continue;
            std::string table = line.substr(7, space - 7);
            std::string name = line.substr(space + 1, tab - space - 1);
            view.strings[table + "\\" + name] = Utf8ToCp1252(line.substr(tab + 1));
        }
    }
    return view;
}

std::string VersionText(DWORD ms, DWORD ls) {
    // Four numbers of at most five digits, three dots and the final zero take 24 characters.
    char text[32];
    // The high word comes first: 0x00050002 gives "5.2".
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                  static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF));
    return text;
}

std::vector<std::uint8_t> LoadVersionInfo(const std::string& winPath) {
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeA(winPath.c_str(), &handle);
    if (size == 0) return {};
    std::vector<std::uint8_t> info(size);
    if (!GetFileVersionInfoA(winPath.c_str(), handle, size, info.data())) return {};
    return info;
}

std::string QueryString(const std::vector<std::uint8_t>& info, const std::string& path) {
    LPVOID value = nullptr;
    UINT len = 0;
    if (info.empty() || !VerQueryValueA(info.data(), path.c_str(), &value, &len)) return "<none>";
    // The pointer leads into the info buffer; returning a std::string copies the text, so the
    // result outlives the buffer.
    return static_cast<const char*>(value);
}

}  // namespace velt::test
