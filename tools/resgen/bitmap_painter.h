// The program's bitmaps: the list views' check boxes and the wizard's
// header pictures.
#pragma once

#include <QImage>
#include <vector>

namespace velt::resgen {

// The ids PaintBitmap knows.
std::vector<int> BitmapIds();
// 130: two 16x16 check boxes side by side, empty and ticked, on pure red
// (the colour that the image list makes transparent). 134 and 145: the
// wizard frame's side and header pictures in 256 colours, at the size of
// their controls (resources/frame_layout.h).
QImage PaintBitmap(int id);

}  // namespace velt::resgen
