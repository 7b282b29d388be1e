// HINTERNET handles: objects in one process-wide table, each with the
// handle it was opened under. Closing a handle closes its children first.
#pragma once

#include <atomic>
#include <memory>

#include "platform/net/wininet.h"

namespace velt::net {

class InetHandle {
public:
    virtual ~InetHandle() = default;
    virtual DWORD HandleType() const = 0;
    // Called once when the handle is closed, possibly while another thread
    // still works on the object: must only stop that work, not free it.
    virtual void OnClose() {}

    bool IsClosed() const { return closed_.load(); }
    DWORD_PTR context = 0;

private:
    friend bool CloseInetHandle(HINTERNET);
    std::atomic<bool> closed_{false};
};

// Never null. ERROR_INTERNET_OUT_OF_HANDLES is not expected in practice.
HINTERNET RegisterInetHandle(std::shared_ptr<InetHandle> object, HINTERNET parent);
std::shared_ptr<InetHandle> LookupInetHandle(HINTERNET h);
template <class T>
std::shared_ptr<T> LookupInetHandleAs(HINTERNET h) {
    return std::dynamic_pointer_cast<T>(LookupInetHandle(h));
}
// Closes the handle and every handle opened under it; false when unknown.
bool CloseInetHandle(HINTERNET h);

}  // namespace velt::net

namespace velt::net {

// The handle as a T: ERROR_INVALID_HANDLE for an unknown handle and
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE for another kind.
template <class T>
std::shared_ptr<T> LookupInetHandleOf(HINTERNET h, DWORD* error) {
    auto object = LookupInetHandle(h);
    if (!object) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed) *error = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
    return typed;
}

}  // namespace velt::net
