// One installed product of the publisher, as the readers found it.
#pragma once

#include <cstdint>
#include <string>

class CVELTProduct {
public:
    CVELTProduct() = default;
    virtual ~CVELTProduct();

    std::string Directory;     // ends with "\" when a reader made the record
    std::string Title;         // at most 259 characters
    std::string DirName;       // at most 11 characters, upper case
    std::string PatchPath;     // empty: nothing to apply
    std::string PatchDate;     // 8 characters, or "Unbekannt"
    std::string PatchVersion;  // four dotted numbers
    std::string Version;       // dotted
    bool Selected = true;
    std::uint32_t PatchSize = 0;
};
