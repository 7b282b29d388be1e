/* A Windows program for the tests: writes what it was given (its command
 * line, its working directory, then every argument, one line each) to the
 * file that its first argument names and exits with the number that its
 * second argument gives. Run as an archive is ("-o -d DIR") it writes
 * DIR\probe.txt and exits with 0. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 3) return 100;
    char file[MAX_PATH + 16];
    int archive = argc == 4 && strcmp(argv[1], "-o") == 0 && strcmp(argv[2], "-d") == 0;
    snprintf(file, sizeof file, archive ? "%s\\probe.txt" : "%s", archive ? argv[3] : argv[1]);
    FILE* out = fopen(file, "wb");
    if (!out) return 101;
    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof cwd, cwd);
    fprintf(out, "%s\n%s\n", GetCommandLineA(), cwd);
    for (int i = 1; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
    fclose(out);
    return archive ? 0 : atoi(argv[2]);
}
