// Installation of one patch file: the directory a destination names, and the
// version-checked copy into it, with replacement at the next system start
// for a file that is in use.
#pragma once

#include <string>

struct TargetProbe;

// The directory that a [Files] destination text names, ending with "\"
// (empty stays empty: names are then relative to the current directory).
// "*DESTDIR", "*WINDOWSDIR", "*SYSTEMDIR" and "*KESTRODIR" count only at the
// very start, with exactly this case; anything else gives destDir. When the
// text holds a "\", the directories along the result are created (unless
// create is false: the path is only named).
// "*KESTRODIR" turns destDir to upper case in place, for the rest of the patch.
std::string ResolveDestination(const std::string& destination, std::string& destDir, bool create = true);

// Installs source at target when the target is missing, either file has no
// readable version, or the source's file version is higher. The target is
// replaced by a rename of a complete copy, so it is at every moment the old
// file or the new one; with mayMove, where source and target lie on one file
// system, by a rename of the source itself, and *moved (when given) tells
// that the source is gone. A target that cannot be replaced (in use) gets the
// source moved beside it under a temporary name, and the replacement is
// queued for the next system start; RebootRequired is then set. The outcome
// shows in the diagnostic log. False when the file was neither installed, nor
// left because it is not newer, nor queued: the patch did not apply whole.
// probe, when given, holds the target's attributes and the versions as read
// ahead (TargetProbes); without it they are read here.
bool InstallFile(const std::string& target, const std::string& source, bool mayMove = false,
                 bool* moved = nullptr, const TargetProbe* probe = nullptr);

// The free temporary name beside a target for its queued replacement: the
// last three characters of the target's file name replaced by "UPD", or by
// "UP1".."UP9", "U10".."U99" when that name is taken (a name shorter than
// three characters gets ".UPD" and so on appended). Empty when all are taken.
std::string QueuedReplacementName(const std::string& target);
