// The dialog templates of the program, by resource id.
#include <vector>

#include "platform/dialogs/dialog_template.h"
#include "platform/dialogs/message_box.h"  // IDOK, IDCANCEL
#include "platform/user/win_user.h"
#include "resources/frame_layout.h"
#include "resources/resource.h"
#include "resources/resources.h"

namespace velt::res {

namespace {

using velt::ui::ControlKind;
using velt::ui::DialogTemplate;

// DS_CENTER places the dialog, so the templates that use this style give 0, 0 as their position.
constexpr DWORD kPopupDialog = DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// The wizard's pages: child dialogs without a caption, shown by the frame.
constexpr DWORD kPage = DS_CONTROL | DS_SETFONT | DS_3DLOOK | WS_CHILD;
// Templates list their controls in tab order, so moving a WS_TABSTOP entry changes how the
// keyboard walks the dialog.
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The button that Enter presses while no other push button has the focus; each template here has
// at most one.
constexpr DWORD kDefButton = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
// "&" marks a shortcut letter in these texts. Controls that show run-time text, such as product
// titles, add SS_NOPREFIX so that an "&" in it is drawn as it is.
constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kPicture = WS_VISIBLE | SS_BITMAP;
// LVS_SHOWSELALWAYS keeps the selected row marked when the focus is elsewhere; LVS_NOSORTHEADER
// makes the column headings unclickable, so a click there cannot ask for another row order.
constexpr DWORD kReportList =
    WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
// No autoplay style: a clip runs only when the page's code plays it. ACS_CENTER centres it in the
// control's rectangle.
constexpr DWORD kAnimation = WS_VISIBLE | ACS_CENTER | ACS_TRANSPARENT;


// 102: the wait dialog of a game-started run.
DialogTemplate WaitDialog() {
    // The button is centred: (196 - 50) / 2 = 73. Its id is IDCANCEL, so Esc has the same effect
    // as a click on it.
    return DialogTemplate{
        IDD_WAIT,
        "Internet-Patch-Dienstprogramm",
        0, 0, 196, 64,
        kPopupDialog,
        "MS Sans Serif",
        8,
        {
            {IDC_STATIC, ControlKind::StaticIcon, "", 10, 10, 21, 20, WS_VISIBLE, IDI_WAIT},
            {IDC_WAIT_STATUS, ControlKind::StaticText, "Bitte warten Sie, bis Ihrem System aktualisiert ist...", 40, 12,
             146, 24, WS_VISIBLE | SS_LEFT},
            {IDCANCEL, ControlKind::PushButton, "Abbrechen", 73, 42, 50, 14, kButton},
        }};
}

// 133: the wizard frame. The header picture 1030 (bitmap 145, drawn at the
// control's size) spans the top at the frame's width; picture 1004 (bitmap
// 134) stands on the left side beside the pages, which go where the hidden
// placeholder 1008 is; the buttons run along the bottom.
DialogTemplate WizardFrame() {
    // Back and Next touch: Back starts at kSideW + 159 and is 50 wide, Next starts at kSideW +
    // 209. Cancel follows after a gap of 7 units. The placeholder has no WS_VISIBLE, and its size,
    // kPageW by kPageH, is also that of the page templates, so a page fills it exactly; change the
    // constants, not one of the uses.
    return DialogTemplate{
        IDD_WIZARD,
        "Tolvane Software - Automatisches Produkt-Upgrade",
        0, 0, kFrameW, 222,
        DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        "MS Sans Serif",
        8,
        {
            {IDC_STATIC, ControlKind::EtchedLine, "", 7, 196, kFrameW - 14, 1, WS_VISIBLE | SS_ETCHEDHORZ},
            {IDC_HELP_BUTTON, ControlKind::PushButton, "&Hilfe", 7, 202, 50, 14, kButton},
            {IDC_BACK, ControlKind::PushButton, "< &Zurück", kSideW + 159, 202, 50, 14, kButton},
            {IDC_NEXT, ControlKind::PushButton, "&Weiter >", kSideW + 209, 202, 50, 14, kDefButton},
            {IDCANCEL, ControlKind::PushButton, "Abbrechen", kSideW + 266, 202, 50, 14, kButton},
            {IDC_HEADER, ControlKind::StaticImage, "", 0, 0, kFrameW, kHeaderH, kPicture | SS_REALSIZECONTROL, IDB_HEADER},
            {IDC_SIDE_PICTURE, ControlKind::StaticImage, "", 0, kPageY, kSideW, kPageH, kPicture, IDB_SIDE_PICTURE},
            {IDC_LOCATOR, ControlKind::PushButton, "LOCATOR", kPageX, kPageY, kPageW, kPageH, BS_PUSHBUTTON},
        }};
}

// 500: the introduction page.
DialogTemplate IntroPage() {
    // Both texts share IDC_STATIC, so neither can be looked up by id; a text that code has to
    // change needs an id of its own. The first ends at 12 + 64 = 76, the second starts at 92.
    return DialogTemplate{
        IDD_INTRO, "", 0, 0, kPageW, kPageH, kPage, "MS Sans Serif", 8,
        {
            {IDC_STATIC, ControlKind::StaticText,
             "Dieses Tool überprüft Ihr System zuerst auf installierte Produkte. \n\nSobald alle Produkte gefunden "
             "wurden, meldet es sich im Internet an, lädt die neueste Version herunter und aktualisiert alle "
             "betroffenen Komponenten.",
             14, 12, 295, 64, kText},
            {IDC_STATIC, ControlKind::StaticText,
             "Vergewissern Sie sich, daß alle Tolvane Software-Produkte geschlossen sind, bevor Sie mit der "
             "Aktualisierung beginnen, da der Vorgang ansonsten nicht komplett ausgeführt werden kann.",
             14, 92, 295, 40, kText},
        }};
}

// 501: the product search page.
DialogTemplate SearchPage() {
    // The info text here is replaced when the page is initialised. The button is centred under the
    // 295 unit wide animation: 14 + (295 - 55) / 2 = 134. The group box spans 100 to 144 and must
    // enclose both status lines, of which the lower ends at 128 + 10 = 138. Those lines are
    // rewritten for each product found, so their wording should match the texts in the search
    // page's code.
    return DialogTemplate{
        IDD_PRODUCT_SEARCH, "", 0, 0, kPageW, kPageH, kPage, "MS Sans Serif", 8,
        {
            {IDC_SEARCH_INFO, ControlKind::StaticText,
             "Bitte warten Sie, während Ihr System nach installierten Komponenten durchsucht wird", 14, 8, 295, 24,
             kText},
            {IDC_SEARCH_ANIMATION, ControlKind::Animation, "", 14, 34, 295, 42, kAnimation},
            {IDC_SEARCH_START, ControlKind::PushButton, "&Starten", 134, 80, 55, 14, kButton},
            {IDC_STATIC, ControlKind::GroupBox, "Suchstatus:", 14, 100, 295, 44, WS_VISIBLE | BS_GROUPBOX},
            {IDC_LAST_FOUND, ControlKind::StaticText, "Zuletzt gefundenes Produkt: ", 22, 114, 280, 10,
             kText | SS_NOPREFIX},
            {IDC_FOUND_COUNT, ControlKind::StaticText, "Anzahl der gefundenen Produkte: 0", 22, 128, 280, 10,
             kText | SS_NOPREFIX},
        }};
}

// 502: the found-products page.
DialogTemplate FoundProductsPage() {
    // The list has no columns here; the page adds them when it is initialised and derives their
    // widths from the list's width, so a new width needs no change there. The single selection has
    // no part in choosing products: the check boxes do that.
    return DialogTemplate{
        IDD_FOUND_PRODUCTS, "", 0, 0, kPageW, kPageH, kPage, "MS Sans Serif", 8,
        {
            {IDC_STATIC, ControlKind::StaticText,
             "In Ihrem System wurden folgende Produkte gefunden. \n\nBitte wählen Sie aus, welche Produkte auf "
             "Updates überprüft werden sollen.",
             14, 8, 295, 32, kText},
            {IDC_PRODUCTS, ControlKind::ListView, "", 14, 44, 295, 100, kReportList},
        }};
}

// 503: the download page.
DialogTemplate DownloadPage() {
    // From top to bottom: list to 70, status text 74 to 106, progress bar 108 to 117, then
    // animation and button side by side. The button's right edge, 254 + 55 = 309, lines up with
    // that of the list, 14 + 295. The status text starts empty.
    return DialogTemplate{
        IDD_DOWNLOAD, "", 0, 0, kPageW, kPageH, kPage, "MS Sans Serif", 8,
        {
            {IDC_PRODUCT_LIST, ControlKind::ListView, "", 14, 8, 295, 62, kReportList},
            {IDC_PROGRESS, ControlKind::ProgressBar, "", 14, 108, 295, 9, WS_VISIBLE | WS_BORDER},
            {IDC_DOWNLOAD_ANIMATION, ControlKind::Animation, "", 14, 120, 200, 26, kAnimation},
            {IDC_DOWNLOAD_START, ControlKind::PushButton, "&Starten", 254, 128, 55, 14, kButton},
            {IDC_DOWNLOAD_STATUS, ControlKind::StaticText, "", 14, 74, 295, 32, kText | SS_NOPREFIX},
        }};
}

// 143: the patch details dialog, sizeable.
DialogTemplate PatchDetailsDialog() {
    // The default button is the cancelling one, so Enter does not continue by accident.
    // ES_WANTRETURN keeps Enter inside the edit control as a new line. The buttons are 57 units
    // apart, 50 wide with a gap of 7, and the last ends at 293, 7 short of the dialog's width.
    // These positions hold for the initial size only, as WS_THICKFRAME lets the user resize the
    // dialog.
    return DialogTemplate{
        IDD_PATCH_DETAILS,
        "Patch-Einzelheiten",
        0, 0, 300, 200,
        DS_SETFONT | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
            WS_MAXIMIZEBOX,
        "MS Sans Serif",
        8,
        {
            {IDC_CANCEL_PATCH, ControlKind::PushButton, "&Abbrechen", 186, 179, 50, 14, kDefButton},
            {IDC_CONTINUE, ControlKind::PushButton, "&Fortfahren", 243, 179, 50, 14, kButton},
            {IDC_PRINT, ControlKind::PushButton, "&Drucken", 129, 179, 50, 14, kButton},
            {IDC_DETAILS_TEXT, ControlKind::Edit, "", 7, 7, 286, 165,
             WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                 ES_AUTOHSCROLL | ES_WANTRETURN},
        }};
}

// 144: the about box.
DialogTemplate AboutBox() {
    // The text control is empty in the template and has its own id, so that code can fill it. The
    // button is centred: (220 - 50) / 2 = 85.
    return DialogTemplate{
        IDD_ABOUTBOX,
        "Info über AutoAktualisierung",
        0, 0, 220, 76,
        kPopupDialog,
        "MS Sans Serif",
        8,
        {
            {IDC_STATIC, ControlKind::StaticIcon, "", 10, 10, 21, 20, WS_VISIBLE | SS_ICON, IDI_VELTPAT},
            {IDC_ABOUT_TEXT, ControlKind::StaticText, "", 40, 10, 170, 40, kText | SS_NOPREFIX},
            {IDOK, ControlKind::PushButton, "OK", 85, 56, 50, 14, kDefButton},
        }};
}

// A template function must be listed here, or FindDialogTemplate does not find its id.
const std::vector<DialogTemplate>& Templates() {
    // Built on the first call and kept unchanged until the process ends, so pointers to its
    // elements stay valid.
    static const std::vector<DialogTemplate> templates = {
        WaitDialog(),        WizardFrame(),  IntroPage(),          SearchPage(),
        FoundProductsPage(), DownloadPage(), PatchDetailsDialog(), AboutBox(),
    };
    return templates;
}

}  // namespace

// Returns a pointer into the shared list, which the caller must not delete, or null for an unknown
// id. If two templates had the same id, the earlier one in the list would be returned.
const velt::ui::DialogTemplate* FindDialogTemplate(int id) {
    for (const auto& t : Templates())
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace velt::res
