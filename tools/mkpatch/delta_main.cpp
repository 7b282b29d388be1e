// veltdelta OLD_DIR STAGE_DIR
//   Turns STAGE_DIR, a copy of a patch's source directory, into the contents
//   of its delta archive: each file that "VELTPat.inf" [Files] names and
//   whose old version lies in OLD_DIR (under the same name) is replaced by a
//   patch from the old version to it, when that patch is the smaller; the
//   instruction file gets a [Delta] section naming each such file with the
//   signatures of the old file and of the new. Other files stay whole.
//   mkpatch --delta calls it.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/utilities.h"
#include "patch/delta_rebuild.h"
#include "patch/instruction_file.h"
#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/core/tool_options.h"
#include "platform/delta/file_patch.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/system/next_start.h"

namespace {

// Reads the entries File1, File2 and so on from the instruction file in the stage directory and
// tries a patch for each source name that is a plain file in both directories. A patch that turns
// out smaller takes the place of the new file under the same name, and its entry with both
// signatures waits in memory. After the loop the collected entries are written to the instruction
// file, so files that stayed whole get no entry. The file calls take Windows paths, so both
// arguments pass through WinDir first.
constexpr velt::ToolText kTool = {
    "veltdelta", "usage: veltdelta OLD_DIR STAGE_DIR",
    "Turns STAGE_DIR, a copy of a patch's source directory, into the contents of\n"
    "its delta archive: each file of VELTPat.inf [Files] with an old version in\n"
    "OLD_DIR becomes a patch from it when that is smaller. mkpatch --delta calls it.\n"
    "\n"
    "Exit status: 0 done, 1 a file problem, 2 wrong usage.\n"};

// Gives a Windows path ending in a backslash, so that a file name can be appended directly. A
// relative or empty argument is joined to the current directory and resolved by FullWinPath; one
// that starts with a slash is mapped by HostToWin. An empty mapping comes back empty, for main to
// check.
std::string WinDir(const char* host) {
    std::string path = host;
    if (path.empty() || path[0] != '/') {
        char cwd[4096] = {};
        GetCurrentDirectoryA(sizeof cwd, cwd);
        return velt::FullWinPath(std::string(cwd) + "\\" + path) + "\\";
    }
    std::string win = velt::HostToWin(path);
    if (!win.empty() && win.back() != '\\') win += '\\';
    return win;
}

bool IsPlainFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Folds case by the Windows-1252 rules, so accented letters match too. The result serves as a
// comparison key; messages and paths keep the spelling of the entry.
std::string Upper(std::string text) {
    for (char& c : text) c = velt::Cp1252Upper(c);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    if (velt::AnswerToolOptions(argc, argv, kTool, status)) return status;
    if (argc != 3) return velt::UsageError(kTool, "needs OLD_DIR and STAGE_DIR");
    const std::string oldDir = WinDir(argv[1]);
    const std::string stageDir = WinDir(argv[2]);
    const std::string instructions = stageDir + kInstructionFile;
    // Under two characters means that the mapping gave nothing: WinDir then returns an empty
    // string or a lone backslash.
    if (oldDir.size() < 2 || stageDir.size() < 2 || !IsPlainFile(instructions)) {
        std::fprintf(stderr, "veltdelta: %s holds no %s\n", argv[2], kInstructionFile);
        return 1;
    }
    std::set<std::string> seen;
    std::vector<DeltaEntry> deltas;
    for (int n = 1; n <= kMostFileEntries; ++n) {
        char value[260] = {};
        const std::string key = "File" + std::to_string(n);
        GetPrivateProfileStringA("Files", key.c_str(), "", value, sizeof value, instructions.c_str());
        std::string source, destination;
        // The first empty value ends the list: with File1 and File3 but no File2, File3 is not
        // read.
        if (!*value) break;
        // A source listed twice must be handled once. On a second pass newFile could already be
        // the patch, and the signature and the next patch would describe that instead of the real
        // file.
        if (!SplitFileEntry(value, source, destination) || !seen.insert(Upper(source)).second) continue;
        const std::string newFile = stageDir + source;
        const std::string oldFile = oldDir + source;
        if (!IsPlainFile(newFile) || !IsPlainFile(oldFile)) {
            std::printf("%s: whole\n", source.c_str());
            continue;
        }
        DeltaEntry entry{source, {}, {}};
        const std::string patchFile = newFile + ".~DL";
        // Both signatures are taken before the move below, while newFile still holds the full new
        // version; entry.result must describe that and not the patch.
        if (!FileSignature(oldFile, entry.base) || !FileSignature(newFile, entry.result) ||
            !CreatePatchFileA(oldFile.c_str(), newFile.c_str(), patchFile.c_str(), 0, nullptr)) {
            std::fprintf(stderr, "veltdelta: no patch for %s (error %lu)\n", source.c_str(),
                         static_cast<unsigned long>(GetLastError()));
            // Comes after the message because this call can change the last error. A leftover
            // patch file would otherwise stay among the archive's contents.
            DeleteFileA(patchFile.c_str());
            return 1;
        }
        const std::int64_t patchSize = LocalFileSize(patchFile), fileSize = LocalFileSize(newFile);
        // Equal size is no gain: for a file of 5000 bytes, a patch of 5000 is dropped and one of
        // 4999 is kept.
        if (patchSize >= fileSize) {
            DeleteFileA(patchFile.c_str());
            std::printf("%s: whole (a patch would be %lld bytes)\n", source.c_str(), static_cast<long long>(patchSize));
            continue;
        }
        if (!MoveFileExA(patchFile.c_str(), newFile.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            std::fprintf(stderr, "veltdelta: cannot replace %s\n", source.c_str());
            return 1;
        }
        std::printf("%s: patch of %lld bytes for %lld\n", source.c_str(), static_cast<long long>(patchSize),
                    static_cast<long long>(fileSize));
        deltas.push_back(entry);
    }
    // Numbered by position in the list, not by the File number: if File1 and File4 got patches,
    // they become Delta1 and Delta2.
    for (std::size_t i = 0; i < deltas.size(); ++i) {
        const std::string key = "Delta" + std::to_string(i + 1);
        if (!WritePrivateProfileStringA(kDeltaSection, key.c_str(), FormatDeltaEntry(deltas[i]).c_str(),
                                        instructions.c_str())) {
            std::fprintf(stderr, "veltdelta: cannot write %s\n", instructions.c_str());
            return 1;
        }
    }
    return 0;
}
