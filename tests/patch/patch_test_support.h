// What the patch tests share: the PE fixtures, the diagnostic log, message
// boxes, helper programs and children that hold files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/dialogs/message_box.h"

namespace velt::test {

// Host path of a fixture DLL built for these tests ("v1_0_0_2.dll",
// "bare.dll").
std::string PatchFixture(const std::string& name);
// Writes a fixture DLL to a host path with a trailer after its image, so
// that two files of one version still differ ("OLD", "NEW").
void PlaceDll(const std::string& hostPath, const std::string& dll, const std::string& trailer);
std::string DllBytes(const std::string& dll, const std::string& trailer);

// The diagnostic log on drive C: with C:\ as the current directory: opened
// by the constructor, its lines after the header (CR LF as "\n") by Text().
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string Text() const;

private:
    std::string host_;
};

// Records message boxes instead of showing them; each is answered with OK.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    const std::vector<velt::ui::MessageBoxCall>& Calls() const { return calls_; }

private:
    std::vector<velt::ui::MessageBoxCall> calls_;
};

// patch_program, a stand-in for the program a patch runs or for a slow
// archive: copied to a host path. At its start it appends "pid args..." to
// the file VELT_PROGRAM_MARK names; then it sleeps for VELT_PROGRAM_SLEEP
// milliseconds of personality time ("forever": for good; default 0).
void PlaceProgram(const std::string& hostPath);
// The pids that patch_program wrote to a mark file, one per start, and the
// argument text of the first start.
std::vector<pid_t> MarkedPids(const std::string& markHost);
std::string MarkedArguments(const std::string& markHost);

// Kills every process whose program lies in the current personality root
// (the programs that tests place there), whether or not it left its mark.
void KillProgramsInRoot();

// Waits (at most 20 s) until a process has ended: gone, or a zombie.
bool ProcessEnded(pid_t pid);
// Waits (at most 20 s) until a host file exists.
bool WaitForFile(const std::string& host);

// A child that holds a host file until it is killed: as its standard input
// (open) or by running it as a program (mapped). Killed and reaped when the
// object goes.
class FileHolder {
public:
    enum class How { Open, Run };
    FileHolder(const std::string& hostPath, How how);
    ~FileHolder();
    // True once the child holds the file (waits without a tight deadline).
    bool Holding() const;
    void Release();

private:
    std::string host_;
    pid_t pid_ = -1;
};

// A key pair of the case (made by mkpatch --make-key), its public key set
// as "SigningKey". The patch driver runs only archives signed with it.
void UseSigningKey();
// mkpatch --sign with that key: the archive and its ".SIG" beside it.
int MkpatchSigned(const std::string& sourceDir, const std::string& archive);
// The ".SIG" of an archive made some other way (a script standing in).
void SignArchive(const std::string& hostArchive);

// Runs veltboot on the current root; its exit status.
int RunVeltboot();

}  // namespace velt::test
