/*
 * Decodes an icon's PNG images on its first load and keeps them for the life of the process in one
 * map by id, guarded by one mutex. A handle is the address of a map entry's object, and the
 * functions that take one accept it only after finding that address in the map. Pixmaps and window
 * icons are then built from the stored images, which no longer change.
 */
#include "platform/resource/resource_icons.h"
#include "platform/resource/resource_image.h"

#include <QImage>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/resource/icon_handle.h"
#include "platform/resource/resource_tables.h"

namespace {

struct IconImages {
    int id;
    std::vector<QImage> images;  // ascending size
};

std::mutex g_mutex;

std::map<int, std::unique_ptr<IconImages>>& Loaded() {
    static std::map<int, std::unique_ptr<IconImages>> map;
    return map;
}

// Compares addresses without dereferencing the handle, so a cursor handle, which has the same
// type, just gives null. The result stays usable after the lock is released because entries are
// never erased. The mutex is not recursive: do not call this while holding it.
const IconImages* Lookup(HICON icon) {
    if (!icon) return nullptr;
    std::lock_guard lock(g_mutex);
    for (const auto& [id, images] : Loaded())
        if (reinterpret_cast<HICON>(images.get()) == icon) return images.get();
    return nullptr;
}

}  // namespace

HICON LoadIconA(HINSTANCE, LPCSTR iconName) {
    auto value = reinterpret_cast<std::uintptr_t>(iconName);
    if (value == 0 || value > 0xFFFF) {  // named icons: none here
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    int id = static_cast<int>(value);
    std::lock_guard lock(g_mutex);
    auto& loaded = Loaded();
    if (auto it = loaded.find(id); it != loaded.end()) return reinterpret_cast<HICON>(it->second.get());
    const velt::ui::IconResourceData* data = velt::ui::FindIconResource(id);
    if (!data) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto images = std::make_unique<IconImages>();
    images->id = id;
    for (std::size_t i = 0; i < data->count; ++i) {
        const auto& d = data->images[i];
        QImage image = velt::ui::DecodeResourceImage(d.png, d.length, "PNG");
        if (!image.isNull()) images->images.push_back(image);
    }
    // Images that fail to decode were skipped; one good image is enough. An icon with none is not
    // stored, so IconPixmap can rely on back().
    if (images->images.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // IconPixmap needs this order: its first match is the smallest that fits, and back() is the
    // largest.
    std::sort(images->images.begin(), images->images.end(),
              [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
    // Moving the unique_ptr leaves the object in place, so this address stays valid.
    HICON handle = reinterpret_cast<HICON>(images.get());
    loaded[id] = std::move(images);
    return handle;
}

BOOL DestroyIcon(HICON icon) { return Lookup(icon) ? TRUE : FALSE; }

namespace velt::ui {

QPixmap IconPixmap(HICON icon, int size) {
    const IconImages* images = Lookup(icon);
    if (!images) return {};
    // The smallest image at least as large, scaled down if need be.
    const QImage* chosen = &images->images.back();
    // With widths 16, 32 and 48, size 20 takes 32 and shrinks it; size 64 finds none and enlarges
    // 48.
    for (const QImage& image : images->images)
        if (image.width() >= size) {
            chosen = &image;
            break;
        }
    QImage scaled = chosen->width() == size ? *chosen
                                            : chosen->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(scaled);
}

QIcon WindowIconOf(HICON bigIcon, HICON smallIcon) {
    QIcon icon;
    if (const IconImages* small = Lookup(smallIcon)) {
        // Splitting at 16 pixels lets one handle serve as both icons without adding an image
        // twice.
        for (const QImage& image : small->images)
            if (image.width() <= 16) icon.addPixmap(QPixmap::fromImage(image));
        if (icon.isNull()) icon.addPixmap(IconPixmap(smallIcon, 16));
    }
    if (const IconImages* big = Lookup(bigIcon)) {
        for (const QImage& image : big->images)
            if (image.width() > 16) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace velt::ui
