// The archive of one apply step, checked where it runs: moved with its
// signature into a directory that only the user can write, made fresh for
// this apply inside the archive's directory, verified there and run from
// there. A file swapped in the download directory after the download's
// check is never run.
#pragma once

#include <string>

class CArchiveStage {
public:
    CArchiveStage() = default;
    ~CArchiveStage() = default;
    CArchiveStage(const CArchiveStage&) = delete;
    CArchiveStage& operator=(const CArchiveStage&) = delete;

    // Makes the fresh directory and moves the archive and "<archive>.SIG"
    // into it. productDownload: the archive lies in a product's download
    // directory, which is first emptied of everything else. False (logged)
    // when the archive is not a plain file of ours that could be moved.
    bool Prepare(const std::string& archivePath, bool productDownload);
    // True when the staged archive may run: its signature verifies against
    // "SigningKey", or unsigned archives are allowed. Logs why not.
    bool Verify() const;
    // Removes the directory with everything in it. keepFilesIn: a directory
    // that first receives the plain files left in it (the utility's own
    // update leaves its programs in the temporary directory).
    void Remove(const std::string& keepFilesIn = "");

    // With a final "\"; empty until Prepare made it.
    const std::string& Directory() const { return directory_; }
    const std::string& Archive() const { return archive_; }

private:
    std::string name_;
    std::string directory_;
    std::string archive_;
};
