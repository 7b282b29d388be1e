// The two readers that turn a product's information files or its registry
// key into a record of the product list. Both return true when a record was
// added and show nothing.
#pragma once

#include <string>

#include "platform/core/wintypes.h"

// Default display titles when "LANGUAGE.INF" has no "Title".
inline constexpr const char* kTitleDefaultSingleProduct = "Unknown Product";
inline constexpr const char* kTitleDefaultSearch = "Unbekannt Produkt";

inline constexpr const char* kSetupKeyPath = "SOFTWARE\\KestroWorks\\Setup";

// Widths of the values kept (longer values are cut).
inline constexpr size_t kTitleWidth = 259;
inline constexpr size_t kDirNameWidth = 11;
inline constexpr size_t kPatchDateWidth = 8;
inline constexpr size_t kVersionWidth = 11;
inline constexpr size_t kRegistryValueWidth = 259;

// Reads the product whose "KESTRO.INF" and "LANGUAGE.INF" have these full
// paths. Both files must exist; missing keys take their defaults.
bool AddProductFromInfFiles(const std::string& kestroInf, const std::string& languageInf,
                            const std::string& defaultTitle);

// Reads the product whose key below HKEY_LOCAL_MACHINE has this path
// ("SOFTWARE\KestroWorks\Setup\" + short title).
bool AddProductFromRegistry(const std::string& subkeyPath);
// The same for a subkey of an already open key (the search enumerates the
// Setup key itself).
bool AddProductFromRegistry(HKEY setupKey, const std::string& subkeyName);

// One [Ident] value of an information file: a missing key gives the default
// whole, a present value is cut to the width.
std::string ReadIdentValue(const std::string& file, const char* key, const char* defaultValue, size_t width);
