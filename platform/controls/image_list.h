// Image lists: rows of equal-sized images, for list views' state and
// small images.
#pragma once

#include <memory>

#include "platform/core/wintypes.h"
#include "platform/gdi/gdi.h"

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

constexpr UINT ILC_MASK = 0x0001u;
constexpr UINT ILC_COLOR = 0x0000u;
constexpr UINT ILC_COLOR8 = 0x0008u;
constexpr UINT ILC_COLOR24 = 0x0018u;
constexpr UINT ILC_COLOR32 = 0x0020u;

namespace velt::ui {
struct ImageListData;
}

class CImageList {
public:
    CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    ~CImageList();

    // An empty list of images cx by cy pixels.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // From bitmap resource bitmapId, cut into images cx pixels wide (as
    // high as the bitmap); pixels of colour mask are transparent (CLR_NONE:
    // none). Fails with ERROR_RESOURCE_NAME_NOT_FOUND.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    // Appends the bitmap's images; returns the index of the first, -1 on
    // failure.
    int Add(CBitmap* bitmap, COLORREF mask);
    int GetImageCount() const;
    BOOL DeleteImageList();
    HIMAGELIST GetSafeHandle() const;
    HIMAGELIST m_hImageList = nullptr;

    velt::ui::ImageListData* Data() const { return data_.get(); }

private:
    std::unique_ptr<velt::ui::ImageListData> data_;
};
