// The update engine against real FTP servers, with a view that records what
// the page and the frame would show, and real patch archives made by mkpatch.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs/message_box.h"
#include "tests/update/session_fixture.h"
#include "update/download_view.h"
#include "update/update_engine.h"

namespace velt::test {

class RecordingView : public CVELTDownloadView {
public:
    void SetStatusLine(const std::string& text) override;
    void DeleteAllRows() override { rows.clear(); }
    void AddRow(const std::string& title, const std::string& status) override;
    void SetRowStatus(int row, const std::string& status) override;
    void RepaintList() override {}
    void ShowProgressBar(bool show) override { progressVisible = show; }
    void SetProgressPosition(int position) override { positions.push_back(position); }
    void PlayAnimation() override { animationPlaying = true; }
    void StopAnimation(bool) override { animationPlaying = false; }
    void SetStartButtonText(const std::string& caption) override { startText = caption; }
    void EnableStartButton(bool enable) override { startEnabled = enable; }
    void ShowStartButton(bool show) override { startVisible = show; }
    void EnableFrameButton(int id, bool enable) override { frameEnabled[id] = enable; }
    void SetFrameButtonText(int id, const std::string& caption) override { frameText[id] = caption; }
    void EnsureBanner() override { ++bannerRequests; }
    int ShowDetails(const std::string& textPath) override;
    void SetBusyCursor(bool busy) override { this->busy = busy; }
    void Pump() override;
    void PostPaint() override {}
    void Repaint() override {}
    bool ProgressDue() override { return true; }
    HWND Window() const override { return nullptr; }
    void SetSelfUpdated() override { selfUpdated = true; }

    // Rows as "TITLE|STATUS".
    std::vector<std::string> rows;
    // Every status a row had, in order: "0 Prüfung läuft".
    std::vector<std::string> rowHistory;
    std::vector<std::string> statusLines;
    std::vector<int> positions;
    bool progressVisible = false;
    bool animationPlaying = false;
    std::string startText = "&Starten";
    bool startEnabled = true;
    bool startVisible = true;
    std::map<int, bool> frameEnabled;
    std::map<int, std::string> frameText;
    int bannerRequests = 0;
    bool busy = false;
    bool selfUpdated = false;

    // Details dialog: its answers in turn (1 "&Fortfahren", 2 "&Abbrechen"),
    // and the texts it was shown.
    std::vector<int> detailsAnswers;
    std::vector<std::string> detailsTexts;
    // Runs at every pump (a click during the run).
    std::function<void()> onPump;
};

class EngineTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A product directory C:\GAMES\<dirName>\ with its KESTRO.INF, added to
    // the product list.
    void AddProduct(const std::string& title, const std::string& dirName, const std::string& patchVersion,
                    bool selected = true);
    // A patch archive on the server at private/update/<folder>/<name>: it
    // installs <payloadName> with the payload into the product directory
    // and records newVersion. Returns its bytes.
    std::string PutArchive(const std::string& folder, const std::string& name, const std::string& payloadName,
                           const std::string& payload, const std::string& newVersion);
    // An archive on the server made by mkpatch from these files (name,
    // bytes) and this instruction file, signed with the fixture's key while
    // signArchives_ is set. Returns its bytes.
    std::string PutRawArchive(const std::string& folder, const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& files, const std::string& inf);
    // A new key pair by mkpatch --make-key: the private key file's host
    // path; the public key (the "SigningKey" value) in publicKey.
    std::string MakeKey(const std::string& tag, std::string& publicKey);
    // veltkey sign: the archive's ".SIG" beside it on the server.
    void SignOnServer(const std::string& keyFile, const std::string& folder, const std::string& name,
                      const std::string& signedName = "");
    // Every case starts with a key of its own as "SigningKey"; archives are
    // signed with it unless a case says otherwise.
    std::string signingKeyFile_;
    std::string signingPublicKey_;
    bool signArchives_ = true;
    // Answers for the Yes/No question of the information text, in turn.
    std::vector<int> questionAnswers_;
    std::vector<velt::ui::MessageBoxCall> calls_;

    std::string ProductHost(const std::string& dirName, const std::string& file) const;
    std::string IniValue(const std::string& dirName, const char* key) const;
    // The rows' last status words.
    std::vector<std::string> RowWords() const;

    RecordingView view_;
    std::unique_ptr<CVELTUpdateEngine> engine_;
};

}  // namespace velt::test
