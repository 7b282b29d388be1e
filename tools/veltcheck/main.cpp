// veltcheck [HOST PORT] PRODUCT_DIR
//
// Checks one installed product against the update server the way the update
// engine does: follows "VERSION.INI" when the product has no patch level,
// looks for the archive of its level, downloads its information text, the
// archive and its delta archive into the product's "~VELTPat" directory,
// checks their signatures, tries the delta on the installed files, and tells
// each step.
// PRODUCT_DIR is the Windows path of the directory that holds "KESTRO.INF"
// and "LANGUAGE.INF". Without HOST and PORT the server of the settings is
// used, then its mirrors; HOST and PORT name one server alone.
//
// Each failure has its own line and exit status (kHelp below), so that a
// script or a publisher can tell a wrong server name from a refused login.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/instance_guard.h"
#include "common/utilities.h"
#include "patch/archive_policy.h"
#include "patch/archive_stage.h"
#include "patch/delta_rebuild.h"
#include "patch/program_runner.h"
#include "platform/core/text.h"
#include "platform/core/tool_options.h"
#include "platform/files/files.h"
#include "platform/files/private_dir.h"
#include "platform/system/personality.h"
#include "platform/dialogs/message_box.h"
#include "products/product_list.h"
#include "products/product_readers.h"
#include "tools/veltcheck/console_owner.h"
#include "update/delta_patch.h"
#include "update/internet_hook.h"
#include "update/partial_download.h"
#include "update/update_settings.h"

namespace {

enum Status {
    kDownloaded = 0,
    kNoUpdate = 1,
    // 2: wrong usage
    kNoProduct = 3,
    kHostNotFound = 4,
    kConnectionRefused = 5,
    kLoginRefused = 6,
    kTlsNotOffered = 7,
    kOtherFailure = 8,
    kBadSignature = 9,
};

const velt::ToolText kTool{
    "veltcheck",
    "usage: veltcheck [HOST PORT] PRODUCT_DIR",
    "Checks one installed product against the update server as the updater does:\n"
    "follows VERSION.INI for a product without patch level, finds the update of its\n"
    "level and downloads its information text, archive and delta archive into\n"
    "PRODUCT_DIR\\~VELTPat\\, checking the signatures against SigningKey.\n"
    "PRODUCT_DIR is a Windows path (C:\\KESTRO\\GAME) holding KESTRO.INF and LANGUAGE.INF.\n"
    "Without HOST and PORT the server of the settings (UpdateServer, UpdatePort) is used,\n"
    "then the mirrors of UpdateMirrors; HOST and PORT name one server alone.\n"
    "\n"
    "Environment:\n" VELT_ROOT_HELP
    "\n"
    "Exit status:\n"
    "  0  an update was downloaded\n"
    "  1  no update for the product's level\n"
    "  2  wrong usage\n"
    "  3  no such product directory, or no product in it\n"
    "  4  the server's host name was not found\n"
    "  5  the server refused the connection (or cannot be reached)\n"
    "  6  the server refused the login\n"
    "  7  TLS is required (RequireTls) but the server does not offer it\n"
    "  8  any other failure (a download, a broken delta archive, the settings,\n"
    "     another updater running)\n"
    "  9  a signature is missing or not valid for SigningKey\n"};

int Usage(const std::string& problem) { return velt::UsageError(kTool, problem); }

// The server's last reply, as WinINet keeps it for a failed command.
std::string ServerReply() {
    char text[512] = {};
    DWORD size = sizeof text;
    DWORD code = 0;
    if (!InternetGetLastResponseInfoA(&code, text, &size)) return {};
    std::string reply(text, size);
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
    return reply;
}

// One line and one status for why there is no session.
int SessionFailure(const UpdateServerSettings& settings, DWORD error) {
    const std::string server = settings.host + ":" + std::to_string(settings.port ? settings.port : 21);
    switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        PrintLine("Host not found: " + settings.host);
        return kHostNotFound;
    case ERROR_INTERNET_CANNOT_CONNECT:
        PrintLine("Connection refused: " + server);
        return kConnectionRefused;
    case ERROR_INTERNET_INCORRECT_USER_NAME:
    case ERROR_INTERNET_INCORRECT_PASSWORD:
    case ERROR_INTERNET_LOGIN_FAILURE:
    case ERROR_INTERNET_EXTENDED_ERROR: {
        const std::string reply = ServerReply();
        PrintLine("Login refused by " + server + " for user " + settings.user + (reply.empty() ? "" : ": " + reply));
        return kLoginRefused;
    }
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
        if (settings.requireTls) {
            PrintLine("TLS required (RequireTls) but not offered by " + server);
            return kTlsNotOffered;
        }
        break;
    default: break;
    }
    PrintLine("No session with the update server " + server + " (error " + std::to_string(error) + ")");
    return kOtherFailure;
}

std::string AfterLastSlash(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first bytes of a downloaded text, as the details dialog would show them.
std::string ReadText(const std::string& path, DWORD limit) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string text(limit, '\0');
    DWORD got = 0;
    if (!ReadFile(f, text.data(), limit, &got, nullptr)) got = 0;
    CloseHandle(f);
    text.resize(got);
    return text;
}

// Fetches ARCHIVE.SIG beside a downloaded archive and checks it as the
// updater does before the archive runs. A refused archive is deleted, so
// that no later run continues it.
bool SignatureValid(CVELTInternetHook& hook, CConsoleOwner& owner, const ArchivePolicy& policy,
                    const std::string& serverPath, const std::string& localPath, const char* followUp = "") {
    if (!policy.keySet) return true;  // told once, before the downloads
    const std::string name = AfterLastSlash(serverPath);
    const std::string signaturePath = localPath + kSignatureExtension;
    owner.ExpectedSize = sizeof(ArchiveSignature);
    SignatureCheck check = SignatureCheck::NoSignature;
    if (hook.RetrieveFile(serverPath + kSignatureExtension, signaturePath, sizeof(ArchiveSignature)))
        check = policy.keyValid ? VerifyArchiveSignature(localPath, signaturePath, name, policy.key)
                                : SignatureCheck::BadSignature;
    if (check == SignatureCheck::Valid) {
        PrintLine("Signature valid: " + name + kSignatureExtension);
        return true;
    }
    PrintLine("Signature check failed for " + name + ": " + SignatureCheckName(check) + followUp);
    DeleteFileA(signaturePath.c_str());
    DeleteFileA(localPath.c_str());
    return false;
}

// Whether a delta archive of a valid signature fits this installation, found
// as the updater finds it: staged, exploded aside and its files rebuilt from
// the installed ones, nothing of the product touched. Exploding consumes the
// staged archive: copies of it and of its signature stay where they were.
DeltaRebuild DeltaFit(const std::string& deltaLocal, const std::string& productDir, std::string* differing) {
    CArchiveStage stage;
    DeltaRebuild rebuilt = DeltaRebuild::Failed;
    if (stage.Prepare(deltaLocal, false) && stage.Verify()) {
        const std::string signature = std::string(kSignatureExtension);
        CopyFileA(stage.Archive().c_str(), deltaLocal.c_str(), TRUE);
        CopyFileA((stage.Archive() + signature).c_str(), (deltaLocal + signature).c_str(), TRUE);
        if (ExplodeArchive(stage.Archive())) rebuilt = RebuildDeltaFiles(stage.Directory(), productDir, differing);
    }
    stage.Remove();
    return rebuilt;
}

}  // namespace

int main(int argc, char** argv) {
    velt::DisableCoreDumps();  // it holds the update password
    int status = 0;
    if (velt::AnswerStandardOption(argc, argv, kTool, status)) return status;
    for (int i = 1; i < argc; ++i)
        if (velt::IsLongOption(argv[i])) return Usage(std::string("unrecognized option '") + argv[i] + "'");
    if (argc == 1) return Usage("missing PRODUCT_DIR");
    if (argc != 2 && argc != 4) return Usage("wrong number of arguments");
    // It downloads into the products' "~VELTPat" as the utility does: not beside it.
    CInstanceGuard instance;
    if (!instance.Acquire()) {
        std::fprintf(stderr, "veltcheck: %s\n", velt::Cp1252ToUtf8(kAlreadyRunningText).c_str());
        return kOtherFailure;
    }
    UpdateServerSettings settings = ReadUpdateServerSettings();
    if (argc == 4) {
        char* end = nullptr;
        const unsigned long port = std::strtoul(argv[2], &end, 10);
        if (!*argv[1]) return Usage("empty HOST");
        if (end == argv[2] || *end || port > 0xFFFF) return Usage(std::string("not a port number: ") + argv[2]);
        settings.host = argv[1];
        settings.port = static_cast<WORD>(port);
        // A server named here is checked alone: a mirror would hide its faults.
        settings.mirrors.clear();
        settings.mirrorProblems.clear();
    }
    std::string directory = velt::Utf8ToCp1252(argv[argc - 1]);
    if (directory.empty()) return Usage("empty PRODUCT_DIR");
    if (directory.back() != '\\') directory += '\\';
    const DWORD attributes = GetFileAttributesA(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        PrintLine((attributes == INVALID_FILE_ATTRIBUTES ? "No such product directory: " : "Not a directory: ") +
                  directory);
        return kNoProduct;
    }

    // The session's login message goes to the terminal instead of a box.
    velt::ui::SetMessageBoxResponder([](const velt::ui::MessageBoxCall& call) {
        PrintLine("Message: " + call.text);
        return IDOK;
    });

    if (!AddProductFromInfFiles(directory + "KESTRO.INF", directory + "LANGUAGE.INF", kTitleDefaultSingleProduct)) {
        PrintLine("No product in " + directory + " (KESTRO.INF and LANGUAGE.INF are needed)");
        return kNoProduct;
    }
    CVELTProduct& product = ProductList().GetAt(0);
    PrintLine("Product: " + product.Title + " (" + product.DirName + "), version " + product.Version +
              ", patch level " + product.PatchVersion);
    PrintLine("Server: " + settings.host + (settings.port ? ":" + std::to_string(settings.port) : std::string()) +
              (settings.passive ? ", passive" : ", active"));
    for (const std::string& problem : settings.mirrorProblems) PrintLine(problem);
    for (const auto& mirror : settings.mirrors)
        PrintLine("Mirror: " + mirror.host + (mirror.port ? ":" + std::to_string(mirror.port) : std::string()));
    const ArchivePolicy policy = ReadArchivePolicy();
    if (!policy.keySet)
        PrintLine(policy.allowUnsigned ? "SigningKey is empty and AllowUnsigned is set: archives run unchecked"
                                       : "SigningKey is empty: the updater runs no archive");
    else if (!policy.keyValid)
        PrintLine("SigningKey is not a key (64 hexadecimal digits): no signature is valid");

    CConsoleOwner owner;
    CVELTInternetHook hook(&owner, settings);
    if (!hook.OpenSession()) return SessionFailure(settings, hook.LoginError());
    if (!settings.mirrors.empty()) PrintLine("Logged in at " + hook.CurrentServer());

    if (product.PatchVersion == "0.0.0.0") {
        hook.CrossReference(product);
        PrintLine("VERSION.INI: version " + product.Version + " searches with level " + product.PatchVersion);
    }
    ReplaceChar(product.PatchVersion, '.', '\0');
    CVELTProduct scratch;
    scratch.PatchVersion = product.PatchVersion;
    scratch.DirName = product.DirName;
    CVELTProduct delta = scratch;

    if (!hook.FindUpdate(product, "EXE")) {
        PrintLine("No update for level " + product.PatchVersion);
        return kNoUpdate;
    }
    PrintLine("Update found: " + product.DirName + ", " + std::to_string(product.PatchSize) + " bytes");

    const std::string localDir = product.Directory + "~VELTPat\\";
    CreateDirectoryPath(product.Directory);
    // As the engine does: ours alone and empty, so that nothing left there redirects the download.
    // A partial archive of an earlier run and its record stay, to be continued.
    const std::string archiveName = AfterLastSlash(product.DirName);
    if (!velt::MakePrivateDirectory(localDir) ||
        !velt::EmptyDirectory(localDir, PartialDownloadNames(localDir, archiveName))) {
        PrintLine("Download directory refused: " + localDir);
        return kOtherFailure;
    }
    product.PatchPath = localDir + AfterLastSlash(product.DirName);
    scratch.PatchPath = product.PatchPath.substr(0, product.PatchPath.size() - 3) + "TXT";

    if (hook.FindUpdate(scratch, "TXT")) {
        owner.ExpectedSize = scratch.PatchSize;
        if (hook.RetrieveFile(scratch.DirName, scratch.PatchPath)) {
            PrintLine("Information text " + scratch.PatchPath + ":");
            PrintLine(ReadText(scratch.PatchPath, 64 * 1024));
        } else {
            PrintLine("Information text not downloaded");
        }
    } else {
        PrintLine("No information text");
    }

    owner.ExpectedSize = product.PatchSize;
    if (!hook.RetrieveFile(product.DirName, product.PatchPath, product.PatchSize, true)) {
        PrintLine("Archive not downloaded");
        return kOtherFailure;
    }
    PrintLine("Archive downloaded: " + product.PatchPath);
    if (!settings.mirrors.empty()) PrintLine("Served by " + hook.CurrentServer());
    if (!SignatureValid(hook, owner, policy, product.DirName, product.PatchPath)) return kBadSignature;

    // The delta archive serves this level only under the archive's own name.
    const std::string deltaPath = DeltaServerPath(product.DirName);
    if (!hook.FindUpdate(delta, "DLT")) {
        PrintLine("No delta archive");
        return kDownloaded;
    }
    if (delta.DirName != deltaPath) {
        PrintLine("Delta archive " + delta.DirName + " not used: the archive is " + product.DirName);
        return kDownloaded;
    }
    const std::string deltaLocal = DeltaServerPath(product.PatchPath);
    owner.ExpectedSize = delta.PatchSize;
    if (!hook.RetrieveFile(delta.DirName, deltaLocal, delta.PatchSize)) {
        PrintLine("Delta archive not downloaded");
        return kOtherFailure;
    }
    PrintLine("Delta archive downloaded: " + deltaLocal);
    if (!settings.mirrors.empty()) PrintLine("Served by " + hook.CurrentServer());
    if (!SignatureValid(hook, owner, policy, delta.DirName, deltaLocal, " (the updater takes the full archive)"))
        return kBadSignature;
    // Only a verified archive runs here.
    if (!policy.keySet) return kDownloaded;
    std::string differing;
    switch (DeltaFit(deltaLocal, product.Directory, &differing)) {
    case DeltaRebuild::Done:
        PrintLine("Delta archive fits the installed files: the updater takes it");
        return kDownloaded;
    case DeltaRebuild::BaseDiffers:
        PrintLine("Delta archive made from another " + differing + " than the installed one: the updater takes the "
                  "full archive");
        return kDownloaded;
    case DeltaRebuild::Failed: break;
    }
    PrintLine("Delta archive broken: the updater takes the full archive");
    return kOtherFailure;
}
