// What the update engine needs of the download page and of the wizard frame
// around it: the page's controls, the frame's buttons, the details dialog,
// the banner and the message pump. The page implements it over its widgets;
// tests give the engine a recording view.
#pragma once

#include <string>

#include "platform/core/wintypes.h"

class CVELTDownloadView {
public:
    virtual ~CVELTDownloadView() = default;

    // The page's status line (control 1002).
    virtual void SetStatusLine(const std::string& text) = 0;

    // The product list (control 1022): rows of title and status word.
    virtual void DeleteAllRows() = 0;
    virtual void AddRow(const std::string& title, const std::string& status) = 0;
    virtual void SetRowStatus(int row, const std::string& status) = 0;
    virtual void RepaintList() = 0;

    // The progress bar (1013), 0 to 100.
    virtual void ShowProgressBar(bool show) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // The animation (1014): show it, open clip 142 and play it from its
    // first to its last frame without end.
    virtual void PlayAnimation() = 0;
    // Stops it; with close, hides it and closes its clip too.
    virtual void StopAnimation(bool hideAndClose) = 0;

    // Button 1018.
    virtual void SetStartButtonText(const std::string& caption) = 0;
    virtual void EnableStartButton(bool enable) = 0;
    virtual void ShowStartButton(bool show) = 0;

    // The frame's buttons: "< &Zurück" (1002), "&Weiter >" (1003) and 2.
    virtual void EnableFrameButton(int id, bool enable) = 0;
    virtual void SetFrameButtonText(int id, const std::string& caption) = 0;
    // Lets the frame create its banner when it has none yet.
    virtual void EnsureBanner() = 0;

    // Shows the details dialog modally over the information text at
    // textPath (the dialog deletes the file); returns its result, 2 for
    // "&Abbrechen".
    virtual int ShowDetails(const std::string& textPath) = 0;

    // The busy (IDC_APPSTARTING) or the arrow cursor.
    virtual void SetBusyCursor(bool busy) = 0;
    // PumpMessages of the application's main window.
    virtual void Pump() = 0;
    // A paint request (WM_PAINT) posted to the application's main window.
    virtual void PostPaint() = 0;
    // Repaints the page.
    virtual void Repaint() = 0;

    // Whether a progress call should reach the screen now. The page shows
    // at most a few dozen texts a second: a transfer makes one call per
    // 512-byte block, and a repaint for each would cost more than the
    // transfer itself. The last call of a transfer is always shown.
    virtual bool ProgressDue() = 0;

    // The page's window: owner of the message boxes, pumped by the session.
    virtual HWND Window() const = 0;

    // Sets the application's SelfUpdated flag.
    virtual void SetSelfUpdated() = 0;
    // The wizard around the page was closed (its window went away after it
    // was seen): the run stops as after "&Anhalten".
    virtual bool FrameClosed() { return false; }
};
