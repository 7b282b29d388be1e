// REGEDIT4 import into and export out of HKEY_LOCAL_MACHINE.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/regtext/reg_file.h"
#include "platform/registry/reg_store.h"

namespace velt {

// Imports REGEDIT4 text all or nothing: one transaction, and a malformed
// file changes nothing. error names the line of the fault ("Line 7: ...").
bool ImportRegText(std::string_view text, std::string& error);

// The REGEDIT4 text (CRLF, Windows-1252) of a key below HKEY_LOCAL_MACHINE
// ("" for the whole hive) and every key below it. Importing it gives the
// same keys and values back.
bool ExportRegKey(std::string_view subKey, std::string& text, std::string& error);

// Carries out parsed steps; the caller holds the transaction. Without
// replace, a value that is there already is left alone.
void ApplyRegOps(RegStore& tree, const std::vector<RegFileOp>& ops, bool replace = true);

}  // namespace velt
