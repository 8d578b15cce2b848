/* Prints a DLL's version resource as GetFileVersionInfo and VerQueryValue
 * give it to a host or to Explorer: the fixed file version, then NAME=VALUE
 * for each string of the US English, Unicode table. Exit code 1 when there
 * is no version resource.
 *
 * usage: version_info.exe DLL */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

static const char *const kNames[] = {"FileDescription", "FileVersion", "OriginalFilename",
                                     "ProductVersion",  "QtVersion",   "Compiler"};

int main(int argc, char **argv) {
    DWORD ignored = 0, size;
    char *block;
    VS_FIXEDFILEINFO *fixed = 0;
    UINT length = 0;
    size_t i;
    if (argc != 2) {
        fprintf(stderr, "usage: version_info.exe DLL\n");
        return 2;
    }
    size = GetFileVersionInfoSizeA(argv[1], &ignored);
    if (size == 0) {
        printf("no version resource in %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    block = (char *)malloc(size);
    if (!block || !GetFileVersionInfoA(argv[1], 0, size, block)) return 1;
    if (VerQueryValueA(block, "\\", (void **)&fixed, &length) && length >= sizeof *fixed)
        printf("fixed=%lu.%lu.%lu.%lu type=%lu\n", (unsigned long)HIWORD(fixed->dwFileVersionMS),
               (unsigned long)LOWORD(fixed->dwFileVersionMS), (unsigned long)HIWORD(fixed->dwFileVersionLS),
               (unsigned long)LOWORD(fixed->dwFileVersionLS), (unsigned long)fixed->dwFileType);
    for (i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
        char query[128];
        char *value = 0;
        _snprintf(query, sizeof query, "\\StringFileInfo\\040904B0\\%s", kNames[i]);
        length = 0;
        if (VerQueryValueA(block, query, (void **)&value, &length) && value)
            printf("%s=%s\n", kNames[i], value);
        else
            printf("%s is missing\n", kNames[i]);
    }
    free(block);
    return 0;
}
