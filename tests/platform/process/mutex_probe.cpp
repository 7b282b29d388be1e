// A second process for the mutex tests: opens the named mutex of its first
// argument, says whether it existed, takes it, and then on a line from its
// input either releases it ("release") or ends holding it ("exit").
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/process/process.h"
#include "platform/process/threads.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[1]);
    if (!mutex) return 3;
    std::cout << "existed=" << (GetLastError() == ERROR_ALREADY_EXISTS) << std::endl;
    std::cout << "owned=" << WaitForSingleObject(mutex, INFINITE) << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "exit") std::_Exit(0);
        if (line == "release") std::cout << "released=" << ReleaseMutex(mutex) << std::endl;
    }
    CloseHandle(mutex);
    return 0;
}
