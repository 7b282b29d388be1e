/*
 * Makes and applies binary patches between two files with zstd, and computes a file's SHA-256 with
 * OpenSSL. Creating and applying follow the same path: names are resolved to host paths, the
 * inputs are mapped, the whole result is built in memory, and only then is the output file opened
 * and written. The old file serves as a zstd prefix, so both sides must see the same old bytes.
 * Failures are reported as FALSE with the last error set, system errors being translated from
 * errno.
 */
#include "platform/delta/file_patch.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/unique_fd.h"
#include "platform/files/errno_map.h"
#include "platform/files/path_arg.h"

namespace {

// Patches are made and applied at this level: above it the patch hardly
// shrinks while making it takes many times longer.
constexpr int kLevel = 9;
// 1 MiB: the read size for hashing, and an eighth of the largest single write.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Returns FALSE so that a caller can set the error and leave in one statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Reads errno as it stands, so it must run before another call can change it; where cleanup comes
// first, the caller saves and restores errno.
BOOL FailErrno() { return Fail(velt::files::ErrorFromErrno(errno)); }

// Resolves a caller's name to a host path. An input (mustExist) has to be there itself; an output
// needs only its parent directory. On false the callers return without setting an error of their
// own, so whatever was set on the way is what the program sees.
bool HostOf(LPCSTR name, bool mustExist, std::string& host) {
    velt::files::PathArg arg;
    if (!velt::files::ResolvePathArg(name, arg)) return false;
    if (mustExist && !arg.lookup.exists) {
        SetLastError(velt::files::MissingError(arg));
        return false;
    }
    if (!mustExist && !arg.lookup.parentExists) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    host = arg.lookup.host;
    return true;
}

// A whole file mapped for reading (an empty one maps to nothing).
class MappedFile {
public:
    ~MappedFile() {
        if (data_) munmap(data_, size_);
    }
    // Meant for one call per object, as a second would lose the first mapping. The descriptor may
    // close on return because a mapping outlives it. On failure errno holds the reason, which
    // OpenMapped translates.
    bool Open(const std::string& host) {
        velt::UniqueFd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return false;
        // A directory can be opened read-only but not mapped, so anything that is not a regular
        // file is turned down here with one definite error.
        if (!S_ISREG(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        size_ = static_cast<std::size_t>(st.st_size);
        // mmap refuses a length of zero. An empty file therefore succeeds with Data() null and
        // Size() 0, and callers that need a non-null pointer pass "" instead.
        if (size_ == 0) return true;
        void* at = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (at == MAP_FAILED) return false;
        data_ = at;
        madvise(data_, size_, MADV_SEQUENTIAL);
        return true;
    }
    const void* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

bool OpenMapped(LPCSTR name, MappedFile& file) {
    std::string host;
    if (!HostOf(name, true, host)) return false;
    if (!file.Open(host)) {
        FailErrno();
        return false;
    }
    return true;
}

// Writes the bytes as the whole new file; a failed write removes it.
BOOL WriteNewFile(const std::string& host, const char* bytes, std::size_t size) {
    velt::UniqueFd fd(::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return FailErrno();
    for (std::size_t done = 0; done < size;) {
        // write may take less than it is offered, so the loop goes on from what was done: 20 MiB
        // goes out as 8, 8 and 4 MiB if each write is taken whole.
        const ssize_t n = ::write(fd.get(), bytes + done, std::min(kChunk * 8, size - done));
        if (n < 0 && errno == EINTR) continue;
        // The request is at least one byte here, so a result of 0 means no progress; it is
        // reported as a full disk instead of looping forever.
        if (n <= 0) {
            // unlink can overwrite errno, so the cause of the failure is kept across it.
            const int error = n < 0 ? errno : ENOSPC;
            ::unlink(host.c_str());
            errno = error;
            return FailErrno();
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    // release() gives up ownership first, or the destructor would close the descriptor a second
    // time.
    if (::close(fd.release()) != 0) {
        const int error = errno;
        ::unlink(host.c_str());
        errno = error;
        return FailErrno();
    }
    return TRUE;
}

// The window must reach from the end of the new file back to the start of
// the old one.
int WindowLogFor(std::size_t oldSize, std::size_t newSize) {
    // Finds the smallest power of two that covers both files, within zstd's bounds. Old 3,000,000
    // and new 1,500,000 bytes need 4,500,000: 2^22 is 4,194,304 and falls short, so the result is
    // 23. Beyond the upper bound the log stays there, and the earliest old bytes may be out of
    // reach for the end of the new file.
    const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
    const std::size_t reach = std::max<std::size_t>(oldSize + newSize, 1);
    int log = bounds.lowerBound;
    while (log < bounds.upperBound && (std::size_t{1} << log) < reach) ++log;
    return log;
}

struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

}  // namespace

BOOL CreatePatchFileA(LPCSTR oldFileName, LPCSTR newFileName, LPCSTR patchFileName, ULONG optionFlags,
                      LPVOID optionData) {
    if (optionFlags || optionData) return Fail(ERROR_PATCH_INVALID_OPTIONS);
    MappedFile oldFile, newFile;
    if (!OpenMapped(oldFileName, oldFile) || !OpenMapped(newFileName, newFile)) return FALSE;
    std::string patchHost;
    if (!HostOf(patchFileName, false, patchHost)) return FALSE;

    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    const int windowLog = WindowLogFor(oldFile.Size(), newFile.Size());
    ZSTD_CCtx* c = cctx.get();
    // The first refused setting stops the chain. The checksum lets ApplyPatchToFileA notice a
    // wrong old file, and long distance matching finds repeats far back in the large window.
    // refPrefix keeps only a reference and holds for the next frame alone, so oldFile must stay
    // mapped until compression is done.
    const bool set = !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, kLevel)) &&
                     !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog)) &&
                     !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1)) &&
                     !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1)) &&
                     !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(c, newFile.Size())) &&
                     !ZSTD_isError(ZSTD_CCtx_refPrefix(c, oldFile.Data(), oldFile.Size()));
    if (!set) return Fail(ERROR_PATCH_ENCODE_FAILURE);
    // The bound is the worst case for this input, so even incompressible data cannot run out of
    // room.
    std::vector<char> patch(ZSTD_compressBound(newFile.Size()));
    const std::size_t size =
        ZSTD_compress2(c, patch.data(), patch.size(), newFile.Data() ? newFile.Data() : "", newFile.Size());
    if (ZSTD_isError(size)) return Fail(ERROR_PATCH_ENCODE_FAILURE);
    // The patch file is first touched here: a failed encoding leaves an earlier patch of that name
    // as it was.
    return WriteNewFile(patchHost, patch.data(), size);
}

BOOL ApplyPatchToFileA(LPCSTR patchFileName, LPCSTR oldFileName, LPCSTR newFileName, ULONG applyOptionFlags) {
    if (applyOptionFlags) return Fail(ERROR_PATCH_INVALID_OPTIONS);
    MappedFile patch, oldFile;
    if (!OpenMapped(patchFileName, patch) || !OpenMapped(oldFileName, oldFile)) return FALSE;
    std::string newHost;
    if (!HostOf(newFileName, false, newHost)) return FALSE;

    // The frame must state its content size, which sizes the result buffer, and must fill the
    // patch file exactly: a 500-byte frame in a 510-byte file is refused. An empty patch gives
    // CONTENTSIZE_ERROR, so the null Data() does not get as far as the second call.
    const unsigned long long declared = ZSTD_getFrameContentSize(patch.Data() ? patch.Data() : "", patch.Size());
    if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN ||
        ZSTD_findFrameCompressedSize(patch.Data(), patch.Size()) != patch.Size())
        return Fail(ERROR_PATCH_CORRUPT);
    // The size comes from the patch, so an absurd one has to end as an error and not as an
    // exception. An empty new file still gets one byte, to have a real pointer.
    std::unique_ptr<char[]> result(new (std::nothrow) char[declared ? declared : 1]);
    if (!result) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // The decoder needs the very bytes that were the prefix when the patch was made. It too only
    // refers to them, so oldFile has to outlive the decoding.
    if (ZSTD_isError(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax,
                                            ZSTD_dParam_getBounds(ZSTD_d_windowLogMax).upperBound)) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(dctx.get(), oldFile.Data(), oldFile.Size())))
        return Fail(ERROR_PATCH_DECODE_FAILURE);
    const std::size_t made = ZSTD_decompressDCtx(dctx.get(), result.get(), declared, patch.Data(), patch.Size());
    // A frame that decodes but fails its checksum most likely met another old file, so it gets its
    // own error; other decoding errors count as a corrupt patch.
    if (ZSTD_isError(made))
        return Fail(ZSTD_getErrorCode(made) == ZSTD_error_checksum_wrong ? ERROR_PATCH_WRONG_FILE
                                                                          : ERROR_PATCH_CORRUPT);
    if (made != declared) return Fail(ERROR_PATCH_CORRUPT);
    // Decoding has ended in memory by now, so a rejected patch does not truncate an existing new
    // file.
    return WriteNewFile(newHost, result.get(), made);
}

BOOL GetFilePatchSignatureA(LPCSTR fileName, ULONG optionFlags, LPVOID optionData, ULONG ignoreRangeCount,
                            LPVOID /*ignoreRangeArray*/, ULONG retainRangeCount, LPVOID /*retainRangeArray*/,
                            ULONG signatureBufferSize, LPSTR signatureBuffer) {
    if (optionFlags || optionData || ignoreRangeCount || retainRangeCount) return Fail(ERROR_PATCH_INVALID_OPTIONS);
    if (!signatureBuffer) return Fail(ERROR_INVALID_PARAMETER);
    if (signatureBufferSize < PATCH_SIGNATURE_BUFFER_SIZE) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::string host;
    if (!HostOf(fileName, true, host)) return FALSE;
    velt::UniqueFd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return FailErrno();
    // Only a read-ahead hint, so its result is ignored.
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md || !EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::vector<unsigned char> buffer(kChunk);
    for (;;) {
        // Hashing in pieces keeps memory use at one buffer whatever the file's size. An
        // interrupted read is repeated, and 0 marks the end of the file.
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailErrno();
        if (n == 0) break;
        EVP_DigestUpdate(md.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_DigestFinal_ex(md.get(), digest, &length) || length != 32) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // Each call writes two digits and a zero that the next one overwrites. The last byte (i = 31)
    // writes at 62 and 63 and leaves the final zero at 64, the last place of the 65 required.
    for (unsigned int i = 0; i < length; ++i) std::snprintf(signatureBuffer + 2 * i, 3, "%02x", digest[i]);
    return TRUE;
}
