// veltcheck [HOST PORT] PRODUCT_DIR
//
// Checks one installed product against the update server the way the update
// engine does: follows "VERSION.INI" when the product has no patch level,
// looks for the archive of its level, downloads its information text and the
// archive into the product's "~VELTPat" directory, and tells each step.
// PRODUCT_DIR is the Windows path of the directory that holds "KESTRO.INF"
// and "LANGUAGE.INF". Without HOST and PORT the server of the settings is used.
//
// Exit status: 0 an update was downloaded, 1 no update, 2 any failure.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/instance_guard.h"
#include "common/utilities.h"
#include "platform/core/text.h"
#include "platform/files/files.h"
#include "platform/files/private_dir.h"
#include "platform/system/personality.h"
#include "platform/dialogs/message_box.h"
#include "products/product_list.h"
#include "products/product_readers.h"
#include "tools/veltcheck/console_owner.h"
#include "update/internet_hook.h"
#include "update/update_settings.h"

namespace {

int Usage() {
    std::fputs("usage: veltcheck [HOST PORT] PRODUCT_DIR\n", stderr);
    return 2;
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

}  // namespace

int main(int argc, char** argv) {
    velt::DisableCoreDumps();  // it holds the update password
    if (argc != 2 && argc != 4) return Usage();
    // It downloads into the products' "~VELTPat" as the utility does: not beside it.
    CInstanceGuard instance;
    if (!instance.Acquire()) {
        std::fprintf(stderr, "veltcheck: %s\n", velt::Cp1252ToUtf8(kAlreadyRunningText).c_str());
        return 2;
    }
    UpdateServerSettings settings = ReadUpdateServerSettings();
    if (argc == 4) {
        char* end = nullptr;
        const unsigned long port = std::strtoul(argv[2], &end, 10);
        if (!*argv[1] || end == argv[2] || *end || port > 0xFFFF) return Usage();
        settings.host = argv[1];
        settings.port = static_cast<WORD>(port);
    }
    std::string directory = velt::Utf8ToCp1252(argv[argc - 1]);
    if (directory.empty()) return Usage();
    if (directory.back() != '\\') directory += '\\';

    // The session's login message goes to the terminal instead of a box.
    velt::ui::SetMessageBoxResponder([](const velt::ui::MessageBoxCall& call) {
        PrintLine("Message: " + call.text);
        return IDOK;
    });

    if (!AddProductFromInfFiles(directory + "KESTRO.INF", directory + "LANGUAGE.INF", kTitleDefaultSingleProduct)) {
        PrintLine("No product in " + directory + " (KESTRO.INF and LANGUAGE.INF are needed)");
        return 2;
    }
    CVELTProduct& product = ProductList().GetAt(0);
    PrintLine("Product: " + product.Title + " (" + product.DirName + "), version " + product.Version +
              ", patch level " + product.PatchVersion);
    PrintLine("Server: " + settings.host + (settings.port ? ":" + std::to_string(settings.port) : std::string()) +
              (settings.passive ? ", passive" : ", active"));

    CConsoleOwner owner;
    CVELTInternetHook hook(&owner, settings);
    if (!hook.OpenSession()) {
        PrintLine("No session with the update server");
        return 2;
    }

    if (product.PatchVersion == "0.0.0.0") {
        hook.CrossReference(product);
        PrintLine("VERSION.INI: version " + product.Version + " searches with level " + product.PatchVersion);
    }
    ReplaceChar(product.PatchVersion, '.', '\0');
    CVELTProduct scratch;
    scratch.PatchVersion = product.PatchVersion;
    scratch.DirName = product.DirName;

    if (!hook.FindUpdate(product, "EXE")) {
        PrintLine("No update for level " + product.PatchVersion);
        return 1;
    }
    PrintLine("Update found: " + product.DirName + ", " + std::to_string(product.PatchSize) + " bytes");

    const std::string localDir = product.Directory + "~VELTPat\\";
    CreateDirectoryPath(product.Directory);
    // As the engine does: ours alone and empty, so that nothing left there redirects the download.
    if (!velt::MakePrivateDirectory(localDir) || !velt::EmptyDirectory(localDir)) {
        PrintLine("Download directory refused: " + localDir);
        return 2;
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
    if (!hook.RetrieveFile(product.DirName, product.PatchPath)) {
        PrintLine("Archive not downloaded");
        return 2;
    }
    PrintLine("Archive downloaded: " + product.PatchPath);
    return 0;
}
