// The information-file and registry readers against real files and the
// personality's registry.
#include <gtest/gtest.h>

#include <string>

#include "common/diagnostic_log.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "products/product_list.h"
#include "products/product_readers.h"
#include "tests/support/temp_root.h"

namespace {

using velt::test::HostC;
using velt::test::WriteHostFile;

// Feeds the two product readers with information files on drive C: and keys under
// HKEY_LOCAL_MACHINE, then compares the records they append to the global ProductList(). Two
// tables cover defaults, upper-casing and length cuts; single tests cover name matching, value
// types, the ProductsFound flag and the log. The cases of a table share the list, so a running
// count tells which record is new, while the tests themselves count on starting with an empty
// list. The constant supplies titles longer than the 259 characters a record keeps.
const std::string kLong300(300, 't');

// An empty ident gives a file of zero bytes, without even the section line. That keeps a file with
// nothing in it apart from a missing file, for which the callers skip this function.
void WriteInf(const std::string& relative, const std::string& ident) {
    WriteHostFile(HostC(relative), ident.empty() ? "" : "[Ident]\r\n" + ident);
}

// The type only labels the value; the bytes are the text and its zero whatever it is, hence size()
// + 1. RegCreateKeyExA also opens an existing key, so several values can go into the same one.
void SetRegString(const std::string& subkey, const char* name, const std::string& value, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void MakeKey(const std::string& subkey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

struct Expected {
    std::string Title, DirName, Directory, PatchDate, PatchVersion, Version;
};

void ExpectRecord(const CVELTProduct& p, const Expected& e) {
    EXPECT_EQ(p.Title, e.Title);
    EXPECT_EQ(p.DirName, e.DirName);
    EXPECT_EQ(p.Directory, e.Directory);
    EXPECT_EQ(p.PatchDate, e.PatchDate);
    EXPECT_EQ(p.PatchVersion, e.PatchVersion);
    EXPECT_EQ(p.Version, e.Version);
    // Neither reader sets a patch path or size, and a new record starts out selected, so the
    // tables need no fields for these.
    EXPECT_EQ(p.PatchPath, "");
    EXPECT_TRUE(p.Selected);
    EXPECT_EQ(p.PatchSize, 0u);
}

// Information files: each case runs in a directory of its own, one after the
// other, so the records pile up in the one list.
struct InfCase {
    const char* name;
    const char* kestro;    // null: no file
    const char* language;  // null: no file
    const char* defaultTitle;
    bool added;
    Expected record;
};

TEST(ProductReaders, InformationFilesTable) {
    // The table keeps just the pointer from c_str(), so this string has to outlive it.
    const std::string longTitle = "Title=" + kLong300 + "\r\n";
    const InfCase cases[] = {
        {"language missing", "", nullptr, kTitleDefaultSearch, false, {}},
        {"kestro missing", nullptr, "", kTitleDefaultSearch, false, {}},
        {"both empty, search", "", "", kTitleDefaultSearch, true,
         {"Unbekannt Produkt", "UNBEKANNT", "", "Unbekannt", "0.0.0.0", "0.0.0.0"}},
        {"both empty, single product", "", "", kTitleDefaultSingleProduct, true,
         {"Unknown Product", "UNBEKANNT", "", "Unbekannt", "0.0.0.0", "0.0.0.0"}},
        {"example", "ShortTitle=GameOne\r\nVersion=1.0.0.0\r\nPatchVersion=1.0.0.2\r\nPatchDate=03/14/98\r\n",
         "Title=Game One\r\nDirName=GAMEONE\r\n", kTitleDefaultSearch, true,
         {"Game One", "GAMEONE", "", "03/14/98", "1.0.0.2", "1.0.0.0"}},
        {"dirname upper-cased", "", "DirName=gameone\r\n", kTitleDefaultSearch, true,
         {"Unbekannt Produkt", "GAMEONE", "", "Unbekannt", "0.0.0.0", "0.0.0.0"}},
        {"dirname of 14 cut to 11", "", "DirName=abcdefghijklmn\r\n", kTitleDefaultSearch, true,
         {"Unbekannt Produkt", "ABCDEFGHIJK", "", "Unbekannt", "0.0.0.0", "0.0.0.0"}},
        {"patch date of 9 cut to 8", "PatchDate=03/14/1998\r\n", "", kTitleDefaultSearch, true,
         {"Unbekannt Produkt", "UNBEKANNT", "", "03/14/19", "0.0.0.0", "0.0.0.0"}},
        {"versions cut to 11", "PatchVersion=1.2.3.4.5.6.7\r\nVersion=10.20.30.40\r\n", "", kTitleDefaultSearch,
         true, {"Unbekannt Produkt", "UNBEKANNT", "", "Unbekannt", "1.2.3.4.5.6", "10.20.30.40"}},
        {"title cut to 259", "", longTitle.c_str(), kTitleDefaultSearch, true,
         {std::string(259, 't'), "UNBEKANNT", "", "Unbekannt", "0.0.0.0", "0.0.0.0"}},
        {"present but empty date", "PatchDate=\r\n", "", kTitleDefaultSearch, true,
         {"Unbekannt Produkt", "UNBEKANNT", "", "", "0.0.0.0", "0.0.0.0"}},
        {"Windows-1252 title", "", "Title=Spiel für Ärger\r\n", kTitleDefaultSearch, true,
         {"Spiel für Ärger", "UNBEKANNT", "", "Unbekannt", "0.0.0.0", "0.0.0.0"}},
    };

    int expectedCount = 0;
    int n = 0;
    for (const InfCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = "KESTRO/P" + std::to_string(n++);
        std::string win = "C:\\KESTRO\\P" + std::to_string(n - 1) + "\\";
        if (c.kestro) WriteInf(dir + "/KESTRO.INF", c.kestro);
        if (c.language) WriteInf(dir + "/LANGUAGE.INF", c.language);
        velt::test::WriteHostFile(HostC(dir + "/README.TXT"), "x");

        bool added = AddProductFromInfFiles(win + "KESTRO.INF", win + "LANGUAGE.INF", c.defaultTitle);
        EXPECT_EQ(added, c.added);
        if (!added) {
            // A refused product must leave no half-filled record behind.
            EXPECT_EQ(ProductList().GetCount(), expectedCount);
            continue;
        }
        // The count goes up inside the assertion, which evaluates its arguments once. It is fatal
        // because GetAt throws for an index past the end.
        ASSERT_EQ(ProductList().GetCount(), ++expectedCount);
        Expected e = c.record;
        // This depends on the running number, so the table leaves it empty. The reader derives it
        // from the paths it is given, final backslash included.
        e.Directory = win;
        ExpectRecord(ProductList().GetAt(expectedCount - 1), e);
    }
}

// The files are found although the case differs, and the record carries the caller's spelling,
// C:\GAMES\ONE\, not the Games/One on disk.
TEST(ProductReaders, InformationFileNamesIgnoreCase) {
    WriteInf("Games/One/kestro.inf", "PatchVersion=1.0.0.2\r\n");
    WriteInf("Games/One/Language.Inf", "Title=Game One\r\n");
    ASSERT_TRUE(AddProductFromInfFiles("C:\\GAMES\\ONE\\KESTRO.INF", "C:\\GAMES\\ONE\\LANGUAGE.INF",
                                       kTitleDefaultSearch));
    EXPECT_EQ(ProductList().GetAt(0).Directory, "C:\\GAMES\\ONE\\");
    EXPECT_EQ(ProductList().GetAt(0).PatchVersion, "1.0.0.2");
}

TEST(ProductReaders, DirectoriesAreNotInformationFiles) {
    // Writing x beneath it makes KESTRO.INF a directory. The name exists, so a mere test for
    // existence would accept it.
    velt::test::WriteHostFile(HostC("G/KESTRO.INF/x"), "");
    WriteInf("G/LANGUAGE.INF", "");
    EXPECT_FALSE(AddProductFromInfFiles("C:\\G\\KESTRO.INF", "C:\\G\\LANGUAGE.INF", kTitleDefaultSearch));
    EXPECT_FALSE(ProductList().ProductsFound);
}

struct RegCase {
    const char* name;
    const char* fullName;   // null: value missing
    const char* directory;  // null: value missing
    const char* infDir;     // host directory under drive C: that gets a KESTRO.INF; null: none
    bool added;
    Expected record;
};

TEST(ProductReaders, RegistryTable) {
    const std::string longName = kLong300;
    const RegCase cases[] = {
        {"usual key", "Game One", "C:\\KESTRO\\GAMEONE", "KESTRO/GAMEONE", true,
         {"Game One", "GAMEONE", "C:\\KESTRO\\GAMEONE\\", "03/14/98", "1.0.0.2", "1.0.0.0"}},
        {"short name upper-cased", "Two", "C:\\Kestro\\gametwo", "KESTRO/GAMETWO", true,
         {"Two", "GAMETWO", "C:\\Kestro\\gametwo\\", "03/14/98", "1.0.0.2", "1.0.0.0"}},
        {"directory with final backslash", "Three", "C:\\KESTRO\\THREE\\", "KESTRO/THREE", true,
         {"Three", "THREE", "C:\\KESTRO\\THREE\\", "03/14/98", "1.0.0.2", "1.0.0.0"}},
        {"last component of 14 cut to 11", "Four", "C:\\KESTRO\\ABCDEFGHIJKLMN", "KESTRO/ABCDEFGHIJKLMN", true,
         {"Four", "ABCDEFGHIJK", "C:\\KESTRO\\ABCDEFGHIJKLMN\\", "03/14/98", "1.0.0.2", "1.0.0.0"}},
        {"no full name", nullptr, "C:\\KESTRO\\FIVE", "KESTRO/FIVE", true,
         {"", "FIVE", "C:\\KESTRO\\FIVE\\", "03/14/98", "1.0.0.2", "1.0.0.0"}},
        {"full name cut to 259", longName.c_str(), "C:\\KESTRO\\SIX", "KESTRO/SIX", true,
         {std::string(259, 't'), "SIX", "C:\\KESTRO\\SIX\\", "03/14/98", "1.0.0.2", "1.0.0.0"}},
        {"no information file", "Seven", "C:\\KESTRO\\SEVEN", nullptr, false, {}},
        {"no directory value", "Eight", nullptr, nullptr, false, {}},
    };

    int expectedCount = 0;
    int n = 0;
    for (const RegCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string subkey = std::string(kSetupKeyPath) + "\\Product" + std::to_string(n++);
        MakeKey(subkey);
        if (c.fullName) SetRegString(subkey, "Full Name", c.fullName);
        if (c.directory) SetRegString(subkey, "Directory", c.directory);
        if (c.infDir)
            WriteInf(std::string(c.infDir) + "/KESTRO.INF",
                     "Version=1.0.0.0\r\nPatchVersion=1.0.0.2\r\nPatchDate=03/14/98\r\n");

        bool added = AddProductFromRegistry(subkey);
        EXPECT_EQ(added, c.added);
        if (!added) {
            EXPECT_EQ(ProductList().GetCount(), expectedCount);
            continue;
        }
        ASSERT_EQ(ProductList().GetCount(), ++expectedCount);
        ExpectRecord(ProductList().GetAt(expectedCount - 1), c.record);
    }
}

TEST(ProductReaders, RegistryKeyMissing) {
    EXPECT_FALSE(AddProductFromRegistry(std::string(kSetupKeyPath) + "\\Nothing"));
    EXPECT_EQ(ProductList().GetCount(), 0);
    EXPECT_FALSE(ProductList().ProductsFound);
}

// The values are labelled REG_BINARY and REG_EXPAND_SZ but hold the same bytes as a plain string,
// and the reader takes them as text. A type check added to the reader would drop such products.
TEST(ProductReaders, RegistryValueTypesAreNotChecked) {
    std::string subkey = std::string(kSetupKeyPath) + "\\Odd";
    MakeKey(subkey);
    SetRegString(subkey, "Full Name", "Odd Game", REG_BINARY);
    SetRegString(subkey, "Directory", "C:\\ODD", REG_EXPAND_SZ);
    WriteInf("ODD/KESTRO.INF", "");
    ASSERT_TRUE(AddProductFromRegistry(subkey));
    ExpectRecord(ProductList().GetAt(0), {"Odd Game", "ODD", "C:\\ODD\\", "Unbekannt", "0.0.0.0", "0.0.0.0"});
}

// This form of the reader takes an open parent key and a name below it. Key names ignore case, so
// gameone opens GameOne, and the failed lookup before it must leave the handle usable.
TEST(ProductReaders, RegistryThroughOpenSetupKey) {
    std::string subkey = std::string(kSetupKeyPath) + "\\GameOne";
    MakeKey(subkey);
    SetRegString(subkey, "Full Name", "Game One");
    SetRegString(subkey, "Directory", "C:\\KESTRO\\GAMEONE");
    WriteInf("KESTRO/GAMEONE/KESTRO.INF", "PatchVersion=1.0.0.2\r\n");

    HKEY setup = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSetupKeyPath, 0, KEY_READ, &setup), ERROR_SUCCESS);
    EXPECT_FALSE(AddProductFromRegistry(setup, "Missing"));
    EXPECT_TRUE(AddProductFromRegistry(setup, "gameone"));
    RegCloseKey(setup);
    ASSERT_EQ(ProductList().GetCount(), 1);
    EXPECT_EQ(ProductList().GetAt(0).DirName, "GAMEONE");
    EXPECT_EQ(ProductList().GetAt(0).PatchVersion, "1.0.0.2");
}

// The flag goes up with the first product, and a later failure does not take it down. Entries are
// not compared either: one game reached through its files and through its key gives two records
// with the same title and directory.
TEST(ProductReaders, ProductsFoundStaysSetAndDuplicatesAreKept) {
    EXPECT_FALSE(ProductList().ProductsFound);
    WriteInf("KESTRO/GAMEONE/KESTRO.INF", "PatchVersion=1.0.0.2\r\n");
    WriteInf("KESTRO/GAMEONE/LANGUAGE.INF", "Title=Game One\r\nDirName=GAMEONE\r\n");
    std::string subkey = std::string(kSetupKeyPath) + "\\GameOne";
    MakeKey(subkey);
    SetRegString(subkey, "Full Name", "Game One");
    SetRegString(subkey, "Directory", "C:\\KESTRO\\GAMEONE");

    ASSERT_TRUE(AddProductFromInfFiles("C:\\KESTRO\\GAMEONE\\KESTRO.INF", "C:\\KESTRO\\GAMEONE\\LANGUAGE.INF",
                                       kTitleDefaultSearch));
    EXPECT_TRUE(ProductList().ProductsFound);
    EXPECT_FALSE(AddProductFromInfFiles("C:\\NONE\\KESTRO.INF", "C:\\NONE\\LANGUAGE.INF", kTitleDefaultSearch));
    EXPECT_TRUE(ProductList().ProductsFound);
    ASSERT_TRUE(AddProductFromRegistry(subkey));

    ASSERT_EQ(ProductList().GetCount(), 2);
    EXPECT_EQ(ProductList().GetAt(0).Directory, ProductList().GetAt(1).Directory);
    EXPECT_EQ(ProductList().GetAt(0).Title, ProductList().GetAt(1).Title);
}

TEST(ProductReaders, EachAddedProductIsLogged) {
    // LogStartup is given no path, so the current directory is set first; the log is read back
    // from the root of C: at the end.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    WriteHostFile(HostC("VELTPatch.log"), "");
    LogStartup();
    ASSERT_TRUE(LogIsOpen());
    WriteInf("A/KESTRO.INF", "");
    WriteInf("A/LANGUAGE.INF", "Title=Game One\r\n");
    std::string subkey = std::string(kSetupKeyPath) + "\\B";
    MakeKey(subkey);
    SetRegString(subkey, "Full Name", "Game Two");
    SetRegString(subkey, "Directory", "C:\\B");
    WriteInf("B/KESTRO.INF", "");

    ASSERT_TRUE(AddProductFromInfFiles("C:\\A\\KESTRO.INF", "C:\\A\\LANGUAGE.INF", kTitleDefaultSearch));
    ASSERT_TRUE(AddProductFromRegistry(subkey));
    EXPECT_FALSE(AddProductFromInfFiles("C:\\Z\\KESTRO.INF", "C:\\Z\\LANGUAGE.INF", kTitleDefaultSearch));
    LogShutdown();
    // The text is compared whole, so the refused third call must not have logged anything. A space
    // stands between the title and the line end.
    EXPECT_EQ(velt::test::ReadHostFile(HostC("VELTPatch.log")),
              "VELT Patch log:\r\nAdding Game One \r\nAdding Game Two \r\n");
}

// Uses a list of its own, not the global one. AddProduct itself does the upper-casing, as dir24
// comes back as DIR24, and with 25 records index 24 is the last that GetAt accepts.
TEST(ProductList, AppendsInOrderAndRemovesAll) {
    CVELTProductList list;
    for (int i = 0; i < 25; ++i)
        list.AddProduct("T" + std::to_string(i), "dir" + std::to_string(i), "C:\\D\\", "01/01/98", "1.0.0.0",
                        "1.0.0.0");
    ASSERT_EQ(list.GetCount(), 25);
    EXPECT_EQ(list.GetAt(0).Title, "T0");
    EXPECT_EQ(list.GetAt(24).Title, "T24");
    EXPECT_EQ(list.GetAt(24).DirName, "DIR24");
    EXPECT_THROW(list.GetAt(25), std::out_of_range);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
