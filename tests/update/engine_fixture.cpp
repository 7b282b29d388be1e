/*
 * Gives update engine cases a scripted user interface and a throwaway world to run in. SetUp
 * installs a message box responder, a fresh signing key and an engine bound to the recording view;
 * a case then adds products and archives before driving the engine. What the engine shows lands in
 * the view's vectors, while its questions take answers from queues filled beforehand. Products
 * live under the emulated C: drive and archives under the server root, so the helpers translate
 * between Windows and host paths.
 */
#include "tests/update/engine_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/core/paths.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/dialogs/message_box.h"
#include "products/product_list.h"
#include "tests/support/temp_root.h"

namespace velt::test {

namespace fs = std::filesystem;

void RecordingView::SetStatusLine(const std::string& text) { statusLines.push_back(text); }

void RecordingView::AddRow(const std::string& title, const std::string& status) {
    rows.push_back(title + "|" + status);
}

// The history takes every call, even one whose row number is out of range, while the row itself
// changes only if it exists. Only the part after the first '|' is replaced: "Alpha|old" with
// status "new" becomes "Alpha|new".
void RecordingView::SetRowStatus(int row, const std::string& status) {
    rowHistory.push_back(std::to_string(row) + " " + status);
    if (row >= 0 && row < static_cast<int>(rows.size())) rows[row] = rows[row].substr(0, rows[row].find('|') + 1) + status;
}

int RecordingView::ShowDetails(const std::string& textPath) {
    // As the dialog does: the text is read and its file deleted.
    std::string host;
    std::string text;
    // A path that doesn't map to the host, or a file that is missing, leaves the text empty. It is
    // still recorded below, so the number of texts equals the number of dialogs shown.
    if (velt::WinToHost(textPath, host) && fs::exists(host)) text = ReadHostFile(host);
    detailsTexts.push_back(text);
    DeleteFileA(textPath.c_str());
    // With no answer queued the dialog counts as confirmed, so only cases that cancel or check the
    // order need to fill the queue.
    if (detailsAnswers.empty()) return IDOK;
    const int answer = detailsAnswers.front();
    detailsAnswers.erase(detailsAnswers.begin());
    return answer;
}

void RecordingView::Pump() {
    // Calling an empty std::function throws, and cases that don't simulate a click leave this one
    // unset.
    if (onPump) onPump();
}

void EngineTest::SetUp() {
    SessionTest::SetUp();
    velt::ui::SetMessageBoxResponder([this](const velt::ui::MessageBoxCall& call) {
        calls_.push_back(call);
        boxes_.push_back(call.caption + "|" + call.text);
        // The mask drops icon and default-button flags, so MB_YESNO combined with MB_ICONQUESTION
        // still counts as a question. Other kinds of box get IDOK and use up no queued answer.
        if ((call.type & MB_TYPEMASK) != MB_YESNO) return IDOK;
        // An unexpected question is declined; a case that needs consent must queue IDYES first.
        if (questionAnswers_.empty()) return IDNO;
        const int answer = questionAnswers_.front();
        questionAnswers_.erase(questionAnswers_.begin());
        return answer;
    });
    // The module search finds the utility's own version block in the
    // Windows directory: our own level is 4000.
    fs::copy_file(BinDir() + "/VELTPat.exe", HostC("WINDOWS/VELTPat.exe"), fs::copy_options::overwrite_existing);
    signingKeyFile_ = MakeKey("fixture", signingPublicKey_);
    SetSetting("SigningKey", signingPublicKey_);
    engine_ = std::make_unique<CVELTUpdateEngine>(view_);
}

void EngineTest::TearDown() {
    if (HasFailure()) {
        for (auto& line : LogLines()) std::printf("log: %s\n", line.c_str());
    }
    // The engine goes first, while the base fixture's environment is still in place.
    engine_.reset();
    SessionTest::TearDown();
}

void EngineTest::AddProduct(const std::string& title, const std::string& dirName, const std::string& patchVersion,
                            bool selected) {
    const std::string dir = "C:\\GAMES\\" + dirName + "\\";
    WriteHostFile(HostC("GAMES/" + dirName + "/KESTRO.INF"),
                  "[Ident]\r\nTitle=" + title + "\r\nPatchVersion=" + patchVersion + "\r\nVersion=1.0.0.0\r\n");
    ProductList().AddProduct(title, dirName, dir, "Unbekannt", patchVersion, "1.0.0.0");
    // Selects the entry just added, which relies on the list appending new products at its end.
    ProductList().GetAt(ProductList().GetCount() - 1).Selected = selected;
}

std::string EngineTest::PutArchive(const std::string& folder, const std::string& name, const std::string& payloadName,
                                   const std::string& payload, const std::string& newVersion) {
    return PutRawArchive(folder, name, {{payloadName, payload}},
                         "[Files]\r\nFile1=" + payloadName + " *DESTDIR\r\n[Info]\r\nPatchVersion=" + newVersion +
                             "\r\n");
}

std::string EngineTest::PutRawArchive(const std::string& folder, const std::string& name,
                                      const std::vector<std::pair<std::string, std::string>>& files,
                                      const std::string& inf) {
    // Folder and archive name both go into the directory name, so archives of the same name for
    // two products don't mix their sources.
    const std::string source = dir_ + "/src-" + folder + "-" + name;
    fs::create_directories(source);
    for (auto& [file, bytes] : files) WriteHostFile(source + "/" + file, bytes);
    WriteHostFile(source + "/VELTPat.inf", inf);
    const std::string archive = root_ + "/private/update/" + folder + "/" + name;
    fs::create_directories(fs::path(archive).parent_path());
    std::string command = "'" + BinDir() + "/mkpatch' ";
    if (signArchives_) command += "--sign '" + signingKeyFile_ + "' ";
    command += "'" + source + "' '" + archive + "'";
    // EXPECT rather than ASSERT, because ASSERT's bare return doesn't compile in a function that
    // returns a value.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadHostFile(archive);
}

std::string EngineTest::MakeKey(const std::string& tag, std::string& publicKey) {
    const std::string privateFile = dir_ + "/" + tag + ".key";
    const std::string publicFile = dir_ + "/" + tag + ".pub";
    const std::string command =
        "'" + BinDir() + "/mkpatch' --make-key '" + privateFile + "' '" + publicFile + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    publicKey = ReadHostFile(publicFile);
    while (!publicKey.empty() && publicKey.back() == '\n') publicKey.pop_back();
    return privateFile;
}

void EngineTest::SignOnServer(const std::string& keyFile, const std::string& folder, const std::string& name,
                              const std::string& signedName) {
    const std::string archive = root_ + "/private/update/" + folder + "/" + name;
    std::string command = "'" + BinDir() + "/veltkey' sign '" + keyFile + "' '" + archive + "'";
    // Without a signed name the argument is left out altogether, not passed as an empty string.
    if (!signedName.empty()) command += " '" + signedName + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

std::string EngineTest::ProductHost(const std::string& dirName, const std::string& file) const {
    return HostC("GAMES/" + dirName + "/" + file);
}

std::string EngineTest::IniValue(const std::string& dirName, const char* key) const {
    char value[260] = {};
    const std::string inf = "C:\\GAMES\\" + dirName + "\\KESTRO.INF";
    // A missing key or file yields an empty string, and a value longer than 259 characters is cut
    // to fit the buffer.
    GetPrivateProfileStringA("Ident", key, "", value, sizeof value, inf.c_str());
    return value;
}

std::vector<std::string> EngineTest::RowWords() const {
    std::vector<std::string> words;
    for (auto& row : view_.rows) words.push_back(row.substr(row.find('|') + 1));
    return words;
}

}  // namespace velt::test
