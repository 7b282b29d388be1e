// Directories that only this user may write, and that no link in them can
// turn into a write, copy or delete elsewhere: the updater's download and
// apply directories.
#pragma once

#include <string>
#include <vector>

namespace velt {

// Makes the directory at a Windows path ours alone, whatever the umask: a
// link or a file in its place is removed (never followed), a missing
// directory is created, and its mode becomes 0700. False when it cannot be
// made so, or when it belongs to another user; it is then not to be used.
bool MakePrivateDirectory(const std::string& winDir);

// Removes every entry of the directory whose name is not in keep (compared
// without regard to case): links as links, directories with everything in
// them. False when the directory is a link or something could not go.
bool EmptyDirectory(const std::string& winDir, const std::vector<std::string>& keep = {});

// A new directory of mode 0700 with a unique name inside a private
// directory; its Windows path with a final "\" in winDir.
bool MakeFreshDirectory(const std::string& winParent, std::string& winDir);

// Removes a directory and everything in it, links as links.
bool RemoveDirectoryTree(const std::string& winDir);

// True when the Windows path names a regular file of this user with no other
// name (no link, no hard link that someone else may hold), and makes it
// mode 0700: what is to be run.
bool MakeOwnPlainFile(const std::string& winPath);

// True when the Windows path names a link (the last component only).
bool IsLink(const std::string& winPath);

// True when some existing component of the Windows path below the given
// directory is a link: a path that a link would lead out of the directory.
bool PathPassesThroughLink(const std::string& winDir, const std::string& winPath);

// Takes group and other write and the set-id bits from everything of ours
// below the directory (links left alone, never followed): an unpacked
// archive restores the modes it stored, whatever the umask.
bool LimitTreeModes(const std::string& winDir);

// True when the host file, with every link and ".." of its path resolved,
// lies below the directory at the Windows path (resolved the same way).
bool HostFileInsideDirectory(const std::string& winDir, const std::string& hostFile);

}  // namespace velt
