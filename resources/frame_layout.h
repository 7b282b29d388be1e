// The wizard frame's layout in dialog units, shared by its template and by
// the resource painter, which draws the frame's pictures at the size their
// controls take: the header picture across the frame's width and the side
// picture beside the pages. A picture narrower than its place would leave
// a strip where the banner covers the header.
#pragma once

namespace velt::res {

// The page area (the placeholder 1008), which every page's template matches
// in size, right of the side picture 1004; the header 1030 above them.
constexpr int kSideW = 38;
constexpr int kPageX = kSideW, kPageY = 42, kPageW = 323, kPageH = 150;
constexpr int kFrameW = kSideW + kPageW;
constexpr int kHeaderH = 41;

// The dialog base units of the frame's font (the desktop's sans-serif face,
// DejaVu Sans, at 8 points) that the pictures are drawn for.
constexpr int kFrameBaseX = 7;
constexpr int kFrameBaseY = 13;

// Dialog units to pixels at those base units, rounded as MulDiv rounds.
constexpr int FramePixelsX(int units) { return (units * kFrameBaseX + 2) / 4; }
constexpr int FramePixelsY(int units) { return (units * kFrameBaseY + 4) / 8; }

}  // namespace velt::res
