// The widget behind an animation control.
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/core/wintypes.h"

namespace velt::ui {

class AnimationWidget : public QWidget {
public:
    AnimationWidget(QWidget* parent, DWORD style);

    bool Open(int resourceId);
    void Close();
    bool Play(int from, int to, int repeat);  // to < 0: last; repeat < 0: forever
    bool Stop();
    bool Seek(int frame);
    bool IsOpen() const { return !frames_.empty(); }
    bool IsPlaying() const { return timer_.isActive(); }
    int CurrentFrame() const { return current_; }
    int FrameCount() const { return static_cast<int>(frames_.size()); }

    // ACN_START, ACN_STOP.
    std::function<void(WORD code)> notify;

    // The frame last painted (-1: none yet).
    int PaintedFrame() const { return painted_; }

    // Advances every playing clip by the frames that are due by now and
    // paints them at once. Long work that blocks the event loop gets its
    // clips moving through the window updates it asks for, as a clip that
    // plays on its own timer thread would on Windows.
    static void AdvancePlaying();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Step();
    void Restart();

    DWORD style_;
    std::vector<QPixmap> frames_;
    QTimer timer_;
    int current_ = 0;
    int from_ = 0;
    int to_ = 0;
    int repeatsLeft_ = 0;  // < 0: without end
    int painted_ = -1;
    std::chrono::steady_clock::time_point lastStep_{};
};

}  // namespace velt::ui
