// The real wizard frame off screen as the main window, with the helpers that
// the tests of its product pages share: product files on drive C:, Setup
// subkeys, clicks, and waiting for the search to end.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <string>

#include "app/automated_update.h"
#include "common/diagnostic_log.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/user/application.h"
#include "platform/user/message_pump.h"
#include "platform/user/win_app.h"
#include "products/found_products_dlg.h"
#include "products/product_list.h"
#include "products/product_search_dlg.h"
#include "tests/app/wizard_frame_fixture.h"
#include "tests/support/temp_root.h"

namespace velt::test {

class WizardPagesTest : public WizardFrameFixture {
public:
    void SetUp() override {
        WizardFrameFixture::SetUp();
        // The diagnostic log is written when "\VELTPatch.log" exists at start.
        ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
        WriteHostFile(HostC("VELTPatch.log"), "");
        LogStartup();
    }
    void TearDown() override {
        app_.m_pMainWnd = nullptr;
        LogShutdown();
        WizardFrameFixture::TearDown();
    }

    // As the application runs it: the frame is the main window.
    void Open(CVELTAutomatedUpdate& frame) { WizardFrameFixture::Open(frame, &app_); }
    // Until the page's outcome text shows and the messages it posted are
    // handled.
    static void WaitForOutcome(CVELTAutomatedUpdate& frame) {
        CWnd* search = frame.GetPage(1);
        auto done = [&] {
            std::string text;
            search->GetDlgItemText(IDC_SEARCH_INFO, text);
            return text.rfind("Die Suche ist abgeschlossen.", 0) == 0 ||
                   text.rfind("Es konnten keine", 0) == 0;
        };
        ASSERT_TRUE(QTest::qWaitFor(done, 20000));
        QTest::qWait(20);
        velt::ui::ProcessPendingEvents();
    }
    static CVELTProductSearchDlg& SearchPage(CVELTAutomatedUpdate& frame) {
        return *static_cast<CVELTProductSearchDlg*>(frame.GetPage(1));
    }
    static CVELTFoundProductsDlg& FoundPage(CVELTAutomatedUpdate& frame) {
        return *static_cast<CVELTFoundProductsDlg*>(frame.GetPage(2));
    }
    static std::string Text(CWnd& dlg, int id) {
        std::string text;
        dlg.GetDlgItemText(id, text);
        return text;
    }

    // "KESTRO.INI" in the Windows directory.
    static void WriteKestroIni(const std::string& content) { WriteHostFile(HostC("WINDOWS/KESTRO.INI"), content); }
    // A product directory under C: ("KESTRO/GAME1") with its files; a null
    // text leaves that file out.
    static void WriteProduct(const std::string& relative, const char* kestroInf, const char* languageInf) {
        std::filesystem::create_directories(HostC(relative));
        if (kestroInf) WriteHostFile(HostC(relative + "/KESTRO.INF"), std::string("[Ident]\r\n") + kestroInf);
        if (languageInf) WriteHostFile(HostC(relative + "/LANGUAGE.INF"), std::string("[Ident]\r\n") + languageInf);
    }
    static void WriteSetupKey(const std::string& name, const std::string& fullName, const std::string& directory) {
        HKEY key = nullptr;
        std::string path = std::string(kSetupKeyPathForTests) + "\\" + name;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Full Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(fullName.c_str()),
                       static_cast<DWORD>(fullName.size() + 1));
        RegSetValueExA(key, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                       static_cast<DWORD>(directory.size() + 1));
        RegCloseKey(key);
    }
    static std::string Log() { return ReadHostFile(HostC("VELTPatch.log")); }

    static constexpr const char* kSetupKeyPathForTests = "SOFTWARE\\KestroWorks\\Setup";

private:
    CWinApp app_;
};

}  // namespace velt::test
