/*
 * Turns X requests about single windows into plain values, and builds the list of top-level
 * clients from them. Most reads go through GetProperty or GetAttributes, where a vanished window
 * becomes an empty result, as windows belong to other programs and can disappear between two
 * calls. ClientsTopDown prefers the window manager's own list and otherwise walks the root's
 * children. Functions that change or send something only queue the request, so the caller must
 * Sync the lock afterwards.
 */
#include "platform/windows/x_window.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/core/text.h"

namespace velt::x11 {

namespace {

// xcb allocates replies with malloc, so they must be released with free and not delete.
struct Freer {
    void operator()(void* p) const { free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Freer>;

struct Property {
    xcb_atom_t type = XCB_NONE;
    uint8_t format = 0;
    std::string bytes;
};

// Whole property value up to maxLongs 32-bit units; nullopt when the window
// is gone or the property is missing.
std::optional<Property> GetProperty(Lock& x, xcb_window_t w, xcb_atom_t property, uint32_t maxLongs = 4096) {
    // Atom gives 0 when the server did not answer; asking for that property could only produce an
    // error.
    if (!property) return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    // The length counts units of four bytes, so the default of 4096 reads at most 16384 bytes and
    // the rest of a longer value is dropped.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.conn(), xcb_get_property(x.conn(), 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxLongs), &error));
    free(error);
    if (!reply || reply->type == XCB_NONE) return std::nullopt;
    Property p;
    p.type = reply->type;
    p.format = reply->format;
    const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    p.bytes.assign(data, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    return p;
}

// xcb packs 32-bit items in four bytes each, so 12 bytes give three values. A property of another
// format gives an empty list rather than misread numbers.
std::vector<uint32_t> Longs(const Property& p) {
    std::vector<uint32_t> out;
    if (p.format != 32) return out;
    out.resize(p.bytes.size() / 4);
    std::memcpy(out.data(), p.bytes.data(), out.size() * 4);
    return out;
}

std::optional<uint32_t> FirstLong(Lock& x, xcb_window_t w, const char* name) {
    auto p = GetProperty(x, w, x.Atom(name), 1);
    if (!p) return std::nullopt;
    auto v = Longs(*p);
    if (v.empty()) return std::nullopt;
    return v[0];
}

std::vector<xcb_window_t> Children(Lock& x, xcb_window_t w) {
    Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(x.conn(), xcb_query_tree(x.conn(), w), nullptr));
    if (!reply) return {};
    xcb_window_t* c = xcb_query_tree_children(reply.get());
    return std::vector<xcb_window_t>(c, c + xcb_query_tree_children_length(reply.get()));
}

// The client inside a frame of a window manager that keeps no EWMH list.
std::optional<xcb_window_t> ClientInFrame(Lock& x, xcb_window_t frame, int depth) {
    if (depth == 0) return std::nullopt;
    auto kids = Children(x, frame);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto a = GetAttributes(x, *it);
        if (!a || a->mapState != XCB_MAP_STATE_VIEWABLE) continue;
        if (ClassName(x, *it)) return *it;
        if (auto inner = ClientInFrame(x, *it, depth - 1)) return inner;
    }
    return std::nullopt;
}

xcb_client_message_event_t ClientMessage(xcb_window_t w, xcb_atom_t type, const uint32_t (&data)[5]) {
    xcb_client_message_event_t e;
    // Clears the fields not set below, since the whole 32-byte event goes over the wire.
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = type;
    for (int i = 0; i < 5; ++i) e.data.data32[i] = data[i];
    return e;
}

}  // namespace

std::optional<Attributes> GetAttributes(Lock& x, xcb_window_t w) {
    if (!w) return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(x.conn(), xcb_get_window_attributes(x.conn(), w), &error));
    free(error);
    if (!reply) return std::nullopt;
    return Attributes{reply->map_state, reply->override_redirect != 0};
}

bool Exists(Lock& x, xcb_window_t w) { return GetAttributes(x, w).has_value(); }

std::optional<std::string> ClassName(Lock& x, xcb_window_t w) {
    auto p = GetProperty(x, w, XCB_ATOM_WM_CLASS, 256);
    if (!p || p->format != 8) return std::nullopt;
    // "instance\0class\0"
    const std::string& b = p->bytes;
    size_t first = b.find('\0');
    // Without a separator the class is empty but present, so the window still counts as a client,
    // unlike one with no WM_CLASS.
    if (first == std::string::npos) return std::string();
    size_t end = b.find('\0', first + 1);
    // For "xterm\0XTerm\0" first is 5 and end is 11, so five characters from position 6 give
    // "XTerm". If the last zero is missing, everything after the first one is taken.
    return Latin1ToCp1252(std::string_view(b).substr(first + 1, end == std::string::npos ? end : end - first - 1));
}

std::string Title(Lock& x, xcb_window_t w) {
    xcb_atom_t utf8 = x.Atom("UTF8_STRING");
    // An empty _NET_WM_NAME is still an answer and does not fall back to WM_NAME. Should the
    // UTF8_STRING atom be 0, no type equals it, because GetProperty rejects type 0.
    if (auto p = GetProperty(x, w, x.Atom("_NET_WM_NAME")); p && p->format == 8 && p->type == utf8)
        return Utf8ToCp1252(p->bytes);
    auto p = GetProperty(x, w, XCB_ATOM_WM_NAME);
    if (!p || p->format != 8) return {};
    // STRING is Latin-1; COMPOUND_TEXT agrees with it in the common part.
    return p->type == utf8 ? Utf8ToCp1252(p->bytes) : Latin1ToCp1252(p->bytes);
}

bool SupportsProtocol(Lock& x, xcb_window_t w, const char* protocol) {
    xcb_atom_t wanted = x.Atom(protocol);
    auto p = GetProperty(x, w, x.Atom("WM_PROTOCOLS"), 64);
    if (!p || !wanted) return false;
    for (uint32_t atom : Longs(*p))
        if (atom == wanted) return true;
    return false;
}

std::optional<uint32_t> WmState(Lock& x, xcb_window_t w) { return FirstLong(x, w, "WM_STATE"); }

void SetWmState(Lock& x, xcb_window_t w, uint32_t state) {
    xcb_atom_t atom = x.Atom("WM_STATE");
    if (!atom) return;
    // ICCCM lays WM_STATE out as the state and an icon window, here none; the atom serves as both
    // property and type.
    const uint32_t data[2] = {state, XCB_NONE};
    xcb_change_property(x.conn(), XCB_PROP_MODE_REPLACE, w, atom, atom, 32, 2, data);
}

bool HasWindowManager(Lock& x) {
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(x.conn(), xcb_get_window_attributes(x.conn(), x.root()), nullptr));
    // The mask combines the selections of all clients, so redirection held by another program
    // shows up here.
    return reply && (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

std::optional<xcb_window_t> EwmhManager(Lock& x) {
    // The root names the manager's window, which names itself while it lives.
    auto check = FirstLong(x, x.root(), "_NET_SUPPORTING_WM_CHECK");
    if (!check || !*check) return std::nullopt;
    auto self = FirstLong(x, *check, "_NET_SUPPORTING_WM_CHECK");
    if (!self || *self != *check) return std::nullopt;
    return *check;
}

std::vector<xcb_window_t> ClientsTopDown(Lock& x) {
    std::vector<xcb_window_t> out;
    if (EwmhManager(x)) {
        if (auto p = GetProperty(x, x.root(), x.Atom("_NET_CLIENT_LIST_STACKING"))) {
            auto bottomUp = Longs(*p);
            // EWMH orders this list from bottom to top, hence the reverse walk. Entries whose
            // window has gone since the manager wrote it are dropped.
            for (auto it = bottomUp.rbegin(); it != bottomUp.rend(); ++it)
                if (Exists(x, *it)) out.push_back(*it);
            // An empty list from the manager is final; only a missing property leads to the walk
            // below.
            return out;
        }
    }
    // No list of the window manager: the root's children, bottom to top.
    // The questions for every child go out together, then the answers are
    // read, so a walk costs two round trips rather than two per window.
    auto kids = Children(x, x.root());
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_property_cookie_t> classCookies;
    for (xcb_window_t k : kids) {
        attributeCookies.push_back(xcb_get_window_attributes(x.conn(), k));
        // A length of 0 fetches no value, but the reply still carries the type, which is enough to
        // know whether WM_CLASS exists.
        classCookies.push_back(xcb_get_property(x.conn(), 0, k, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    }
    struct Child {
        std::optional<Attributes> attributes;
        bool hasClass = false;
    };
    std::vector<Child> children(kids.size());
    // Both replies are collected even when the window is gone, because an unread reply would stay
    // stored in the connection. Index i ties the cookies to kids[i].
    for (size_t i = 0; i < kids.size(); ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(x.conn(), attributeCookies[i], nullptr));
        Reply<xcb_get_property_reply_t> c(xcb_get_property_reply(x.conn(), classCookies[i], nullptr));
        if (a) children[i].attributes = Attributes{a->map_state, a->override_redirect != 0};
        children[i].hasClass = c && c->type != XCB_NONE;
    }
    // Counts three children as 2, 1, 0 and makes no pass for none, without the unsigned index
    // dropping below zero inside the loop.
    for (size_t i = kids.size(); i-- > 0;) {
        const Child& c = children[i];
        // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
        // not top-level clients.
        if (!c.attributes || c.attributes->overrideRedirect) continue;
        bool viewable = c.attributes->mapState == XCB_MAP_STATE_VIEWABLE;
        if (c.hasClass) {
            // Minimised without a window manager: we marked it iconic ourselves.
            if (viewable || WmState(x, kids[i]) == kIconicState) out.push_back(kids[i]);
        } else if (viewable) {
            // A viewable child without a class is taken for a frame, and the client inside it is
            // listed in its place.
            if (auto client = ClientInFrame(x, kids[i], 3)) out.push_back(*client);
        }
    }
    return out;
}

// Climbs until the parent is the root: for a client in a frame, the first step moves to the frame
// and the second returns it. If a window vanishes on the way, the last one reached is returned; 16
// steps bound the climb.
xcb_window_t TopLevelAncestor(Lock& x, xcb_window_t w) {
    xcb_window_t cur = w;
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(x.conn(), xcb_query_tree(x.conn(), cur), nullptr));
        if (!reply || reply->parent == XCB_NONE || reply->parent == reply->root) return cur;
        cur = reply->parent;
    }
    return cur;
}

void SendToRoot(Lock& x, xcb_window_t w, xcb_atom_t type, const uint32_t (&data)[5]) {
    auto e = ClientMessage(w, type, data);
    xcb_send_event(x.conn(), 0, x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
}

// With an empty event mask the server delivers to the client that created the window, whatever
// events it selected.
void SendToWindow(Lock& x, xcb_window_t w, xcb_atom_t type, const uint32_t (&data)[5]) {
    auto e = ClientMessage(w, type, data);
    xcb_send_event(x.conn(), 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
}

// Goes through UTF-8 because the two sets differ from 0x80 to 0x9F. 0xE9 becomes 0xC3 0xA9; no
// byte needs more than two, which is what the reserve allows for.
std::string Latin1ToCp1252(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size() * 2);
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return Utf8ToCp1252(utf8);
}

}  // namespace velt::x11
