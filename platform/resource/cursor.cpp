#include "platform/resource/cursor.h"

#include <QCursor>
#include <QGuiApplication>

#include "platform/core/last_error.h"

namespace {

struct SystemCursor {
    WORD id;
    Qt::CursorShape shape;
};

constexpr SystemCursor kCursors[] = {
    {32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},     {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},     {32516, Qt::UpArrowCursor},   {32642, Qt::SizeFDiagCursor},
    {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},
    {32646, Qt::SizeAllCursor},   {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
    {32650, Qt::BusyCursor},      {32651, Qt::WhatsThisCursor},
};

// A cursor handle is its system id with a tag, never a pointer.
constexpr std::uintptr_t kTag = 0x70000;

HCURSOR HandleOf(WORD id) { return reinterpret_cast<HCURSOR>(kTag | id); }

const SystemCursor* Lookup(HCURSOR h) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    if ((v & ~std::uintptr_t{0xFFFF}) != kTag) return nullptr;
    for (const auto& c : kCursors)
        if (c.id == (v & 0xFFFF)) return &c;
    return nullptr;
}

HCURSOR g_current = nullptr;
bool g_overriding = false;  // one override cursor of ours is on Qt's stack

void Apply(const SystemCursor* c) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        g_overriding = false;
        return;
    }
    // A new QApplication starts without the override of an earlier one.
    g_overriding = g_overriding && QGuiApplication::overrideCursor();
    bool wantOverride = !c || c->shape != Qt::ArrowCursor;
    QCursor cursor(c ? c->shape : Qt::BlankCursor);
    if (wantOverride && g_overriding) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else if (wantOverride) {
        QGuiApplication::setOverrideCursor(cursor);
        g_overriding = true;
    } else if (g_overriding) {
        QGuiApplication::restoreOverrideCursor();
        g_overriding = false;
    }
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    auto v = reinterpret_cast<std::uintptr_t>(cursorName);
    if (v <= 0xFFFF) {
        for (const auto& c : kCursors)
            if (c.id == v) return HandleOf(c.id);
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = g_current;
    const SystemCursor* c = Lookup(cursor);
    if (cursor && !c) return previous;  // not a cursor of ours: nothing changes
    g_current = cursor;
    // A null cursor hides it, as on Windows.
    Apply(c);
    return previous;
}
