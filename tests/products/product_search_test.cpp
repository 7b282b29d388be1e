// The product search page inside the real wizard frame, against real files
// on drive C: and the personality's registry: where it looks, what it
// counts, its outcome texts and buttons, and how it moves the wizard on.
#include <functional>
#include <vector>

#include "platform/core/root.h"
#include "platform/system/clock.h"
#include "platform/dialogs/message_box.h"
#include "resources/resource.h"
#include "tests/products/wizard_pages_fixture.h"

namespace {

using velt::test::HostC;
using velt::test::WizardPagesTest;

// WriteProduct puts these lines under an [Ident] heading in KESTRO.INF. The title is not here but
// in LANGUAGE.INF, so a product written with this text alone has no name to be listed under.
constexpr const char* kGameOneKestro = "Version=1.0.0.0\r\nPatchVersion=1.0.0.2\r\nPatchDate=03/14/98\r\n";
constexpr const char* kGameOneLanguage = "Title=Spiel Eins\r\nDirName=GAMEONE\r\n";
// One listed directory. The search goes through its entries, so the cases below put their products
// one level deeper, as in C:\KESTRO\GAME1.
constexpr const char* kKestroDirs = "[KestroDirs]\r\nC:\\KESTRO=1\r\n";
// WaitForOutcome recognises the end of a search by the opening words of this text and of
// kFoundText. A change of wording has to be made there too, or the wait runs its full 20 seconds
// and fails.
constexpr const char* kNoneText =
    "Es konnten keine gültigen Produkte gefunden werden.\nPrüfen Sie bitte, ob Ihre Produkte installiert wurden.";
constexpr const char* kFoundText =
    "Die Suche ist abgeschlossen.\nKlicken Sie auf Weiter, um mit der Aktualisierung fortzufahren";

// One row of the table. The setUp functions need no test object, because the fixture's Write
// helpers are static. They run in the test body, after the fixture's own SetUp has prepared drive
// C: and the log.
struct SearchCase {
    const char* name;
    std::function<void()> setUp;
    // Its size also decides the other expectations: the count text, the shortest running time, and
    // whether the wizard ends on page 2 or stays on page 1.
    std::vector<std::string> titles;  // the records, in list order
    std::string lastFound;            // the text of 1015 afterwards
    // Other lines may stand between these. A line that must be absent cannot be expressed here, so
    // two cases get an extra check by name at the end of the test.
    std::vector<std::string> logLines;  // lines the log holds, in order
};

// GoogleTest calls this to show the parameter in its messages. Without it the struct would be
// printed as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores. Two of them are also compared as strings in the test body, and a renamed case
// would silently lose its extra check.
const SearchCase kCases[] = {
    {"DirectoryWithoutLanguageInf",
     [] {
         // GAME2 has a KESTRO.INF but no LANGUAGE.INF. The search visits it, as the last log line
         // shows, yet adds no record for it.
         WizardPagesTest::WriteKestroIni(kKestroDirs);
         WizardPagesTest::WriteProduct("KESTRO/GAME1", kGameOneKestro, kGameOneLanguage);
         WizardPagesTest::WriteProduct("KESTRO/GAME2", kGameOneKestro, nullptr);
     },
     {"Spiel Eins"},
     "Zuletzt gefundenes Produkt: Spiel Eins",
     {"Looking in C:\\KESTRO\r\n", "Subdirectory .\r\n", "Subdirectory ..\r\n", "Subdirectory GAME1\r\n",
      "Adding Spiel Eins \r\n", "Subdirectory GAME2\r\n"}},
    {"ReadOnlySubdirectoryNotProbed",
     [] {
         WizardPagesTest::WriteKestroIni(kKestroDirs);
         WizardPagesTest::WriteProduct("KESTRO/GAME1", kGameOneKestro, kGameOneLanguage);
         WizardPagesTest::WriteProduct("KESTRO/GAME3", kGameOneKestro, "Title=Spiel Drei\r\n");
         // The attribute comes last, after the files are written. GAME3 has both files and a
         // title, so the attribute alone keeps it out of the list. A failing ASSERT leaves just
         // this lambda, which is why the test asks HasFatalFailure afterwards.
         ASSERT_TRUE(SetFileAttributesA("C:\\KESTRO\\GAME3", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
     },
     {"Spiel Eins"},
     "Zuletzt gefundenes Produkt: Spiel Eins",
     {"Subdirectory GAME1\r\n"}},
    {"SameProductInDirectoryAndRegistryCountsTwice",
     [] {
         WizardPagesTest::WriteKestroIni(kKestroDirs);
         WizardPagesTest::WriteProduct("KESTRO/GAME1", kGameOneKestro, kGameOneLanguage);
         // The key points at the directory already found through KESTRO.INI. The two records
         // differ in title because one comes from LANGUAGE.INF and the other from the key's "Full
         // Name". Directories are searched before the registry, so "Game One" is the last found.
         WizardPagesTest::WriteSetupKey("GameOne", "Game One", "C:\\KESTRO\\GAME1");
     },
     {"Spiel Eins", "Game One"},
     "Zuletzt gefundenes Produkt: Game One",
     {"Adding Spiel Eins \r\n", "Registry search: GameOne\r\n", "Adding Game One \r\n"}},
    {"NoKestroIniAndNoSetupKey", [] {}, {}, "Zuletzt gefundenes Produkt: ", {}},
    {"SubkeyWithoutKestroInfSkipped",
     [] {
         // No KESTRO.INI is written here, so GAME1 can be reached through the registry alone, and
         // its title is the key's "Game One" and not "Spiel Eins".
         WizardPagesTest::WriteProduct("KESTRO/GAME1", kGameOneKestro, kGameOneLanguage);
         // With both texts null, WriteProduct still creates the directory. The Ghost key therefore
         // names a place that exists but holds no product.
         WizardPagesTest::WriteProduct("KESTRO/EMPTY", nullptr, nullptr);
         WizardPagesTest::WriteSetupKey("Ghost", "Geist", "C:\\KESTRO\\EMPTY");
         WizardPagesTest::WriteSetupKey("GameOne", "Game One", "C:\\KESTRO\\GAME1");
     },
     {"Game One"},
     "Zuletzt gefundenes Produkt: Game One",
     // Subkeys come in name order, whatever order they were made in.
     {"Registry search: GameOne\r\n", "Adding Game One \r\n", "Registry search: Ghost\r\n"}},
    {"SubkeyNameOf60CharactersEndsTheEnumeration",
     [] {
         // All four keys share this one valid directory, so the length of the key name is the sole
         // reason for a key to be left out.
         WizardPagesTest::WriteProduct("KESTRO/GAME1", kGameOneKestro, kGameOneLanguage);
         WizardPagesTest::WriteSetupKey("Alpha", "Alpha", "C:\\KESTRO\\GAME1");
         WizardPagesTest::WriteSetupKey("B" + std::string(58, 'b'), "Bravo", "C:\\KESTRO\\GAME1");  // 59: fits
         // One letter and 59 more make 60 characters, one more than Bravo's name. It sorts between
         // Bravo and Delta, so Delta, though short and valid, shows that the enumeration stops
         // here instead of skipping one key.
         WizardPagesTest::WriteSetupKey("C" + std::string(59, 'c'), "Charlie", "C:\\KESTRO\\GAME1");
         WizardPagesTest::WriteSetupKey("Delta", "Delta", "C:\\KESTRO\\GAME1");
     },
     {"Alpha", "Bravo"},
     "Zuletzt gefundenes Produkt: Bravo",
     {"Registry search: Alpha\r\n", "Registry search: B" + std::string(58, 'b') + "\r\n"}},
    {"ListedDirectoryWithFinalBackslash",
     [] {
         // The final backslash stays in the "Looking in" line as it was written, and GAME1 is
         // still found below it.
         WizardPagesTest::WriteKestroIni("[KestroDirs]\r\nC:\\KESTRO\\=1\r\n");
         WizardPagesTest::WriteProduct("KESTRO/GAME1", kGameOneKestro, kGameOneLanguage);
     },
     {"Spiel Eins"},
     "Zuletzt gefundenes Produkt: Spiel Eins",
     {"Looking in C:\\KESTRO\\\r\n", "Subdirectory GAME1\r\n", "Adding Spiel Eins \r\n"}},
    {"ListedDirectoryAndItsParentProbedThroughDotEntries",
     [] {
         // The listed directory is itself a product and has no subdirectories. Its "." entry leads
         // to C:\KESTRO\SUB and its ".." entry to C:\KESTRO, so both titles are found, in that
         // order.
         WizardPagesTest::WriteKestroIni("[KestroDirs]\r\nC:\\KESTRO\\SUB=1\r\n");
         WizardPagesTest::WriteProduct("KESTRO/SUB", kGameOneKestro, "Title=Hier\r\n");
         WizardPagesTest::WriteProduct("KESTRO", kGameOneKestro, "Title=Darueber\r\n");
     },
     {"Hier", "Darueber"},
     "Zuletzt gefundenes Produkt: Darueber",
     {"Subdirectory .\r\n", "Adding Hier \r\n", "Subdirectory ..\r\n", "Adding Darueber \r\n"}},
};

// Joins the wizard fixture with the table's parameter, so that each row runs in a fresh fixture
// with its own SetUp and TearDown.
class ProductSearchTable : public WizardPagesTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(ProductSearchTable, SearchFromTheIntroductionPage) {
    const SearchCase& c = GetParam();
    // The files and keys have to be in place before the click on Next, since that click already
    // starts the search.
    c.setUp();
    ASSERT_FALSE(HasFatalFailure());
    int boxes = 0;
    // Answering IDOK keeps an unexpected box from waiting for a user. The count then reports it as
    // a failure further down.
    velt::ui::SetMessageBoxResponder([&](const velt::ui::MessageBoxCall&) {
        ++boxes;
        return IDOK;
    });

    CVELTAutomatedUpdate frame;
    Open(frame);
    // The search page exists as soon as the frame is open, so its first text can be read while the
    // introduction is still showing.
    CVELTProductSearchDlg& page = SearchPage(frame);
    EXPECT_EQ(Text(page, IDC_SEARCH_INFO),
              "Drücken Sie die Start-Schaltfläche, um die Suche nach Produkten zu beginnen.");
    const DWORD start = GetTickCount();
    // Only "&Weiter >" from the introduction: the search starts by itself.
    Click(frame, IDC_NEXT);
    WaitForOutcome(frame);
    // Both values are unsigned, so the difference stays right even if the tick count wraps to zero
    // during the search.
    const DWORD elapsed = GetTickCount() - start;

    const bool found = !c.titles.empty();
    // This has to be an ASSERT: the loop below indexes the list up to the expected size. With the
    // two titles of the directory and registry case, the time check further down asks for at least
    // 400 ms.
    ASSERT_EQ(ProductList().GetCount(), static_cast<int>(c.titles.size()));
    for (size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ(ProductList().GetAt(static_cast<int>(i)).Title, c.titles[i]);
    EXPECT_EQ(Text(page, IDC_FOUND_COUNT),
              "Anzahl der gefundenen Produkte: " + std::to_string(c.titles.size()));
    EXPECT_EQ(Text(page, IDC_LAST_FOUND), c.lastFound);
    EXPECT_EQ(Text(page, IDC_SEARCH_INFO), found ? kFoundText : kNoneText);
    // One pause of 200 ms per product found.
    EXPECT_GE(elapsed, 200u * c.titles.size());
    EXPECT_EQ(boxes, 0);

    // Found: on the found-products page without a click. None: still here,
    // only "< &Zurück" and cancel usable, cancel focused.
    EXPECT_EQ(frame.GetCurrentPage(), found ? 2 : 1);
    EXPECT_TRUE(frame.GetDlgItem(IDC_BACK)->IsWindowEnabled());
    EXPECT_EQ(frame.GetDlgItem(IDC_NEXT)->IsWindowEnabled(), found ? TRUE : FALSE);
    if (!found) {
        EXPECT_EQ(CWnd::GetFocus(), frame.GetDlgItem(IDCANCEL));
    }
    // The start button is gone after a search; the animation too.
    EXPECT_FALSE(page.GetDlgItem(IDC_SEARCH_START)->IsWindowVisible());
    EXPECT_FALSE(page.GetDlgItem(IDC_SEARCH_ANIMATION)->IsWindowVisible());
    // The flag stays set after the search has ended. The next visit to the page then takes the
    // stop branch, which ReturnWithEmptyListStopsThenSearchesAgain depends on.
    EXPECT_TRUE(page.IsSearching());

    // The Setup key exists afterwards, created empty when it was missing.
    HKEY setup = nullptr;
    // RegOpenKeyExA never creates a key, so success here proves that the search did so in the
    // cases that write no Setup subkey.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\Setup", 0, KEY_READ, &setup), ERROR_SUCCESS);
    RegCloseKey(setup);

    std::string log = Log();
    size_t at = 0;
    for (const std::string& line : c.logLines) {
        // Each line is looked for after the end of the previous match, which checks the order. A
        // missing line leaves the position where it was, so the lines after it are still checked.
        size_t next = log.find(line, at);
        EXPECT_NE(next, std::string::npos) << "missing or out of order: " << line << "in:\n" << log;
        if (next != std::string::npos) at = next + line.size();
    }
    if (std::string(c.name) == "ReadOnlySubdirectoryNotProbed") {
        EXPECT_EQ(log.find("GAME3"), std::string::npos);
    }
    if (std::string(c.name) == "SubkeyNameOf60CharactersEndsTheEnumeration") {
        // Charlie's is the one key whose name begins with C, so this short text is enough to
        // detect it.
        EXPECT_EQ(log.find("Registry search: C"), std::string::npos);
        EXPECT_EQ(log.find("Delta"), std::string::npos);
    }
    // The responder holds a reference to the local counter and has to be removed before that
    // counter goes out of scope.
    velt::ui::SetMessageBoxResponder({});
    frame.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, ProductSearchTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// Back to the page with an empty list: the frame's command 1010 takes the
// stop branch and searches nothing; the next visit searches again.
TEST_F(WizardPagesTest, ReturnWithEmptyListStopsThenSearchesAgain) {
    CVELTAutomatedUpdate frame;
    Open(frame);
    CVELTProductSearchDlg& page = SearchPage(frame);
    Click(frame, IDC_NEXT);
    WaitForOutcome(frame);
    // Nothing is installed yet, so the first search ends empty, stays on page 1 and leaves the
    // searching flag set for the next visit.
    ASSERT_EQ(ProductList().GetCount(), 0);
    ASSERT_TRUE(page.IsSearching());

    // Installed meanwhile: the stop branch does not find it.
    WriteKestroIni(kKestroDirs);
    WriteProduct("KESTRO/GAME1", kGameOneKestro, kGameOneLanguage);

    Click(frame, IDC_BACK);
    ASSERT_EQ(frame.GetCurrentPage(), 0);
    Click(frame, IDC_NEXT);
    // The text expected after the stop is the same as after the first search and could not tell
    // the two apart. The flag going false is the sign that the stop branch has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.IsSearching(); }, 5000));
    velt::ui::ProcessPendingEvents();
    // Asked again once the posted messages are handled, so that a search started by one of them
    // would show.
    EXPECT_FALSE(page.IsSearching());
    EXPECT_EQ(ProductList().GetCount(), 0);
    EXPECT_EQ(frame.GetCurrentPage(), 1);
    EXPECT_EQ(Text(page, IDC_SEARCH_START), "&Starten");
    EXPECT_EQ(Text(page, IDC_SEARCH_INFO), kNoneText);
    EXPECT_FALSE(frame.GetDlgItem(IDC_NEXT)->IsWindowEnabled());
    EXPECT_TRUE(frame.GetDlgItem(IDC_BACK)->IsWindowEnabled());

    // The flag is now clear, so this third visit really searches, finds the product written above
    // and moves on to page 2.
    Click(frame, IDC_BACK);
    Click(frame, IDC_NEXT);
    WaitForOutcome(frame);
    EXPECT_EQ(ProductList().GetCount(), 1);
    EXPECT_EQ(frame.GetCurrentPage(), 2);
    EXPECT_TRUE(frame.GetDlgItem(IDC_NEXT)->IsWindowEnabled());
    frame.DestroyWindow();
}

// The registry cannot be opened at all: the message box, and the search
// ends with what the directories gave.
TEST_F(WizardPagesTest, SetupKeyThatCannotBeCreatedShowsTheMessage) {
    WriteKestroIni(kKestroDirs);
    WriteProduct("KESTRO/GAME1", kGameOneKestro, kGameOneLanguage);
    std::error_code ec;
    for (const char* f : {"/registry.db", "/registry.db-wal", "/registry.db-shm"})
        std::filesystem::remove(velt::RootDir() + f, ec);
    // A directory at the database's path makes it impossible to open or create the file there. The
    // old file and its companions have to go first, or the name would be taken.
    std::filesystem::create_directory(velt::RootDir() + "/registry.db");
    // The reset makes the registry open anew and meet the directory. The current directory set by
    // the fixture is then set once more.
    velt::ResetPersonality();
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    std::vector<velt::ui::MessageBoxCall> boxes;
    velt::ui::SetMessageBoxResponder([&](const velt::ui::MessageBoxCall& call) {
        boxes.push_back(call);
        return IDOK;
    });

    CVELTAutomatedUpdate frame;
    Open(frame);
    Click(frame, IDC_NEXT);
    WaitForOutcome(frame);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Schlüsselerstellung gescheitert!");
    // The mask strips the icon and default button bits, so the check concerns the buttons alone.
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    ASSERT_EQ(ProductList().GetCount(), 1);
    EXPECT_EQ(frame.GetCurrentPage(), 2);
    velt::ui::SetMessageBoxResponder({});
    frame.DestroyWindow();
}

TEST_F(WizardPagesTest, StartButtonHasItsTooltipAndCaption) {
    CVELTAutomatedUpdate frame;
    Open(frame);
    CVELTProductSearchDlg& page = SearchPage(frame);
    std::string tip;
    page.ToolTip().GetText(tip, page.GetDlgItem(IDC_SEARCH_START));
    EXPECT_EQ(tip, "Produktsuche starten");
    EXPECT_TRUE(page.ToolTip().IsActive());
    EXPECT_EQ(page.GetFirstTabStop(), page.GetDlgItem(IDC_SEARCH_ANIMATION));
    EXPECT_EQ(page.GetLastTabStop(), page.GetDlgItem(IDC_SEARCH_START));
    EXPECT_EQ(Text(page, IDC_SEARCH_START), "&Starten");
    frame.DestroyWindow();
}

// The [KestroDirs] names that fit whole into 2600 bytes; a name cut by the
// buffer would name another directory and is left out.
TEST_F(WizardPagesTest, KestroDirsReadAsWholeNamesWithin2600Bytes) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        size_t expected;  // how many of keys are read
    };
    // Builds distinct names of exactly the given length. "C:\D100" has 7 characters, so a length
    // of 99 adds 92 letters. The length must be at least 7, or the unsigned subtraction would
    // wrap.
    auto names = [](int count, size_t length) {
        std::vector<std::string> v;
        for (int i = 0; i < count; ++i) {
            std::string n = "C:\\D" + std::to_string(100 + i);
            v.push_back(n + std::string(length - n.size(), 'x'));
        }
        return v;
    };
    // 26 names of 99 characters and their zeros take 2600 bytes: the 26th is
    // cut. 2598 bytes (the list's final zero and one byte to spare) just fit.
    std::vector<std::string> exact = names(25, 99);
    // The first 25 names take 2500 bytes with their zeros. Of the 98 left, one is this name's zero
    // and 7 are "C:\LAST", which leaves 90 letters.
    exact.push_back("C:\\LAST" + std::string(2598 - 25 * 100 - 1 - 7, 'y'));
    const Case cases[] = {
        {"few", names(3, 20), 3},
        {"last one cut", names(26, 99), 25},
        {"exact fit", exact, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ini = "[KestroDirs]\r\n";
        for (const std::string& k : c.keys) ini += k + "=1\r\n";
        WriteKestroIni(ini);
        std::vector<std::string> read = ReadKestroDirs();
        // The names read have to be the first ones of keys, in file order. Checking the size first
        // keeps the index below within keys.
        ASSERT_EQ(read.size(), c.expected);
        for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], c.keys[i]);
    }
}

}  // namespace
