// The program's dialog templates and string table: every template builds,
// with each control at its id, of its kind, with its text.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <string>

#include "platform/core/last_error.h"
#include "platform/controls/animation_widget.h"
#include "platform/resource/cursor.h"
#include "platform/dialogs/dialog.h"
#include "platform/resource/string_resource.h"
#include "resources/resources.h"
#include "tests/support/ui_test.h"

namespace {

using velt::ui::ControlKind;

class ResourcesTest : public velt::test::UiTest {};

// The Qt class that stands for a template's control kind.
const char* WidgetClassOf(const velt::ui::ControlTemplate& c) {
    switch (c.kind) {
    case ControlKind::StaticText:
    case ControlKind::StaticIcon:
    case ControlKind::StaticImage: return "QLabel";
    case ControlKind::GroupBox: return "QGroupBox";
    case ControlKind::PushButton: return "QPushButton";
    case ControlKind::CheckBox: return "QCheckBox";
    case ControlKind::Edit: return (c.style & ES_MULTILINE) ? "QPlainTextEdit" : "QLineEdit";
    case ControlKind::ListView: return "QAbstractItemView";
    case ControlKind::ProgressBar: return "QProgressBar";
    case ControlKind::Animation: return "QWidget";
    default: return "QWidget";
    }
}

TEST_F(ResourcesTest, EveryTemplateBuildsWithEachControlAtItsIdAndKind) {
    for (int id : {102, 133, 500, 501, 502, 503, 143, 144}) {
        SCOPED_TRACE("template " + std::to_string(id));
        const velt::ui::DialogTemplate* t = velt::res::FindDialogTemplate(id);
        ASSERT_NE(t, nullptr);
        CDialog dlg;
        ASSERT_TRUE(dlg.Create(static_cast<UINT>(id)));
        for (const auto& c : t->controls) {
            if (c.id == IDC_STATIC) continue;
            SCOPED_TRACE("control " + std::to_string(c.id));
            CWnd* w = dlg.GetDlgItem(c.id);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->GetWidget()->inherits(WidgetClassOf(c))) << w->GetWidget()->metaObject()->className();
            if (c.kind == ControlKind::Animation) {
                EXPECT_NE(dynamic_cast<velt::ui::AnimationWidget*>(w->GetWidget()), nullptr);
            }
            if (c.kind == ControlKind::PushButton || c.kind == ControlKind::StaticText) {
                std::string text;
                w->GetWindowText(text);
                EXPECT_EQ(text, c.text);
            }
        }
        dlg.DestroyWindow();
    }
}

struct Expected {
    int templateId;
    int id;
    ControlKind kind;
    const char* text;  // null: not compared
};

// What the program's code relies on, written out once more so that a slip
// in a template shows.
const Expected kControls[] = {
    {133, 1005, ControlKind::PushButton, "&Hilfe"},
    {133, 1002, ControlKind::PushButton, "< &Zurück"},
    {133, 1003, ControlKind::PushButton, "&Weiter >"},
    {133, 2, ControlKind::PushButton, "Abbrechen"},
    {133, 1030, ControlKind::StaticImage, nullptr},
    {133, 1004, ControlKind::StaticImage, nullptr},
    {133, 1008, ControlKind::PushButton, "LOCATOR"},
    {501, 1020, ControlKind::StaticText, nullptr},
    {501, 1009, ControlKind::Animation, nullptr},
    {501, 1010, ControlKind::PushButton, "&Starten"},
    {501, 1015, ControlKind::StaticText, "Zuletzt gefundenes Produkt: "},
    {501, 1019, ControlKind::StaticText, "Anzahl der gefundenen Produkte: 0"},
    {502, 1011, ControlKind::ListView, nullptr},
    {503, 1022, ControlKind::ListView, nullptr},
    {503, 1013, ControlKind::ProgressBar, nullptr},
    {503, 1014, ControlKind::Animation, nullptr},
    {503, 1018, ControlKind::PushButton, "&Starten"},
    {503, 1002, ControlKind::StaticText, nullptr},
    {143, 1028, ControlKind::PushButton, "&Abbrechen"},
    {143, 1027, ControlKind::PushButton, "&Fortfahren"},
    {143, 1018, ControlKind::PushButton, "&Drucken"},
    {143, 1023, ControlKind::Edit, ""},
    {144, 1, ControlKind::PushButton, "OK"},
    {144, 1029, ControlKind::StaticText, nullptr},
    {102, 1001, ControlKind::StaticText, "Bitte warten Sie, bis Ihrem System aktualisiert ist..."},
    {102, 2, ControlKind::PushButton, "Abbrechen"},
};

TEST_F(ResourcesTest, TemplatesHoldTheControlsTheProgramUses) {
    for (const auto& e : kControls) {
        SCOPED_TRACE(std::to_string(e.templateId) + "/" + std::to_string(e.id));
        const velt::ui::DialogTemplate* t = velt::res::FindDialogTemplate(e.templateId);
        ASSERT_NE(t, nullptr);
        const velt::ui::ControlTemplate* found = nullptr;
        for (const auto& c : t->controls)
            if (c.id == e.id) found = &c;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->kind, e.kind);
        if (e.text) {
            EXPECT_EQ(found->text, e.text);
        }
    }
}

TEST_F(ResourcesTest, FrameOrderStylesAndPictures) {
    const auto* t = velt::res::FindDialogTemplate(133);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "Tolvane Software - Automatisches Produkt-Upgrade");
    EXPECT_TRUE(t->style & WS_MINIMIZEBOX);
    EXPECT_FALSE(t->style & WS_MAXIMIZEBOX);
    // The tab order: line, Hilfe, Zurück, Weiter, 2, pictures, placeholder.
    std::vector<int> ids;
    for (const auto& c : t->controls) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<int>{IDC_STATIC, 1005, 1002, 1003, 2, 1030, 1004, 1008}));
    EXPECT_EQ(t->controls[3].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_FALSE(t->controls[7].style & WS_VISIBLE);  // the placeholder stays hidden
    EXPECT_EQ(t->controls[5].resource, 145);
    EXPECT_EQ(t->controls[6].resource, 134);
    // The pages fit the placeholder.
    for (int page : {500, 501, 502, 503}) {
        const auto* p = velt::res::FindDialogTemplate(page);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->style & WS_CHILD);
        EXPECT_FALSE(p->style & WS_CAPTION);
        EXPECT_EQ(p->cx, t->controls[7].cx);
        EXPECT_EQ(p->cy, t->controls[7].cy);
    }
    const auto* details = velt::res::FindDialogTemplate(143);
    EXPECT_EQ(details->caption, "Patch-Einzelheiten");
    EXPECT_TRUE(details->style & WS_THICKFRAME);
    EXPECT_EQ(details->controls[0].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(velt::res::FindDialogTemplate(144)->caption, "Info über AutoAktualisierung");
}

TEST_F(ResourcesTest, StringTable) {
    struct Case {
        UINT id;
        const char* text;
    };
    const Case cases[] = {
        {1, "Für die Aktualisierung %1 sind weitere Informationen verfügbar.\n\nMöchten Sie diese Informationen "
            "jetzt einsehen?"},
        {2, "Weitere Informationen abrufen."},
        {3, "Produktsuche starten"},
        {4, "Klicken Sie auf das Kontrollkästchen, um das gewünschte Produkt auszuwählen"},
        {5, "Info über AutoAktualisierung"},
        {6, "Dieses Dienstprogramm muß aktualisiert werden, damit Sie fortfahren können. Es dauert nur einen "
            "Moment."},
        {7, "AutoAktualisierung "},
    };
    for (const auto& c : cases) {
        std::string s;
        EXPECT_TRUE(LoadStringResource(c.id, s));
        EXPECT_EQ(s, c.text);
        char buffer[256];
        EXPECT_EQ(LoadStringA(nullptr, c.id, buffer, sizeof buffer), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    // "ü" is one Windows-1252 byte.
    std::string five;
    LoadStringResource(5, five);
    EXPECT_EQ(five[5], '\xFC');
}

TEST_F(ResourcesTest, StringLoadingEdges) {
    char buffer[8] = "xxxxxxx";
    SetLastError(0);
    EXPECT_EQ(LoadStringA(nullptr, 99, buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // Truncated to the buffer, terminated.
    EXPECT_EQ(LoadStringA(nullptr, 3, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "Produkt");
    std::string s = "old";
    EXPECT_FALSE(LoadStringResource(0, s));
    EXPECT_EQ(s, "");
}

TEST_F(ResourcesTest, FormatString) {
    std::string s;
    AfxFormatString1(s, 1, "Kestro %2 Golf");
    EXPECT_EQ(s, "Für die Aktualisierung Kestro %2 Golf sind weitere Informationen verfügbar.\n\nMöchten Sie diese "
                 "Informationen jetzt einsehen?");
    AfxFormatString1(s, 99, "x");
    EXPECT_EQ(s, "");
}

}  // namespace
