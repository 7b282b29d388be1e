#include "platform/controls/animate_ctrl.h"

#include <cstdint>

#include "platform/controls/animation_widget.h"

namespace {

velt::ui::AnimationWidget* View(const CWnd* w) { return dynamic_cast<velt::ui::AnimationWidget*>(w->GetWidget()); }

// 0xFFFF and -1 both mean "the last frame" / "without end".
int Count(UINT v) { return (v == 0xFFFFu || v == static_cast<UINT>(-1)) ? -1 : static_cast<int>(v); }

}  // namespace

BOOL CAnimateCtrl::Open(UINT resourceId) {
    velt::ui::AnimationWidget* v = View(this);
    return v && v->Open(static_cast<int>(resourceId)) ? TRUE : FALSE;
}

BOOL CAnimateCtrl::Open(LPCSTR resourceName) {
    auto id = reinterpret_cast<std::uintptr_t>(resourceName);
    if (!resourceName || id > 0xFFFF) return FALSE;  // clips are found by number only
    return Open(static_cast<UINT>(id));
}

BOOL CAnimateCtrl::Play(UINT from, UINT to, UINT repeat) {
    velt::ui::AnimationWidget* v = View(this);
    return v && v->Play(static_cast<int>(from & 0xFFFF), Count(to), Count(repeat)) ? TRUE : FALSE;
}

BOOL CAnimateCtrl::Stop() {
    velt::ui::AnimationWidget* v = View(this);
    return v && v->Stop() ? TRUE : FALSE;
}

BOOL CAnimateCtrl::Close() {
    velt::ui::AnimationWidget* v = View(this);
    if (!v) return FALSE;
    v->Close();
    return TRUE;
}

BOOL CAnimateCtrl::Seek(UINT frame) {
    velt::ui::AnimationWidget* v = View(this);
    return v && v->Seek(static_cast<int>(frame)) ? TRUE : FALSE;
}

BOOL CAnimateCtrl::IsPlaying() const {
    velt::ui::AnimationWidget* v = View(this);
    return v && v->IsPlaying() ? TRUE : FALSE;
}
