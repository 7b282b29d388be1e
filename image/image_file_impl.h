// A body that comes from a file: it keeps the file's name.
#pragma once

#include <string>

#include "image/image_impl.h"

class CImageFileImpl : public CImageImpl {
public:
    explicit CImageFileImpl(std::string fileName) : fileName_(std::move(fileName)) {}
    const std::string& GetFileName() const { return fileName_; }

protected:
    // A non-empty name given to Load or Save replaces the one kept.
    const std::string& NameFor(const std::string& given) {
        if (!given.empty()) fileName_ = given;
        return fileName_;
    }

private:
    std::string fileName_;
};
