// The WinINet services of the personality: sessions, FTP and HTTP
// connections, searches, files and requests behind HINTERNET handles, with
// WinINet's names, numbers and error codes. Implemented in libwininet.so,
// which programs link directly or bind at run time by name.
#pragma once

#include "platform/core/wintypes.h"

// C linkage keeps the names unmangled, which binding by name depends on: wininet_delay.cpp asks
// GetProcAddress for plain strings such as "InternetOpenA". Default visibility exports the
// functions even from a build that hides its symbols.
#define WININETAPI extern "C" __attribute__((visibility("default")))

using HINTERNET = void*;
using LPHINTERNET = HINTERNET*;
using INTERNET_PORT = WORD;

// Access types of InternetOpenA.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
// InternetOpenA accepts the four values of this group and fails with ERROR_INVALID_PARAMETER for
// any other number, such as 2.
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
// Needs a proxy text that is neither null nor empty; otherwise InternetOpenA fails before it makes
// a session.
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY = 4;

// Services of InternetConnectA.
constexpr DWORD INTERNET_SERVICE_FTP = 1;
// InternetConnectA makes FTP and HTTP connections and answers this service with
// ERROR_INVALID_PARAMETER.
constexpr DWORD INTERNET_SERVICE_GOPHER = 2;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;

// Ports.
constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
// InternetConnectA puts this in place of INTERNET_INVALID_PORT_NUMBER for FTP, so port 0 logs in
// on 21. For HTTP it hands the port on as given, 0 included.
constexpr INTERNET_PORT INTERNET_DEFAULT_FTP_PORT = 21;
constexpr INTERNET_PORT INTERNET_DEFAULT_GOPHER_PORT = 70;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// Flags.
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;
// The INTERNET_FLAG_ values are single bits, combined with |. Some bits mean something else in
// another parameter: 0x20000000 is INTERNET_FLAG_EXISTING_CONNECT here, HTTP_QUERY_FLAG_NUMBER in
// an info level and HTTP_ADDREQ_FLAG_ADD in header modifiers. A constant must therefore go only to
// the parameter it belongs to.
constexpr DWORD INTERNET_FLAG_RAW_DATA = 0x40000000u;
constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000u;
constexpr DWORD INTERNET_FLAG_ASYNC = 0x10000000u;
// Read from the flags of InternetConnectA for an FTP connection; without it the login is made with
// passive set to false.
constexpr DWORD INTERNET_FLAG_PASSIVE = 0x08000000u;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u;
constexpr DWORD INTERNET_FLAG_DONT_CACHE = INTERNET_FLAG_NO_CACHE_WRITE;
constexpr DWORD INTERNET_FLAG_MAKE_PERSISTENT = 0x02000000u;
constexpr DWORD INTERNET_FLAG_FROM_CACHE = 0x01000000u;
// The same bit as INTERNET_FLAG_FROM_CACHE, so a test for one is also true for the other.
constexpr DWORD INTERNET_FLAG_OFFLINE = INTERNET_FLAG_FROM_CACHE;
// For FTP here: the login must go over TLS (AUTH TLS), or it is not sent.
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000u;
// INTERNET_OPTION_SECURITY_FLAGS: the connection runs over TLS.
constexpr DWORD SECURITY_FLAG_SECURE = 0x00000001u;
// The INTERNET_FLAG_ list goes on here. SECURITY_FLAG_SECURE above is not part of it: it is a
// value that a query returns, and in a flags argument its bit would mean
// INTERNET_FLAG_TRANSFER_ASCII.
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000u;
constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000u;
constexpr DWORD INTERNET_FLAG_READ_PREFETCH = 0x00100000u;
constexpr DWORD INTERNET_FLAG_NO_COOKIES = 0x00080000u;
constexpr DWORD INTERNET_FLAG_NO_AUTH = 0x00040000u;
constexpr DWORD INTERNET_FLAG_CACHE_IF_NET_FAIL = 0x00010000u;
constexpr DWORD INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP = 0x00008000u;
constexpr DWORD INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x00004000u;
constexpr DWORD INTERNET_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000u;
constexpr DWORD INTERNET_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000u;
constexpr DWORD INTERNET_FLAG_RESYNCHRONIZE = 0x00000800u;
constexpr DWORD INTERNET_FLAG_HYPERLINK = 0x00000400u;
constexpr DWORD INTERNET_FLAG_NO_UI = 0x00000200u;
constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100u;
// The transfer type sits in the two lowest bits, apart from the other flags. Passive and binary
// together are 0x08000002, and masking that with 3 gives 2, FTP_TRANSFER_TYPE_BINARY.
constexpr DWORD INTERNET_FLAG_TRANSFER_ASCII = 0x00000001u;
constexpr DWORD INTERNET_FLAG_TRANSFER_BINARY = 0x00000002u;
// Zero is the absence of both type bits, so it has to be found by comparing the masked bits with
// 0; an & with this constant is never true.
constexpr DWORD FTP_TRANSFER_TYPE_UNKNOWN = 0x00000000u;
constexpr DWORD FTP_TRANSFER_TYPE_ASCII = INTERNET_FLAG_TRANSFER_ASCII;
constexpr DWORD FTP_TRANSFER_TYPE_BINARY = INTERNET_FLAG_TRANSFER_BINARY;

// Options of InternetQueryOptionA / InternetSetOptionA.
constexpr DWORD INTERNET_OPTION_CALLBACK = 1;
// In milliseconds, kept in the session's settings. Set it on the session handle before
// InternetConnectA; on a connection or file handle the option fails with
// ERROR_INTERNET_INVALID_OPTION.
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_CONNECT_RETRIES = 3;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
// Shares one stored value with INTERNET_OPTION_SEND_TIMEOUT, so the last one set wins. Setting
// send to 5000 and then receive to 30000 makes a query of either return 30000.
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
// Can be queried on a live handle of any kind, but not set.
constexpr DWORD INTERNET_OPTION_HANDLE_TYPE = 9;
constexpr DWORD INTERNET_OPTION_READ_BUFFER_SIZE = 12;
constexpr DWORD INTERNET_OPTION_URL = 34;
// Answered for FTP connection handles; the DWORD is SECURITY_FLAG_SECURE or 0. Other kinds of
// handle fail with ERROR_INTERNET_INVALID_OPTION.
constexpr DWORD INTERNET_OPTION_SECURITY_FLAGS = 31;
constexpr DWORD INTERNET_OPTION_USER_AGENT = 41;
// The value is a DWORD_PTR, not a DWORD: on a 64-bit build the buffer must hold 8 bytes, both to
// query and to set it.
constexpr DWORD INTERNET_OPTION_CONTEXT_VALUE = 45;

// Handle kinds that INTERNET_OPTION_HANDLE_TYPE reports.
constexpr DWORD INTERNET_HANDLE_TYPE_INTERNET = 1;
// InternetQueryOptionA passes these numbers from the handle object to the program unchanged, so
// they are part of the interface and must not be renumbered.
constexpr DWORD INTERNET_HANDLE_TYPE_CONNECT_FTP = 2;
constexpr DWORD INTERNET_HANDLE_TYPE_CONNECT_GOPHER = 3;
constexpr DWORD INTERNET_HANDLE_TYPE_CONNECT_HTTP = 4;
constexpr DWORD INTERNET_HANDLE_TYPE_FTP_FIND = 5;
constexpr DWORD INTERNET_HANDLE_TYPE_FTP_FIND_HTML = 6;
constexpr DWORD INTERNET_HANDLE_TYPE_FTP_FILE = 7;
constexpr DWORD INTERNET_HANDLE_TYPE_FTP_FILE_HTML = 8;
constexpr DWORD INTERNET_HANDLE_TYPE_GOPHER_FIND = 9;
constexpr DWORD INTERNET_HANDLE_TYPE_GOPHER_FIND_HTML = 10;
constexpr DWORD INTERNET_HANDLE_TYPE_GOPHER_FILE = 11;
constexpr DWORD INTERNET_HANDLE_TYPE_GOPHER_FILE_HTML = 12;
constexpr DWORD INTERNET_HANDLE_TYPE_HTTP_REQUEST = 13;
constexpr DWORD INTERNET_HANDLE_TYPE_FILE_REQUEST = 14;

// HttpQueryInfoA levels and modifiers.
constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr DWORD HTTP_QUERY_LOCATION = 33;
// Combined with a level to get a number instead of text: HTTP_QUERY_STATUS_CODE with it is
// 0x20000013, where the low part, 0x13, is still level 19. The levels stay small so that they
// never reach the modifier bits.
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000u;

// HttpAddRequestHeadersA modifiers.
constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000u;
// Has the same value as INTERNET_FLAG_RELOAD, but belongs to the modifiers argument, where the two
// cannot meet.
constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000u;

// InternetErrorDlg answers use ERROR_CANCELLED.
constexpr DWORD ERROR_CANCELLED = 1223;

// Error numbers (12000 up).
constexpr DWORD INTERNET_ERROR_BASE = 12000;
// The numbers are WinINet's and have gaps, such as the one from 12020 to 12028. A new name takes
// WinINet's own number, not the next free one, because programs compare them with GetLastError.
constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
// InternetConnectA also gives this for a host name that IsUsableHostName turns down, before it
// tries to connect.
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_PROTOCOL_NOT_FOUND = 12008;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_BAD_OPTION_LENGTH = 12010;
constexpr DWORD ERROR_INTERNET_OPTION_NOT_SETTABLE = 12011;
constexpr DWORD ERROR_INTERNET_SHUTDOWN = 12012;
constexpr DWORD ERROR_INTERNET_INCORRECT_USER_NAME = 12013;
constexpr DWORD ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
constexpr DWORD ERROR_INTERNET_LOGIN_FAILURE = 12015;
constexpr DWORD ERROR_INTERNET_INVALID_OPERATION = 12016;
// Reported when a handle is closed under a waiting call: the session during a login in
// InternetConnectA, or the file during InternetReadFile.
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
// The handle is live but cannot do this now: reading gives it when there is no transfer to read,
// and InternetWriteFile gives it for each live handle.
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_NOT_PROXY_REQUEST = 12020;
constexpr DWORD ERROR_INTERNET_ITEM_NOT_FOUND = 12028;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_FORCE_RETRY = 12032;
constexpr DWORD ERROR_INTERNET_INVALID_PROXY_REQUEST = 12033;
constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR = 12039;
constexpr DWORD ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
constexpr DWORD ERROR_INTERNET_SEC_CERT_REV_FAILED = 12057;
// The FTP errors start at 12110 and the HTTP ones at 12150, but 12157 and 12169 are general errors
// among the latter, so a range test does not tell the protocol.
constexpr DWORD ERROR_FTP_TRANSFER_IN_PROGRESS = 12110;
constexpr DWORD ERROR_FTP_DROPPED = 12111;
constexpr DWORD ERROR_FTP_NO_PASSIVE_MODE = 12112;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_DOWNLEVEL_SERVER = 12151;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_HTTP_INVALID_HEADER = 12153;
constexpr DWORD ERROR_HTTP_INVALID_QUERY_REQUEST = 12154;
constexpr DWORD ERROR_HTTP_HEADER_ALREADY_EXISTS = 12155;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
constexpr DWORD ERROR_HTTP_NOT_REDIRECTED = 12160;
constexpr DWORD ERROR_INTERNET_SEC_INVALID_CERT = 12169;

// Our own: while a call of this thread waits for the network, the callback
// runs every 100 ms, so a caller on a window's thread keeps it answering
// (and may close the handle it reads). A null callback ends it.
typedef void (*VELT_NET_WAIT_CALLBACK)(void* context);
// Set per thread: a thread that wants the calls has to register for itself. The context comes back
// as it was given and must stay valid until a null callback replaces this one. In a delay-loaded
// program, setting a callback loads the library, while clearing one before the first load does
// nothing.
WININETAPI void VeltSetNetWaitCallback(VELT_NET_WAIT_CALLBACK callback, void* context);

// Makes the root handle that connections are opened from. Functions that return a handle give null
// on failure, with the reason in the last error.
WININETAPI HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                                   DWORD flags);
// For FTP the call logs in before it returns, so it can block and can fail with a network error.
WININETAPI HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT port,
                                      LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                                      DWORD_PTR context);
WININETAPI HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength,
                                      DWORD flags, DWORD_PTR context);
WININETAPI BOOL InternetCloseHandle(HINTERNET handle);
// A download loop should end on TRUE with a zero count, not on a short one: a short count may also
// mean that a failure is waiting for the next call.
WININETAPI BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);
WININETAPI BOOL InternetWriteFile(HINTERNET file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten);
WININETAPI DWORD InternetSetFilePointer(HINTERNET file, LONG distance, PLONG distanceHigh, DWORD moveMethod,
                                        DWORD_PTR context);
// Waits for the first data instead of returning 0 at once; flags and context are not read.
WININETAPI BOOL InternetQueryDataAvailable(HINTERNET file, LPDWORD bytesAvailable, DWORD flags,
                                           DWORD_PTR context);
WININETAPI BOOL InternetFindNextFileA(HINTERNET find, LPVOID findData);
// The length is read and written: a call with a null buffer fails with ERROR_INSUFFICIENT_BUFFER
// but leaves the size needed, and a successful call leaves the size written.
WININETAPI BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength);
WININETAPI BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
WININETAPI BOOL InternetSetOptionExA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength,
                                     DWORD flags);
WININETAPI BOOL InternetGetLastResponseInfoA(LPDWORD error, LPSTR buffer, LPDWORD bufferLength);
// The answer is the return value, not the last error, and is the same for any arguments.
WININETAPI DWORD InternetErrorDlg(HWND window, HINTERNET request, DWORD error, DWORD flags, LPVOID* data);

WININETAPI HINTERNET FtpFindFirstFileA(HINTERNET connection, LPCSTR searchFile, LPWIN32_FIND_DATAA findData,
                                       DWORD flags, DWORD_PTR context);
WININETAPI BOOL FtpSetCurrentDirectoryA(HINTERNET connection, LPCSTR directory);
WININETAPI BOOL FtpGetCurrentDirectoryA(HINTERNET connection, LPSTR directory, LPDWORD length);
WININETAPI HINTERNET FtpOpenFileA(HINTERNET connection, LPCSTR fileName, DWORD access, DWORD flags,
                                  DWORD_PTR context);
WININETAPI BOOL FtpGetFileA(HINTERNET connection, LPCSTR remoteFile, LPCSTR newFile, BOOL failIfExists,
                            DWORD attributes, DWORD flags, DWORD_PTR context);
WININETAPI BOOL FtpPutFileA(HINTERNET connection, LPCSTR localFile, LPCSTR newRemoteFile, DWORD flags,
                            DWORD_PTR context);
WININETAPI BOOL FtpDeleteFileA(HINTERNET connection, LPCSTR fileName);
WININETAPI BOOL FtpRenameFileA(HINTERNET connection, LPCSTR existing, LPCSTR newName);
WININETAPI BOOL FtpCreateDirectoryA(HINTERNET connection, LPCSTR directory);
WININETAPI BOOL FtpRemoveDirectoryA(HINTERNET connection, LPCSTR directory);
// Without a response handle only. "REST n" takes effect with the next
// FtpOpenFileA of the connection; "MDTM path" leaves the server's "213 time"
// as the last response; any other command is sent as it is.
WININETAPI BOOL FtpCommandA(HINTERNET connection, BOOL expectResponse, DWORD flags, LPCSTR command,
                            DWORD_PTR context, HINTERNET* ftpCommand);

// A request goes through a fixed order: open it on an HTTP connection, add headers if needed, send
// it, and then query the answer's headers and read its body with InternetReadFile.
WININETAPI HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                                      LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);
WININETAPI BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                                       DWORD modifiers);
WININETAPI BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                                 DWORD optionalLength);
WININETAPI BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                               LPDWORD index);

// Pointer types for callers that bind the library by name.
using PFN_InternetOpenA = decltype(&InternetOpenA);
using PFN_InternetConnectA = decltype(&InternetConnectA);
using PFN_InternetOpenUrlA = decltype(&InternetOpenUrlA);
using PFN_InternetCloseHandle = decltype(&InternetCloseHandle);
using PFN_VeltSetNetWaitCallback = decltype(&VeltSetNetWaitCallback);
using PFN_InternetReadFile = decltype(&InternetReadFile);
using PFN_InternetWriteFile = decltype(&InternetWriteFile);
using PFN_InternetSetFilePointer = decltype(&InternetSetFilePointer);
using PFN_InternetQueryDataAvailable = decltype(&InternetQueryDataAvailable);
using PFN_InternetFindNextFileA = decltype(&InternetFindNextFileA);
using PFN_InternetQueryOptionA = decltype(&InternetQueryOptionA);
using PFN_InternetSetOptionA = decltype(&InternetSetOptionA);
using PFN_InternetSetOptionExA = decltype(&InternetSetOptionExA);
using PFN_InternetGetLastResponseInfoA = decltype(&InternetGetLastResponseInfoA);
using PFN_InternetErrorDlg = decltype(&InternetErrorDlg);
using PFN_FtpFindFirstFileA = decltype(&FtpFindFirstFileA);
using PFN_FtpSetCurrentDirectoryA = decltype(&FtpSetCurrentDirectoryA);
using PFN_FtpGetCurrentDirectoryA = decltype(&FtpGetCurrentDirectoryA);
using PFN_FtpOpenFileA = decltype(&FtpOpenFileA);
using PFN_FtpGetFileA = decltype(&FtpGetFileA);
using PFN_FtpPutFileA = decltype(&FtpPutFileA);
using PFN_FtpDeleteFileA = decltype(&FtpDeleteFileA);
using PFN_FtpRenameFileA = decltype(&FtpRenameFileA);
using PFN_FtpCreateDirectoryA = decltype(&FtpCreateDirectoryA);
using PFN_FtpRemoveDirectoryA = decltype(&FtpRemoveDirectoryA);
using PFN_FtpCommandA = decltype(&FtpCommandA);
using PFN_HttpOpenRequestA = decltype(&HttpOpenRequestA);
using PFN_HttpAddRequestHeadersA = decltype(&HttpAddRequestHeadersA);
using PFN_HttpSendRequestA = decltype(&HttpSendRequestA);
using PFN_HttpQueryInfoA = decltype(&HttpQueryInfoA);
