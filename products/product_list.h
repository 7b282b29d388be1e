// The process-wide ordered list of product records. Records are only ever
// appended, so a record's index is its position in the order of addition and
// the list pages can address rows by index.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "products/product.h"

class CVELTProductList {
public:
    CVELTProductList() = default;
    ~CVELTProductList();
    CVELTProductList(const CVELTProductList&) = delete;
    CVELTProductList& operator=(const CVELTProductList&) = delete;

    // Appends a record with PatchPath empty, Selected true and PatchSize 0;
    // the short name is stored in upper case.
    void AddProduct(const std::string& title, const std::string& dirName, const std::string& directory,
                    const std::string& patchDate, const std::string& patchVersion, const std::string& version);

    int GetCount() const { return static_cast<int>(products_.size()); }
    // The record at an index in [0, GetCount()).
    CVELTProduct& GetAt(int index);
    const CVELTProduct& GetAt(int index) const;

    void RemoveAll();

    // Set by the readers just before they add a record; never cleared.
    bool ProductsFound = false;

private:
    std::vector<std::unique_ptr<CVELTProduct>> products_;
};

// The one list of the process.
CVELTProductList& ProductList();
