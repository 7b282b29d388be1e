#include "products/product_readers.h"

#include <algorithm>
#include <vector>

#include "common/diagnostic_log.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "products/product_list.h"

namespace {

constexpr const char* kIdent = "Ident";
constexpr const char* kNotSet = "Unbekannt";
constexpr const char* kNoVersion = "0.0.0.0";

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ProfileRead(const std::string& file, const char* key, const char* defaultValue) {
    std::vector<char> buffer(4096);
    DWORD n = GetPrivateProfileStringA(kIdent, key, defaultValue, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       file.c_str());
    if (n >= buffer.size()) n = static_cast<DWORD>(buffer.size() - 1);
    return std::string(buffer.data(), n);
}

// A string value of an open key, the type not checked, cut at its first zero
// byte. A missing value reads as empty. An over-long value is cut to the
// width rather than refused, as the information files' values are.
std::string RegistryRead(HKEY key, const char* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return {};
    std::string value(reinterpret_cast<const char*>(data.data()), std::min<size_t>(size, data.size()));
    if (size_t zero = value.find('\0'); zero != std::string::npos) value.resize(zero);
    if (value.size() > kRegistryValueWidth) value.resize(kRegistryValueWidth);
    return value;
}

struct KestroValues {
    std::string PatchDate, PatchVersion, Version;
};

KestroValues ReadKestroInf(const std::string& kestroInf) {
    return {ReadIdentValue(kestroInf, "PatchDate", kNotSet, kPatchDateWidth),
            ReadIdentValue(kestroInf, "PatchVersion", kNoVersion, kVersionWidth),
            ReadIdentValue(kestroInf, "Version", kNoVersion, kVersionWidth)};
}

bool AddFromOpenKey(HKEY productKey) {
    std::string fullName = RegistryRead(productKey, "Full Name");
    std::string directory = RegistryRead(productKey, "Directory");
    RegCloseKey(productKey);

    // A key without a directory would name the root of the current drive as
    // the product's directory, and patches would go there: not a product.
    if (directory.empty()) return false;

    // "Directory" normally has no final backslash. When it has one, the
    // record keeps it as it is and the short name is the component before it.
    std::string recordDirectory = directory;
    std::string component = directory;
    if (directory.back() == '\\') {
        component.pop_back();
    } else {
        recordDirectory += '\\';
    }
    std::string kestroInf = recordDirectory + "KESTRO.INF";
    if (!FileExists(kestroInf)) return false;

    size_t slash = component.rfind('\\');
    std::string shortName = slash == std::string::npos ? component : component.substr(slash + 1);
    // The server's folder names have at most 11 characters; a longer last
    // component is cut to its first 11, as an over-long "DirName" is.
    if (shortName.size() > kDirNameWidth) shortName.resize(kDirNameWidth);

    ProductList().ProductsFound = true;
    KestroValues values = ReadKestroInf(kestroInf);
    LogPrintf("Adding %s \n", fullName.c_str());
    ProductList().AddProduct(fullName, shortName, recordDirectory, values.PatchDate, values.PatchVersion,
                             values.Version);
    return true;
}

}  // namespace

std::string ReadIdentValue(const std::string& file, const char* key, const char* defaultValue, size_t width) {
    // The profile read cuts its default to the buffer as it cuts a value, but
    // a missing key must give the default whole ("Unbekannt" is longer than a
    // date). Two reads with different stand-ins tell a missing key apart.
    std::string first = ProfileRead(file, key, "\x01");
    if (first == "\x01" && ProfileRead(file, key, "\x02") == "\x02") return defaultValue;
    if (first.size() > width) first.resize(width);
    return first;
}

bool AddProductFromInfFiles(const std::string& kestroInf, const std::string& languageInf,
                            const std::string& defaultTitle) {
    if (!FileExists(kestroInf)) return false;
    if (!FileExists(languageInf)) return false;

    std::string title = ReadIdentValue(languageInf, "Title", defaultTitle.c_str(), kTitleWidth);
    std::string dirName = ReadIdentValue(languageInf, "DirName", kNotSet, kDirNameWidth);
    KestroValues values = ReadKestroInf(kestroInf);

    size_t slash = kestroInf.rfind('\\');
    std::string directory = slash == std::string::npos ? std::string() : kestroInf.substr(0, slash + 1);

    ProductList().ProductsFound = true;
    LogPrintf("Adding %s \n", title.c_str());
    ProductList().AddProduct(title, dirName, directory, values.PatchDate, values.PatchVersion, values.Version);
    return true;
}

bool AddProductFromRegistry(const std::string& subkeyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkeyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    return AddFromOpenKey(key);
}

bool AddProductFromRegistry(HKEY setupKey, const std::string& subkeyName) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(setupKey, subkeyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    return AddFromOpenKey(key);
}
