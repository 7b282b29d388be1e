// The SQLite calls of the registry, bound on the first one: the utility's
// first window reads no key, so SQLite loads after it.
#include <sqlite3.h>

#include "platform/core/delay_load.h"

#define VELT_SQLITE(result, name, params, args) VELT_DELAYED_FUNCTION("libsqlite3.so.0", result, name, params, args)

extern "C" {
VELT_SQLITE(int, sqlite3_open_v2, (const char* file, sqlite3** db, int flags, const char* vfs), (file, db, flags, vfs))
VELT_SQLITE(int, sqlite3_close, (sqlite3* db), (db))
VELT_SQLITE(int, sqlite3_exec, (sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg,
                                char** error),
            (db, sql, callback, arg, error))
VELT_SQLITE(int, sqlite3_busy_handler, (sqlite3* db, int (*handler)(void*, int), void* arg), (db, handler, arg))
VELT_SQLITE(int, sqlite3_extended_result_codes, (sqlite3* db, int on), (db, on))
VELT_SQLITE(int, sqlite3_wal_checkpoint_v2, (sqlite3* db, const char* name, int mode, int* log, int* done),
            (db, name, mode, log, done))
VELT_SQLITE(int, sqlite3_prepare_v3,
            (sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement, const char** tail),
            (db, sql, bytes, flags, statement, tail))
VELT_SQLITE(int, sqlite3_step, (sqlite3_stmt* statement), (statement))
VELT_SQLITE(int, sqlite3_reset, (sqlite3_stmt* statement), (statement))
VELT_SQLITE(int, sqlite3_clear_bindings, (sqlite3_stmt* statement), (statement))
VELT_SQLITE(int, sqlite3_finalize, (sqlite3_stmt* statement), (statement))
VELT_SQLITE(sqlite3*, sqlite3_db_handle, (sqlite3_stmt* statement), (statement))
VELT_SQLITE(int, sqlite3_bind_int64, (sqlite3_stmt* statement, int index, sqlite3_int64 value), (statement, index, value))
VELT_SQLITE(int, sqlite3_bind_blob, (sqlite3_stmt* statement, int index, const void* data, int bytes, void (*free)(void*)),
            (statement, index, data, bytes, free))
VELT_SQLITE(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt* statement, int column), (statement, column))
VELT_SQLITE(int, sqlite3_column_bytes, (sqlite3_stmt* statement, int column), (statement, column))
VELT_SQLITE(const void*, sqlite3_column_blob, (sqlite3_stmt* statement, int column), (statement, column))
VELT_SQLITE(int, sqlite3_changes, (sqlite3* db), (db))
VELT_SQLITE(sqlite3_int64, sqlite3_last_insert_rowid, (sqlite3* db), (db))
VELT_SQLITE(const char*, sqlite3_errmsg, (sqlite3* db), (db))
VELT_SQLITE(const char*, sqlite3_errstr, (int code), (code))
}
