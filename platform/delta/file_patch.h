// The personality's file patching in the terms of the patch API: a patch
// turns one old file into one new file. Our patches are zstd frames that
// take the old file as their prefix (the frames `zstd --patch-from` writes
// and reads) and carry the new file's checksum, so that a patch applied to
// another old file fails instead of writing garbage. A file's patch
// signature is its SHA-256 in lower-case hex.
#pragma once

#include "platform/core/wintypes.h"

constexpr DWORD ERROR_PATCH_ENCODE_FAILURE = 0xC00E3101;
constexpr DWORD ERROR_PATCH_INVALID_OPTIONS = 0xC00E3102;
constexpr DWORD ERROR_PATCH_DECODE_FAILURE = 0xC00E4101;
constexpr DWORD ERROR_PATCH_CORRUPT = 0xC00E4102;
constexpr DWORD ERROR_PATCH_WRONG_FILE = 0xC00E4104;

// 64 hex digits and the terminating zero.
constexpr ULONG PATCH_SIGNATURE_BUFFER_SIZE = 65;

// Writes patchFileName (created or truncated). No option flags or data are
// taken (ERROR_PATCH_INVALID_OPTIONS).
BOOL CreatePatchFileA(LPCSTR oldFileName, LPCSTR newFileName, LPCSTR patchFileName, ULONG optionFlags,
                      LPVOID optionData);

// Writes newFileName (created or truncated) from the old file and the patch.
// ERROR_PATCH_WRONG_FILE when the result's checksum does not match (another
// old file, or a damaged patch that still decodes), ERROR_PATCH_CORRUPT when
// the patch is not one. A failed apply
// leaves no new file behind. The new file is written in place: a caller that
// replaces something with it writes beside and renames.
BOOL ApplyPatchToFileA(LPCSTR patchFileName, LPCSTR oldFileName, LPCSTR newFileName, ULONG applyOptionFlags);

// The file's SHA-256 as 64 lower-case hex digits. Ranges are not taken (their
// counts must be 0); signatureBufferSize must hold PATCH_SIGNATURE_BUFFER_SIZE.
BOOL GetFilePatchSignatureA(LPCSTR fileName, ULONG optionFlags, LPVOID optionData, ULONG ignoreRangeCount,
                            LPVOID ignoreRangeArray, ULONG retainRangeCount, LPVOID retainRangeArray,
                            ULONG signatureBufferSize, LPSTR signatureBuffer);
