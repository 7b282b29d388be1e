/*
 * Runs a product search from a wizard page and shows its outcome. StartSearch switches on
 * searching_: when clear it runs SearchProducts, when set it only resets the page, and both ways
 * end in the same outcome code. SearchProducts feeds ScanProductParent with the names from
 * ReadKestroDirs, then walks the registry; the readers append to ProductList() and ShowFound
 * paints each new record. The outcome depends on ProductList().ProductsFound, not on a return
 * value.
 */
#include "products/product_search_dlg.h"

#include <cstdio>

#include "common/diagnostic_log.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"
#include "platform/resource/cursor.h"
#include "platform/dialogs/message_box.h"
#include "platform/resource/string_resource.h"
#include "platform/user/win_app.h"
#include "products/product_list.h"
#include "products/product_readers.h"
#include "resources/resource.h"

namespace {

// PreTranslateMessage counts both ends in, so moves, button messages and wheel turns reach the
// tool tip.
constexpr UINT kMouseFirst = WM_MOUSEMOVE;
constexpr UINT kMouseLast = 0x020E;  // WM_MOUSEHWHEEL

constexpr const char* kStartCaption = "&Starten";
constexpr const char* kStopCaption = "&Anhalten";
constexpr const char* kPressStartText = "Drücken Sie die Start-Schaltfläche, um die Suche nach Produkten zu beginnen.";
constexpr const char* kSearchingText =
    "Bitte warten Sie, während Ihr System nach installierten Komponenten durchsucht wird.";
constexpr const char* kDoneFoundText =
    "Die Suche ist abgeschlossen.\nKlicken Sie auf Weiter, um mit der Aktualisierung fortzufahren";
constexpr const char* kDoneNoneText =
    "Es konnten keine gültigen Produkte gefunden werden.\nPrüfen Sie bitte, ob Ihre Produkte installiert wurden.";
constexpr const char* kLastFoundPrefix = "Zuletzt gefundenes Produkt: ";
constexpr const char* kKeyFailedText = "Schlüsselerstellung gescheitert!";

// Upper limit, 1 MiB, for the buffers ReadKestroDirs tries when it looks for the uncut list.
constexpr DWORD kKestroDirsMaxBuffer = 1u << 20;

// A key list (names ended by zeros, the list by a second zero) as names.
std::vector<std::string> SplitList(const char* list, DWORD length) {
    // Takes "A", zero, "BC", zero with length 5: the first name moves p to 2, the second to 5,
    // which is the end. An empty list gives no names.
    std::vector<std::string> names;
    const char* p = list;
    const char* end = list + length;
    while (p < end && *p) {
        std::string name(p);
        p += name.size() + 1;
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> ReadKeyList(DWORD size, bool& mayBeCut) {
    std::vector<char> buffer(size, 0);
    // A null key name asks for the names of the section's keys, not for a value.
    DWORD n = GetPrivateProfileStringA("KestroDirs", nullptr, "", buffer.data(), size, "KESTRO.INI");
    if (n > size) n = size;
    // A list that does not fit is cut at size - 2 bytes; a list that just
    // fits has that length too.
    mayBeCut = size >= 2 && n == size - 2;
    return SplitList(buffer.data(), n);
}

// Caption for the message box; the fixed name serves when there is no application object or it has
// no name.
const char* AppName() {
    CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? app->m_pszAppName : "VELTPat";
}

}  // namespace

// The names come from the first read alone. The larger reads only check whether its last name is
// whole; they never add names.
std::vector<std::string> ReadKestroDirs(DWORD bufferSize) {
    bool mayBeCut = false;
    std::vector<std::string> names = ReadKeyList(bufferSize, mayBeCut);
    // The empty test also protects the index below: size() - 1 would wrap around for an empty
    // list.
    if (!mayBeCut || names.empty()) return names;
    // The last name may be the front part of a longer one: it would name some
    // other directory. Keep it only when the whole list says it is complete.
    std::vector<std::string> whole;
    // From 2600 bytes this tries 5200, 10400 and so on up to 665600; the next doubling, 1331200,
    // is over the limit. If no size fits, mayBeCut stays true and the last name is dropped.
    for (DWORD size = bufferSize * 2; size <= kKestroDirsMaxBuffer; size *= 2) {
        whole = ReadKeyList(size, mayBeCut);
        if (!mayBeCut) break;
    }
    size_t last = names.size() - 1;
    // A cut "C:\Spi" differs from "C:\Spiele" at the same index and is dropped; an equal name was
    // complete and stays.
    if (mayBeCut || last >= whole.size() || whole[last] != names[last]) {
        LogPrintf("KESTRO.INI: directory list cut at %s\n", names[last].c_str());
        names.pop_back();
    }
    return names;
}

BEGIN_MESSAGE_MAP(CVELTProductSearchDlg, CSubDlgDialog)
    ON_BN_CLICKED(IDC_SEARCH_START, &CVELTProductSearchDlg::OnStartClicked)
END_MESSAGE_MAP()

CVELTProductSearchDlg::CVELTProductSearchDlg(CWnd* parent) : CSubDlgDialog(IDD, parent) {}

CVELTProductSearchDlg::~CVELTProductSearchDlg() = default;

void CVELTProductSearchDlg::DoDataExchange(CDataExchange* dx) {
    CSubDlgDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SEARCH_INFO, info_);
    DDX_Control(dx, IDC_FOUND_COUNT, count_);
    DDX_Control(dx, IDC_LAST_FOUND, lastFound_);
    DDX_Control(dx, IDC_SEARCH_START, start_);
    DDX_Control(dx, IDC_SEARCH_ANIMATION, animation_);
}

BOOL CVELTProductSearchDlg::OnInitDialog() {
    // The base call must come first: it runs the data exchange that attaches the control members
    // used below.
    CSubDlgDialog::OnInitDialog();
    // A tool tip that cannot be created is no error: the page works without it, and
    // PreTranslateMessage tests its handle.
    if (toolTip_.Create(this)) {
        toolTip_.Activate(TRUE);
        std::string tip;
        LoadStringResource(IDS_START_TIP, tip);
        toolTip_.AddTool(&start_, tip.c_str());
    }
    info_.SetWindowText(kPressStartText);
    SetTabEnds(&animation_, &start_);
    return TRUE;
}

BOOL CVELTProductSearchDlg::PreTranslateMessage(MSG* msg) {
    if (msg && msg->message >= kMouseFirst && msg->message <= kMouseLast && toolTip_.GetSafeHwnd())
        toolTip_.RelayEvent(msg);
    return CSubDlgDialog::PreTranslateMessage(msg);
}

void CVELTProductSearchDlg::EnableFrameButton(int id, bool enable) {
    // The page's parent is the wizard frame, which owns the buttons. Without a parent or such a
    // button the call does nothing.
    CWnd* frame = GetParent();
    if (CWnd* button = frame ? frame->GetDlgItem(id) : nullptr) button->EnableWindow(enable);
}

void CVELTProductSearchDlg::FocusFrameButton(int id) {
    CWnd* frame = GetParent();
    if (CWnd* button = frame ? frame->GetDlgItem(id) : nullptr) button->SetFocus();
}

void CVELTProductSearchDlg::StopAnimation() {
    animation_.Stop();
    animation_.Close();
    animation_.ShowWindow(SW_HIDE);
}

// Both branches run on into the outcome code. After a reset it shows the result of earlier
// searches, and posts the Next command again if products were found.
void CVELTProductSearchDlg::StartSearch() {
    if (searching_) {
        // A search has run (or is marked running): reset the page, search
        // nothing.
        start_.SetWindowText(kStartCaption);
        EnableFrameButton(IDC_NEXT, true);
        EnableFrameButton(IDC_BACK, true);
        StopAnimation();
        searching_ = false;
    } else {
        start_.SetWindowText(kStopCaption);
        // Painted at once, because SearchProducts keeps this thread busy until it returns.
        SetStatusText(info_, kSearchingText);
        // Both buttons stay off until the outcome code: Back is enabled again in either case, Next
        // only when products were found.
        EnableFrameButton(IDC_NEXT, false);
        EnableFrameButton(IDC_BACK, false);
        animation_.ShowWindow(SW_SHOW);
        animation_.Open(IDR_SEARCH_CLIP);
        // From the first frame to the last, repeated until StopAnimation.
        animation_.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1));
        // Set before the search, so that a call arriving during it takes the reset branch instead
        // of starting a second search.
        searching_ = true;
        SearchProducts();
        StopAnimation();
        // From now on the page can only be returned to, not searched by hand.
        start_.ShowWindow(SW_HIDE);
    }

    if (ProductList().ProductsFound) {
        info_.SetWindowText(kDoneFoundText);
        // Enabled before the focus is moved, since a disabled window cannot take the focus.
        EnableFrameButton(IDC_NEXT, true);
        EnableFrameButton(IDC_BACK, true);
        FocusFrameButton(IDC_NEXT);
        // As if the user pressed "&Weiter >". Without a main window (the
        // page inside a frame of its own) the frame around the page moves on.
        CWnd* target = AfxGetMainWnd();
        if (!target) target = GetParent();
        // Posted, not sent: the page change is handled only after this method has returned.
        if (target) target->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_NEXT, BN_CLICKED), 0);
    } else {
        info_.SetWindowText(kDoneNoneText);
        EnableFrameButton(IDC_NEXT, false);
        EnableFrameButton(IDC_BACK, true);
        FocusFrameButton(IDCANCEL);
    }
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void CVELTProductSearchDlg::SearchProducts() {
    SetCursor(LoadCursorA(nullptr, IDC_APPSTARTING));

    for (const std::string& directory : ReadKestroDirs()) {
        LogPrintf("Looking in %s\n", directory.c_str());
        ScanProductParent(directory);
    }

    HKEY setup = nullptr;
    DWORD disposition = 0;
    // A writable array, because the class parameter is not a pointer to const.
    char noClass[] = "";
    // Opens the key or creates it. A key just created has no subkeys, so the disposition test
    // below skips the enumeration.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSetupKeyPath, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &setup, &disposition) != ERROR_SUCCESS) {
        // Only the registry half is lost here; records from the directories stay in the list and
        // StartSearch still shows them.
        CWnd* main = AfxGetMainWnd();
        MessageBoxA(main ? main->GetSafeHwnd() : nullptr, kKeyFailedText, AppName(), MB_OK);
        return;
    }
    DWORD subkeys = 0;
    if (disposition == REG_OPENED_EXISTING_KEY &&
        RegQueryInfoKeyA(setup, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) == ERROR_SUCCESS &&
        subkeys != 0) {
        // A name that does not fit the buffer ends the enumeration there.
        for (DWORD index = 0;; ++index) {
            char name[kSubkeyNameBuffer] = {};
            // In and out parameter: the call overwrites it with the name's length, so it is set
            // anew each round. The 60 bytes hold names of up to 59 characters.
            DWORD length = kSubkeyNameBuffer;
            if (RegEnumKeyExA(setup, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            LogPrintf("Registry search: %s\n", name);
            AddProductFromRegistrySearch(setup, name);
        }
    }
    RegCloseKey(setup);
}

void CVELTProductSearchDlg::ScanProductParent(const std::string& directory) {
    // "C:\Spiele" becomes "C:\Spiele\*.*", which matches names without a dot too. A directory that
    // is missing or unreadable is passed over silently.
    WIN32_FIND_DATAA entry{};
    HANDLE find = FindFirstFileA((directory + "\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    // The continue below still evaluates the loop condition, so a skipped entry leads on to the
    // next one.
    do {
        // Exactly the directory attribute: a read-only, hidden, system or
        // archived directory is not probed.
        if (entry.dwFileAttributes != FILE_ATTRIBUTE_DIRECTORY) continue;
        LogPrintf("Subdirectory %s\n", entry.cFileName);
        // The final backslash matters: the reader takes everything up to the last one as the
        // product's directory.
        std::string product = directory + "\\" + entry.cFileName + "\\";
        AddProductFromInfFilesSearch(product + "KESTRO.INF", product + "LANGUAGE.INF");
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

bool CVELTProductSearchDlg::AddProductFromInfFilesSearch(const std::string& kestroInf,
                                                         const std::string& languageInf) {
    if (!AddProductFromInfFiles(kestroInf, languageInf, kTitleDefaultSearch)) return false;
    // The reader has just appended its record, so the last index is valid and is the new product.
    ShowFound(ProductList().GetAt(ProductList().GetCount() - 1).Title);
    return true;
}

bool CVELTProductSearchDlg::AddProductFromRegistrySearch(HKEY setupKey, const std::string& subkeyName) {
    if (!AddProductFromRegistry(setupKey, subkeyName)) return false;
    // The title is the key's "Full Name"; when that value is missing, only the prefix appears on
    // the page.
    ShowFound(ProductList().GetAt(ProductList().GetCount() - 1).Title);
    return true;
}

// Call it after the record is in the list, so that the count includes it.
void CVELTProductSearchDlg::ShowFound(const std::string& title) {
    SetStatusText(lastFound_, kLastFoundPrefix + title);
    // The text takes 32 characters, a count at most 10 digits and the end one zero: 43 of 64
    // bytes.
    char count[64];
    std::snprintf(count, sizeof count, "Anzahl der gefundenen Produkte: %i", ProductList().GetCount());
    SetStatusText(count_, count);
    // So that the user can follow the search.
    Sleep(kFoundPause);
}

void CVELTProductSearchDlg::SetStatusText(CWnd& control, const std::string& text) {
    control.SetWindowText(text.c_str());
    // UpdateWindow paints without waiting for the message loop. A hidden control still gets its
    // text.
    if (control.IsWindowVisible()) control.UpdateWindow();
}
