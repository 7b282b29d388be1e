/*
 * Keeps the product records of the process in one list that owns them. AddProduct appends a
 * record, GetAt hands out references to it, and callers change fields such as Selected through
 * those. ProductList gives everybody the same instance, and nothing here locks it.
 */
#include "products/product_list.h"

#include <stdexcept>

#include "platform/core/text.h"

CVELTProductList::~CVELTProductList() { RemoveAll(); }

void CVELTProductList::AddProduct(const std::string& title, const std::string& dirName, const std::string& directory,
                                  const std::string& patchDate, const std::string& patchVersion,
                                  const std::string& version) {
    // The array grows by ten records at a time.
    if (products_.size() == products_.capacity()) products_.reserve(products_.size() + 10);
    // PatchPath, Selected and PatchSize keep their defaults: empty, true and 0. Records live on
    // the heap, so references from GetAt survive growth.
    auto record = std::make_unique<CVELTProduct>();
    record->Title = title;
    record->DirName = velt::ToUpperAscii(dirName);
    record->Directory = directory;
    record->PatchDate = patchDate;
    record->PatchVersion = patchVersion;
    record->Version = version;
    products_.push_back(std::move(record));
}

CVELTProduct& CVELTProductList::GetAt(int index) {
    if (index < 0 || index >= GetCount()) throw std::out_of_range("product index");
    return *products_[static_cast<size_t>(index)];
}

const CVELTProduct& CVELTProductList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) throw std::out_of_range("product index");
    return *products_[static_cast<size_t>(index)];
}

void CVELTProductList::RemoveAll() {
    // Destroys the records, so references obtained from GetAt are dead afterwards.
    products_.clear();
    products_.shrink_to_fit();
}

CVELTProductList& ProductList() {
    // Built on first use and destroyed at exit, after everything that was
    // constructed before it.
    static CVELTProductList list;
    return list;
}
