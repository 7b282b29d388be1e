#include "platform/registry/reg_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace velt {

namespace {
// How long one registry call waits for another process's transaction. It
// is real time, not personality time: it bounds contention, and a scaled
// bound would fail busy but healthy writers in tests that speed time up.
constexpr auto kLockWait = std::chrono::seconds(5);

bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

[[noreturn]] void Throw(sqlite3_stmt* st, int rc) {
    sqlite3* db = sqlite3_db_handle(st);
    throw RegDbError{rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
}
}  // namespace

RegDatabase::~RegDatabase() {
    if (!db_) return;
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
}

void RegDatabase::Abandon() {
    statements_.clear();
    db_ = nullptr;
}

bool RegDatabase::Open(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, &RegDatabase::OnBusy, this);
    // Switching to WAL needs a moment alone with the file; another process
    // opening it at the same time makes us try again.
    deadline_ = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (TryExec("PRAGMA journal_mode=WAL", rc)) break;
        if (!IsBusy(rc) || std::chrono::steady_clock::now() >= deadline_) {
            error = "cannot switch " + path + " to WAL: " + sqlite3_errmsg(db_);
            return false;
        }
    }
    // With WAL, NORMAL loses nothing when a process dies; only a power cut
    // can take back the last commits.
    if (!TryExec("PRAGMA synchronous=NORMAL", rc)) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

int RegDatabase::OnBusy(void* self, int attempt) {
    auto* db = static_cast<RegDatabase*>(self);
    auto now = std::chrono::steady_clock::now();
    if (now >= db->deadline_) return 0;
    // Short waits first, as a commit of the other side usually takes
    // microseconds; then a steady 10 ms.
    auto pause = std::chrono::microseconds(attempt < 10 ? 100 << (attempt / 2) : 10000);
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, db->deadline_ - now));
    return 1;
}

bool RegDatabase::TryExec(const char* sql, int& rc) {
    rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK;
}

// BEGIN, COMMIT and ROLLBACK run for every call: prepared once, not parsed each time.
bool RegDatabase::TryStep(const char* sql, int& rc) {
    sqlite3_stmt* st;
    try {
        st = Statement(sql);
    } catch (const RegDbError& e) {
        rc = e.code;
        return false;
    }
    rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    return rc == SQLITE_OK;
}

void RegDatabase::Exec(const char* sql) {
    int rc;
    if (!TryExec(sql, rc)) throw RegDbError{rc, sqlite3_errmsg(db_)};
}

sqlite3_stmt* RegDatabase::Statement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) throw RegDbError{rc, sqlite3_errmsg(db_)};
    statements_.emplace(sql, st);
    return st;
}

void RegDatabase::ResetStatements() {
    for (auto& [sql, st] : statements_) sqlite3_reset(st);
}

// What a caller learns when the other process kept the database past the
// wait: Windows' answer for a region locked by someone else.
static LSTATUS BusyOrFailed(int rc) {
    return IsBusy(rc) ? static_cast<LSTATUS>(ERROR_LOCK_VIOLATION) : static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED);
}

LSTATUS RegDatabase::Transact(bool write, const std::function<LSTATUS()>& body) {
    if (!db_) return ERROR_REGISTRY_IO_FAILED;
    deadline_ = std::chrono::steady_clock::now() + kLockWait;
    for (int attempt = 0;; ++attempt) {
        int rc;
        if (!TryStep(write ? "BEGIN IMMEDIATE" : "BEGIN", rc)) {
            if (IsBusy(rc) && OnBusy(this, attempt)) continue;
            return BusyOrFailed(rc);
        }
        LSTATUS status;
        try {
            status = body();
        } catch (const RegDbError& e) {
            ResetStatements();
            TryStep("ROLLBACK", rc);
            if (IsBusy(e.code) && OnBusy(this, attempt)) continue;
            return (e.code & 0xFF) == SQLITE_FULL ? static_cast<LSTATUS>(ERROR_DISK_FULL) : BusyOrFailed(e.code);
        }
        ResetStatements();
        if (status != ERROR_SUCCESS) {
            TryStep("ROLLBACK", rc);
            return status;
        }
        if (TryStep("COMMIT", rc)) return ERROR_SUCCESS;
        int rollback;
        TryStep("ROLLBACK", rollback);
        if (IsBusy(rc) && OnBusy(this, attempt)) continue;
        return BusyOrFailed(rc);
    }
}

void RegDatabase::Checkpoint() {
    if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void BindInt(sqlite3_stmt* st, int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(st, index, value);
    if (rc != SQLITE_OK) Throw(st, rc);
}

void BindBlob(sqlite3_stmt* st, int index, std::string_view bytes) {
    // A null pointer would bind NULL; an empty blob needs a real one.
    static const char kEmpty = 0;
    if (bytes.size() > 0x7FFFFFFFu) throw RegDbError{SQLITE_TOOBIG, "value too large"};
    int rc = sqlite3_bind_blob(st, index, bytes.empty() ? &kEmpty : bytes.data(), static_cast<int>(bytes.size()),
                               SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) Throw(st, rc);
}

bool Step(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Throw(st, rc);
}

std::int64_t ColumnInt(sqlite3_stmt* st, int column) { return sqlite3_column_int64(st, column); }

std::string ColumnBlob(sqlite3_stmt* st, int column) {
    const void* p = sqlite3_column_blob(st, column);
    int n = sqlite3_column_bytes(st, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace velt
