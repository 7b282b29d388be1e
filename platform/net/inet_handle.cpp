#include "platform/net/inet_handle.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace velt::net {

namespace {

struct Entry {
    std::shared_ptr<InetHandle> object;
    HINTERNET parent;
};

struct Table {
    std::mutex mutex;
    std::map<HINTERNET, Entry> entries;
    // Far from the small values of the kernel handle table, so that a
    // kernel HANDLE passed here by mistake is not taken for ours.
    std::uintptr_t next = 0xCC000000u;
};

Table& TheTable() {
    static Table* table = new Table;  // outlives handles closed at exit
    return *table;
}

}  // namespace

HINTERNET RegisterInetHandle(std::shared_ptr<InetHandle> object, HINTERNET parent) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    HINTERNET h = reinterpret_cast<HINTERNET>(t.next);
    t.next += 4;
    t.entries[h] = Entry{std::move(object), parent};
    return h;
}

std::shared_ptr<InetHandle> LookupInetHandle(HINTERNET h) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(h);
    if (it == t.entries.end()) return nullptr;
    return it->second.object;
}

bool CloseInetHandle(HINTERNET h) {
    std::vector<std::shared_ptr<InetHandle>> closing;  // children before parents
    {
        Table& t = TheTable();
        std::lock_guard lock(t.mutex);
        if (!t.entries.count(h)) return false;
        std::vector<HINTERNET> order{h};
        for (size_t i = 0; i < order.size(); ++i) {
            for (auto& [child, entry] : t.entries)
                if (entry.parent == order[i]) order.push_back(child);
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            auto found = t.entries.find(*it);
            closing.push_back(std::move(found->second.object));
            t.entries.erase(found);
        }
    }
    for (auto& object : closing) {
        object->closed_.store(true);
        object->OnClose();
    }
    // Children are released first: a file ends its transfer before its
    // connection goes away.
    for (auto& object : closing) object.reset();
    return true;
}

}  // namespace velt::net
