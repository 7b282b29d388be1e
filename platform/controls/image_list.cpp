/*
 * Builds lists of equal-sized pixmaps by cutting bitmap strips from left to right, with one colour
 * optionally turned transparent. Both ways of filling a list, from a resource and from a CBitmap,
 * go through Cut. A list has to be created before images can be added, and creating it again fails
 * until DeleteImageList has run.
 */
#include "platform/controls/image_list.h"

#include <QBitmap>
#include <QImage>

#include "platform/core/last_error.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/controls/image_list_data.h"

namespace {

// The images of a strip, with the mask colour made transparent.
std::vector<QPixmap> Cut(const QImage& strip, int cx, int cy, COLORREF mask) {
    std::vector<QPixmap> out;
    if (cx <= 0 || strip.isNull()) return out;
    QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    if (mask != CLR_NONE) {
        QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
        for (int y = 0; y < source.height(); ++y) {
            // ARGB32 makes each pixel one QRgb, so a scan line can be edited in place. The
            // comparison leaves out alpha; a match becomes 0, which is fully transparent.
            auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
            for (int x = 0; x < source.width(); ++x)
                if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF)) line[x] = 0;
        }
    }
    // Only whole images are taken: a strip 70 pixels wide with cx 16 gives four, and the last 6
    // columns are dropped.
    for (int x = 0; x + cx <= source.width(); x += cx)
        out.push_back(QPixmap::fromImage(source.copy(x, 0, cx, std::min(cy, source.height()))));
    return out;
}

}  // namespace

CImageList::CImageList() = default;
// Defined here, where ImageListData is complete, because the unique_ptr cannot delete the type the
// header only declares.
CImageList::~CImageList() = default;

BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
    if (data_ || cx <= 0 || cy <= 0) return FALSE;
    data_ = std::make_unique<velt::ui::ImageListData>();
    data_->cx = cx;
    data_->cy = cy;
    // The handle is the address of data_, which stays the owner, so it must be cleared whenever
    // data_ is reset.
    m_hImageList = reinterpret_cast<HIMAGELIST>(data_.get());
    return TRUE;
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
    if (data_ || cx <= 0) return FALSE;
    QImage strip = velt::ui::BitmapResourceImage(static_cast<int>(bitmapId));
    if (strip.isNull()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    if (!Create(cx, strip.height(), ILC_COLOR | ILC_MASK, 0, grow)) return FALSE;
    data_->images = Cut(strip, cx, strip.height(), mask);
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    if (!data_ || !bitmap) return -1;
    QImage* image = velt::ui::BitmapImage(*bitmap);
    if (!image) return -1;
    std::vector<QPixmap> more = Cut(*image, data_->cx, data_->cy, mask);
    if (more.empty()) return -1;
    int first = static_cast<int>(data_->images.size());
    data_->images.insert(data_->images.end(), more.begin(), more.end());
    return first;
}

int CImageList::GetImageCount() const { return data_ ? static_cast<int>(data_->images.size()) : 0; }

BOOL CImageList::DeleteImageList() {
    if (!data_) return FALSE;
    data_.reset();
    m_hImageList = nullptr;
    return TRUE;
}

HIMAGELIST CImageList::GetSafeHandle() const { return m_hImageList; }
