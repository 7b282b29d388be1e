/* A Windows "game" for the tests: one window titled "Testspiel" of the class
 * "VeltTestGame". Each start appends its command line to the file that its
 * first argument names; closing the window ends it. */
#include <windows.h>

static LRESULT CALLBACK GameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static void Record(const char* file, const char* line) {
    HANDLE h = CreateFileA(file, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(h, line, lstrlenA(line), &written, NULL);
    WriteFile(h, "\r\n", 2, &written, NULL);
    CloseHandle(h);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)previous;
    if (__argc > 1) Record(__argv[1], GetCommandLineA());
    WNDCLASSA wc = {0};
    wc.lpfnWndProc = GameProc;
    wc.hInstance = instance;
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "VeltTestGame";
    if (!RegisterClassA(&wc)) return 1;
    HWND window = CreateWindowA("VeltTestGame", "Testspiel", WS_OVERLAPPEDWINDOW, 20, 20, 240, 120, NULL, NULL,
                                instance, NULL);
    if (!window) return 2;
    ShowWindow(window, show);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    (void)commandLine;
    return (int)msg.wParam;
}
