// One SQLite connection to registry.db: cached statements and transactions
// that wait for other processes instead of failing.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/core/wintypes.h"

namespace velt {

// Thrown by the statement helpers when SQLite fails; Transact turns it into
// a registry status, so no exception leaves the registry service.
struct RegDbError {
    int code;
    std::string message;
};

class RegDatabase {
public:
    RegDatabase() = default;
    ~RegDatabase();
    RegDatabase(const RegDatabase&) = delete;
    RegDatabase& operator=(const RegDatabase&) = delete;

    // Opens the file, creating it readable by its owner only (it holds
    // passwords), and switches it to write-ahead logging.
    bool Open(const std::string& path, std::string& error);

    // Forgets the connection without closing it: after fork() the parent's
    // connection and locks are not the child's to touch.
    void Abandon();

    // A prepared statement, cached for the life of the connection, reset
    // and with no bindings.
    sqlite3_stmt* Statement(const std::string& sql);
    void Exec(const char* sql);

    // Runs body in one transaction (BEGIN IMMEDIATE when it writes, so that
    // writers queue up rather than deadlock). Another process holding the
    // database makes it wait and try again, for at most five seconds in all;
    // then it fails with ERROR_LOCK_VIOLATION. A status other than
    // ERROR_SUCCESS from body rolls the transaction back.
    LSTATUS Transact(bool write, const std::function<LSTATUS()>& body);

    // Moves committed transactions from the log into the database file,
    // as far as readers allow; the log is synced to disk first.
    void Checkpoint();

private:
    // SQLite's busy handler: waits a little and says whether to try again.
    static int OnBusy(void* self, int attempt);
    void ResetStatements();
    bool TryExec(const char* sql, int& rc);
    bool TryStep(const char* sql, int& rc);

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
    std::chrono::steady_clock::time_point deadline_{};
};

// Statement helpers; each throws RegDbError when SQLite fails.
void BindInt(sqlite3_stmt* st, int index, std::int64_t value);
void BindBlob(sqlite3_stmt* st, int index, std::string_view bytes);
// true for a row, false when done.
bool Step(sqlite3_stmt* st);
std::int64_t ColumnInt(sqlite3_stmt* st, int column);
std::string ColumnBlob(sqlite3_stmt* st, int column);

}  // namespace velt
