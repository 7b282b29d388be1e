// The program's animation clips, as strips of frames.
#pragma once

#include <QImage>
#include <vector>

namespace velt::resgen {

struct Clip {
    QImage strip;  // the frames side by side, with alpha
    int frameWidth;
    int frameCount;
    int frameMs;
};

std::vector<int> AnimationIds();
// 138: a magnifying glass searching over a row of folders (the search).
// 142: a sheet of paper flying from a globe to a computer (a transfer).
Clip PaintAnimation(int id);

}  // namespace velt::resgen
