/* SPDX-License-Identifier: GPL-3.0-or-later
 *
 * A stand-in for the Windows explorer in the Wine test: it notes the command
 * line it was started with (UTF-8, one line) at the end of the file named by
 * LUMENARO_LAUNCHED, and opens nothing.
 */
#include <stdio.h>
#include <windows.h>

int main(void)
{
    wchar_t where[MAX_PATH];
    if (!GetEnvironmentVariableW(L"LUMENARO_LAUNCHED", where, MAX_PATH))
        return 2;
    char line[8192];
    const int n = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, line, sizeof line, NULL, NULL);
    if (n <= 0)
        return 3;
    FILE *f = _wfopen(where, L"ab");
    if (!f)
        return 4;
    fwrite(line, 1, (size_t)n - 1, f);
    fputc('\n', f);
    return fclose(f) == 0 ? 0 : 5;
}
