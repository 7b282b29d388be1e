// How the banner window draws itself: the frame around it, the default
// picture, and the current ad's picture with its background (a solid
// colour, or a pattern sampled from the picture). The window keeps the
// state below and calls these from WM_PAINT (or with a client DC); none of
// them needs a network or a job thread. All run on the user-interface
// thread.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"

class CImage;
class CWnd;

// Frame styles.
constexpr int AD_FRAME_NONE = 0;
constexpr int AD_FRAME_FLAT = 1;      // in the frame colour
constexpr int AD_FRAME_ETCHED = 2;    // always 2 wide
constexpr int AD_FRAME_RAISED = 3;
constexpr int AD_FRAME_SUNKEN = 4;
constexpr int AD_FRAME_CALLBACK = 5;  // drawn by the callback

// Sample positions (both fields carry the code); 0 or more is an offset
// from the picture's top left corner.
constexpr int AD_SAMPLE_NONE = -1;
constexpr int AD_SAMPLE_UPPER_LEFT = -2;
constexpr int AD_SAMPLE_UPPER_RIGHT = -3;
constexpr int AD_SAMPLE_LOWER_LEFT = -4;
constexpr int AD_SAMPLE_LOWER_RIGHT = -5;

using AdFrameCallback = void (*)(CDC* dc, CWnd* banner);

struct AdFrame {
    int style = AD_FRAME_NONE;
    int width = 0;  // W: the frame's width, which the pictures keep clear of
    COLORREF colour = RGB(0, 0, 0);
    AdFrameCallback callback = nullptr;
};

// The background of one ad: its colour (CLR_NONE: the banner's default)
// or where its pattern is sampled.
struct AdBackground {
    COLORREF colour = CLR_NONE;
    int sampleX = AD_SAMPLE_NONE;
    int sampleY = AD_SAMPLE_NONE;
    int sampleBlock = 1;
};

// What the banner window keeps for its painting.
struct AdPaintState {
    AdFrame frame;
    COLORREF defaultBackground = RGB(255, 255, 255);
    UINT defaultBitmapId = 0;
    bool showDefaultPicture = false;
    // State is Idle: the default picture is not shown, only its background.
    bool idle = true;
    // The file of the ad on screen, and the one whose picture is loaded
    // ("" makes the next paint load the current file again).
    std::string currentImagePath;
    std::string loadedImagePath;
    std::unique_ptr<CImage> loadedImage;
    // Milliseconds the last picture took to load: the rotation lets the
    // window's thread do other work for several times that before the next.
    DWORD lastLoadTicks = 0;

    AdPaintState();
    ~AdPaintState();
    AdPaintState(const AdPaintState&) = delete;
    AdPaintState& operator=(const AdPaintState&) = delete;
};

// What the painting needs of the banner window.
class CAdPaintSite {
public:
    virtual ~CAdPaintSite() = default;
    // The window's frame drawing (overridable there); DrawAdFrame draws the
    // frame styles.
    virtual void DrawFrame(CDC* dc, const RECT* rect) = 0;
    // The image cache's record that a picture is shown, once per picture
    // loaded.
    virtual void RecordImageUse(const std::string& path) = 0;
};

// The frame settings: width 0 for style 0, 2 for style 2, else width; the
// colour only when it is not CLR_NONE (-1). The window invalidates itself
// with erasing afterwards.
void SetAdFrame(AdFrame& frame, int style, int width, COLORREF colour, AdFrameCallback callback);

// The frame inside rect: L = left, T = top, R = left + right - 1,
// B = top + bottom - 1 (for the client rectangle, the last column and row).
// Style 5 calls the callback with (dc, banner).
void DrawAdFrame(CDC* dc, const RECT* rect, const AdFrame& frame, CWnd* banner);

// The inner area in the default background, the frame, and, unless idle,
// the default bitmap at (W, W), cut to the inner area (MERGECOPY).
void PaintDefault(CDC* dc, const RECT& client, const AdPaintState& state, CAdPaintSite& site);

// Loads the current file when it is not the loaded one (recording its use,
// or deleting a file that gives no picture), then the frame and the
// picture with its background; the default picture (when shown) while
// there is no picture.
void PaintAd(CDC* dc, const RECT& client, AdPaintState& state, const AdBackground& background, CAdPaintSite& site);

// A picture from a cached file: the format by the extension in lower case
// (jpg, jpeg, gif, png, bmp; GIF and PNG give no usable picture). Null
// when the extension is unknown or the picture has no positive size.
std::unique_ptr<CImage> CreateAdImage(const std::string& path);

// The picture unscaled at (left, top) in its palette, cut to width x
// height, and the rest of that area to its right and below it filled
// with the background colour, or with a pattern of the n x n block at the
// sample position tiled over an 8 x 8 brush.
void DrawAdImage(CDC* dc, CImage& image, int left, int top, int width, int height, int sampleX, int sampleY,
                 int block, COLORREF background);
