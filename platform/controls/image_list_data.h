// The images of a CImageList on the Qt side.
#pragma once

#include <QPixmap>
#include <vector>

namespace velt::ui {

struct ImageListData {
    int cx = 0;
    int cy = 0;
    std::vector<QPixmap> images;
};

}  // namespace velt::ui
