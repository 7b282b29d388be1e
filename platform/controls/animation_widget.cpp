#include "platform/controls/animation_widget.h"
#include "platform/resource/resource_image.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "platform/controls/animate_ctrl.h"
#include "platform/user/wnd_state.h"
#include "platform/user/window_styles.h"
#include "platform/resource/resource_tables.h"

namespace velt::ui {

namespace {

// The clips that play now, for AdvancePlaying.
std::vector<QPointer<AnimationWidget>>& Playing() {
    static std::vector<QPointer<AnimationWidget>> playing;
    return playing;
}

}  // namespace

void AnimationWidget::AdvancePlaying() {
    auto& playing = Playing();
    playing.erase(std::remove_if(playing.begin(), playing.end(),
                                 [](const QPointer<AnimationWidget>& w) { return !w || !w->IsPlaying(); }),
                  playing.end());
    const auto now = std::chrono::steady_clock::now();
    for (QPointer<AnimationWidget> w : std::vector<QPointer<AnimationWidget>>(playing)) {
        if (!w || !w->IsPlaying()) continue;
        const auto interval = std::chrono::milliseconds(std::max(1, w->timer_.interval()));
        // At most one round of the clip: a longer block skips whole rounds.
        auto due = (now - w->lastStep_) / interval;
        due = std::min<decltype(due)>(due, static_cast<decltype(due)>(w->frames_.size()));
        if (due <= 0) continue;
        for (decltype(due) i = 0; i < due && w && w->IsPlaying(); ++i) w->Step();
        if (!w) continue;
        w->lastStep_ = now;
        if (w->isVisible() && w->painted_ != w->current_) w->repaint();
    }
}

AnimationWidget::AnimationWidget(QWidget* parent, DWORD style) : QWidget(parent), style_(style) {
    // Only a clip that exists can play, so the windows learn of clips here.
    SetUpdateWindowHook(&AnimationWidget::AdvancePlaying);
    setAutoFillBackground(!(style & ACS_TRANSPARENT));
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        lastStep_ = std::chrono::steady_clock::now();
        Step();
    });
}

bool AnimationWidget::Open(int resourceId) {
    Close();
    const AnimationResourceData* clip = FindAnimationResource(resourceId);
    if (!clip || clip->frameWidth <= 0 || clip->frameCount <= 0) return false;
    QImage strip = DecodeResourceImage(clip->png, clip->length, "PNG");
    if (strip.isNull()) return false;
    for (int i = 0; i < clip->frameCount && (i + 1) * clip->frameWidth <= strip.width(); ++i)
        frames_.push_back(QPixmap::fromImage(strip.copy(i * clip->frameWidth, 0, clip->frameWidth, strip.height())));
    if (frames_.empty()) return false;
    timer_.setInterval(std::max(1, clip->frameMs));
    current_ = 0;
    if (!(style_ & ACS_CENTER)) resize(frames_.front().size());
    update();
    if (style_ & ACS_AUTOPLAY) Play(0, -1, -1);
    return true;
}

void AnimationWidget::Close() {
    bool was = timer_.isActive();
    timer_.stop();
    frames_.clear();
    current_ = 0;
    update();
    if (was && notify) notify(ACN_STOP);
}

bool AnimationWidget::Play(int from, int to, int repeat) {
    if (frames_.empty()) return false;
    int last = static_cast<int>(frames_.size()) - 1;
    from_ = std::clamp(from, 0, last);
    to_ = (to < 0 || to > last) ? last : std::max(to, from_);
    repeatsLeft_ = repeat;
    if (repeat == 0) return true;
    current_ = from_;
    update();
    bool was = timer_.isActive();
    Restart();
    if (!was && notify) notify(ACN_START);
    return true;
}

void AnimationWidget::Restart() {
    timer_.start();
    lastStep_ = std::chrono::steady_clock::now();
    auto& playing = Playing();
    if (std::find(playing.begin(), playing.end(), this) == playing.end()) playing.push_back(this);
}

bool AnimationWidget::Stop() {
    if (!timer_.isActive()) return !frames_.empty();
    timer_.stop();
    if (notify) notify(ACN_STOP);
    return true;
}

bool AnimationWidget::Seek(int frame) {
    if (frames_.empty()) return false;
    Stop();
    current_ = std::clamp(frame, 0, static_cast<int>(frames_.size()) - 1);
    update();
    return true;
}

void AnimationWidget::Step() {
    if (current_ < to_) {
        ++current_;
    } else if (repeatsLeft_ < 0 || --repeatsLeft_ > 0) {
        current_ = from_;
    } else {
        Stop();
        return;
    }
    update();
}

void AnimationWidget::paintEvent(QPaintEvent*) {
    if (frames_.empty()) return;
    QPainter p(this);
    const QPixmap& frame = frames_[static_cast<std::size_t>(current_)];
    QPoint at = (style_ & ACS_CENTER) ? QPoint((width() - frame.width()) / 2, (height() - frame.height()) / 2)
                                      : QPoint(0, 0);
    p.drawPixmap(at, frame);
    painted_ = current_;
}

}  // namespace velt::ui
