// SPDX-License-Identifier: GPL-3.0-or-later
//
// The system layer (platform/system/nativesystem.h) against real files and
// folders in a sandbox. No Qt: the same program is built natively and, with
// MinGW-w64, for Windows, where it runs under Wine (tests/native/wine.sh).
// One table of cases serves both; the few rows that only one system can
// show say so.

#include "platform/errors/errornumbers.h"
#include "platform/system/boundedcall.h"
#include "platform/system/nativesystem.h"
#ifndef _WIN32
#include "platform/system/mountinfo.h"
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace lumenaro;
using native::Kind;
using native::String;

namespace {

// --- Checks -------------------------------------------------------------------------

int failedChecks = 0;
std::string currentCase;

bool check(bool ok, const char *what, int line, const std::string &detail = {})
{
    if (!ok) {
        ++failedChecks;
        std::printf("FAIL %s (line %d): %s%s%s\n", currentCase.c_str(), line, what, detail.empty() ? "" : " -- ",
                    detail.c_str());
    }
    return ok;
}
#define CHECK(cond) check((cond), #cond, __LINE__)
template<typename A, typename E>
bool checkEqual(const A &actual, const E &expected, const char *what, int line)
{
    return check(actual == expected, what, line,
                 "got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}
#define CHECK_EQ(actual, expected) checkEqual((actual), (expected), #actual " == " #expected, __LINE__)

void skip(const std::string &why)
{
    std::printf("SKIP %s: %s\n", currentCase.c_str(), why.c_str());
}

// --- Names ----------------------------------------------------------------------------

// A native name from UTF-8 text.
String nat(const std::string &utf8)
{
#ifdef _WIN32
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    String out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
#else
    return utf8;
#endif
}

// Printable text of a native name, for messages.
std::string shown(const String &name)
{
#ifdef _WIN32
    std::string out;
    for (wchar_t c : name) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(char(c));
        } else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
            out += hex;
        }
    }
    return out;
#else
    return name;
#endif
}

String operator/(const String &folder, const String &name)
{
    return folder + native::Separator + name;
}

// --- The sandbox and its fixtures --------------------------------------------------------

bool writeFile(const String &path, const std::string &bytes)
{
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = bytes.empty() || (WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                                      written == bytes.size());
    CloseHandle(h);
    return ok;
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    return ok;
#endif
}

bool makeFolder(const String &path)
{
#ifdef _WIN32
    return CreateDirectoryW(path.c_str(), nullptr) != 0;
#else
    return ::mkdir(path.c_str(), 0755) == 0;
#endif
}

// What a path names now, links not followed: the test's own look, as a
// person's file manager would take it; nothing when it names nothing.
std::optional<Kind> kindAt(const String &path)
{
#ifdef _WIN32
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Kind::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
#else
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
#endif
}

bool exists(const String &path)
{
    return kindAt(path).has_value();
}

// Deletes the entry `name` of `folder` for good as the program deletes the
// file it shows: held first, then removed. 0, or the error of either step.
int removeHeld(const String &folder, const String &name)
{
    native::HeldFile held;
    if (const int err = held.take(folder, name); err != 0)
        return err;
    return held.remove();
}

// A link at `link` to `target` (a name in the same folder). False when the
// system will not make one.
bool makeLink(const String &target, const String &link, bool toFolder)
{
#ifdef _WIN32
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (toFolder)
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0
           && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    (void)toFolder;
    return ::symlink(target.c_str(), link.c_str()) == 0;
#endif
}

void removeTree(const String &path)
{
    if (kindAt(path) == Kind::Folder) {
        std::vector<String> names;
        native::listFolder(path, [&names](const native::FolderEntry &e) { names.emplace_back(e.name); });
        for (const String &name : names)
            removeTree(path / name);
#ifdef _WIN32
        RemoveDirectoryW(path.c_str());
#else
        ::rmdir(path.c_str());
#endif
        return;
    }
#ifdef _WIN32
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(path.c_str()))
        RemoveDirectoryW(path.c_str()); // a link to a folder
#else
    ::unlink(path.c_str());
#endif
}

String makeSandbox()
{
#ifdef _WIN32
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    String base(temp, n);
    if (!base.empty() && base.back() == L'\\')
        base.pop_back();
    for (unsigned k = GetCurrentProcessId();; ++k) {
        const String path = base / (L"lumenaro-native-" + std::to_wstring(k));
        if (CreateDirectoryW(path.c_str(), nullptr))
            return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
#else
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumenaro-native-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    char *real = ::realpath(pattern.c_str(), nullptr);
    const String path = real ? real : pattern;
    std::free(real);
    return path;
#endif
}

bool changeFolder(const String &path)
{
#ifdef _WIN32
    return SetCurrentDirectoryW(path.c_str()) != 0;
#else
    return ::chdir(path.c_str()) == 0;
#endif
}

struct Listing
{
    int error = -1;
    std::map<String, Kind> kinds;     // as the listing tells them
    std::map<String, Kind> followed;  // links followed
};

Listing list(const String &folder)
{
    Listing out;
    out.error = native::listFolder(folder, [&out](const native::FolderEntry &entry) {
        out.kinds[String(entry.name)] = entry.kind;
        out.followed[String(entry.name)] = entry.followed();
    });
    return out;
}

std::string kindName(Kind kind)
{
    switch (kind) {
    case Kind::File: return "file";
    case Kind::Folder: return "folder";
    case Kind::Link: return "link";
    case Kind::Other: return "other";
    }
    return "?";
}
bool checkKind(std::optional<Kind> actual, Kind expected, const char *what, int line)
{
    return check(actual == expected, what, line, "got " + (actual ? kindName(*actual) : std::string("nothing")));
}
#define CHECK_KIND(actual, expected) checkKind((actual), (expected), #actual " is " #expected, __LINE__)

// --- The cases -------------------------------------------------------------------------------

// Names as people and cameras write them, and names that break careless
// code. Each is made, listed back unchanged, read and deleted.
void oddNames(const String &box)
{
    std::vector<String> names = {
        nat("año.jpg"),      nat("日本語.gif"),       nat("emoji 😀.bmp"),  nat("con  espacios .jpg"),
        nat("-guion.jpg"),   nat("a;b&c.jpg"),        nat("'comillas'.gif"), nat("100%s%n.bmp"),
        nat("Ñandú.JPG"),    nat("x.jpg.exe"),        nat("sin extension"),  nat("$HOME.jpg"),
    };
#ifdef _WIN32
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        skip("Wine keeps names as UTF-8 and cannot store an unpaired surrogate");
    else
        names.push_back(String(L"solo\xD800mitad.jpg")); // an unpaired surrogate, kept whole
#else
    names.push_back(String("a\xF1o.jpg"));                 // Latin-1, not UTF-8
    names.push_back(String("back\\slash:colon?|pipe.jpg")); // ordinary on POSIX
#endif
    for (const String &name : names) {
        const String path = box / name;
        const std::string content = "contenido de " + shown(name);
        if (!check(writeFile(path, content), "the fixture makes the file", __LINE__, shown(name)))
            continue;
        const Listing listed = list(box);
        CHECK_EQ(listed.error, 0);
        check(listed.kinds.size() == 1 && listed.kinds.count(name) == 1, "listed back unchanged", __LINE__,
              shown(name) + (listed.kinds.empty() ? std::string(" (nothing listed)")
                                                  : " (listed: " + shown(listed.kinds.begin()->first) + ")"));
        if (listed.kinds.count(name))
            CHECK_KIND(listed.kinds.at(name), Kind::File);
        CHECK_KIND(kindAt(path), Kind::File);

        {
            native::ReadFile file;
            CHECK_EQ(file.open(path), 0);
            std::string back(content.size(), '\0');
            int error = 0;
            CHECK_EQ(file.readAt(0, back.data(), std::int64_t(back.size()), error), std::int64_t(content.size()));
            CHECK(back == content);
        }

        CHECK_EQ(removeHeld(box, name), 0);
        check(!exists(path), "deleted", __LINE__, shown(name));
    }
}

bool renamePath(const String &from, const String &to)
{
#ifdef _WIN32
    return MoveFileW(from.c_str(), to.c_str()) != 0;
#else
    return ::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// A held file is reached by what it is, not by its name: renamed away, with
// another file renamed into its name, it is not touched and reads as gone
// (53), and neither is the other; held and left alone, it is removed.
void heldFile(const String &box)
{
    const String shownFile = box / nat("foto.jpg"), other = box / nat("otra.jpg"), away = box / nat("guardada.jpg");
    CHECK(writeFile(shownFile, "mostrada") && writeFile(other, "otra"));
    {
        native::HeldFile held;
        CHECK_EQ(held.take(box, nat("foto.jpg")), 0);
        CHECK(renamePath(shownFile, away) && renamePath(other, shownFile));
        CHECK_EQ(held.remove(), 53);
        CHECK(exists(shownFile) && exists(away));
    }
    {
        native::HeldFile held;
        CHECK_EQ(held.take(box, nat("guardada.jpg")), 0);
        CHECK_EQ(held.remove(), 0);
        CHECK(!exists(away) && exists(shownFile));
        CHECK_EQ(held.remove(), 53); // once gone, gone
    }
    {
        native::HeldFile held;
        CHECK_EQ(held.take(box, nat("falta.jpg")), 53);
        CHECK(!held.isHeld());
        CHECK_EQ(held.remove(), 53);
        CHECK(makeFolder(box / nat("carpeta")));
        CHECK_EQ(held.take(box, nat("carpeta")), 75); // a folder is never taken
        CHECK(exists(box / nat("carpeta")));
    }
}

// The names a folder holds, sorted.
std::vector<String> namesIn(const String &folder)
{
    std::vector<String> names;
    native::listFolder(folder, [&names](const native::FolderEntry &e) { names.emplace_back(e.name); });
    std::sort(names.begin(), names.end());
    return names;
}

#ifndef _WIN32
std::string readWhole(const String &path)
{
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    ::close(fd);
    return out;
}
#endif

// A held file goes to the trash only while it is the file held: another
// renamed into its name is left alone (53) and nothing reaches the trash.
// Deleting for good leaves nothing of its own behind in the folder. On
// POSIX, the home trash takes it next to an earlier entry of the same name,
// whose record stays as it was, and records its whole path, bytes above
// 0x7F percent-encoded.
void heldFileToTheTrash(const String &box)
{
    const String pictures = box / nat("fotos");
    CHECK(makeFolder(pictures));
#ifndef _WIN32
    const String data = box / nat("datos");
    const String trash = data / nat("Trash");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    CHECK(makeFolder(data) && makeFolder(trash) && makeFolder(trash / nat("files")) && makeFolder(trash / nat("info")));
    const std::string earlier = "[Trash Info]\nPath=/antes/a%C3%B1o%20%C3%B1.jpg\nDeletionDate=2020-01-01T00:00:00\n";
    CHECK(writeFile(trash / nat("files") / nat("año ñ.jpg"), "antes"));
    CHECK(writeFile(trash / nat("info") / nat("año ñ.jpg.trashinfo"), earlier));
#endif
    const String shownFile = pictures / nat("año ñ.jpg"), other = pictures / nat("otra.jpg");
    const String away = pictures / nat("guardada.jpg");
    CHECK(writeFile(shownFile, "mostrada") && writeFile(other, "otra"));
    {
        native::HeldFile held;
        CHECK_EQ(held.take(pictures, nat("año ñ.jpg")), 0);
        CHECK(renamePath(shownFile, away) && renamePath(other, shownFile));
        const native::Discarded result = held.discard();
        CHECK_EQ(result.error, 53);
        CHECK(exists(shownFile) && exists(away));
        CHECK(renamePath(shownFile, other) && renamePath(away, shownFile));
    }
    {
        native::HeldFile held;
        CHECK_EQ(held.take(pictures, nat("año ñ.jpg")), 0);
        const native::Discarded result = held.discard();
        check(result.moved(), "moved to the trash", __LINE__,
              "error " + std::to_string(result.error) + ", reason " + std::to_string(int(result.why)));
        CHECK(!exists(shownFile) && exists(other));
        CHECK_EQ(held.discard().error, 53); // once gone, gone
    }
#ifndef _WIN32
    CHECK(readWhole(trash / nat("info") / nat("año ñ.jpg.trashinfo")) == earlier);
    CHECK(readWhole(trash / nat("files") / nat("año ñ.jpg")) == "antes");
    CHECK(readWhole(trash / nat("files") / nat("año ñ.2.jpg")) == "mostrada");
    const std::string info = readWhole(trash / nat("info") / nat("año ñ.2.jpg.trashinfo"));
    check(info.find("\nPath=" + pictures + "/a%C3%B1o%20%C3%B1.jpg\n") != std::string::npos,
          "the whole path, escaped", __LINE__, info);
    ::unsetenv("XDG_DATA_HOME");
#endif
    {
        native::HeldFile held;
        CHECK_EQ(held.take(pictures, nat("otra.jpg")), 0);
        CHECK_EQ(held.remove(), 0);
        check(namesIn(pictures).empty(), "nothing left in the folder", __LINE__,
              namesIn(pictures).empty() ? std::string() : shown(namesIn(pictures).front()));
    }
}

// What a held file went through between being taken and being acted on.
enum class Change { FileGone, FolderGone, FolderInItsName };

// Takes a file of a folder of its own in `box`, changes it as `change` says,
// then returns the error of `act` on the held file.
int changedSinceTaken(const String &box, Change change, const std::function<int(native::HeldFile &)> &act)
{
    static int made = 0;
    const String folder = box / nat("cambiada-" + std::to_string(++made));
    const String file = folder / nat("foto.jpg");
    if (!makeFolder(folder) || !writeFile(file, "jpeg"))
        return -1;
    native::HeldFile held;
    if (const int err = held.take(folder, nat("foto.jpg")); err != 0)
        return -1000 - err;
    switch (change) {
    case Change::FileGone: removeTree(file); break;
    case Change::FolderGone: removeTree(folder); break;
    case Change::FolderInItsName:
        // Renamed away rather than deleted, so that the folder cannot take
        // over its identity.
        if (!renamePath(file, folder / nat("aparte.jpg")) || !makeFolder(file))
            return -2;
        break;
    }
    return act(held);
}

int discardError(native::HeldFile &held)
{
    return held.discard().error;
}

// What each operation says when it cannot do what it was asked.
void errorNumbers(const String &box)
{
    const String folder = box / nat("carpeta");
    const String file = box / nat("foto.jpg");
    CHECK(makeFolder(folder));
    CHECK(writeFile(file, "jpeg"));
    const String nowhere = box / nat("no-existe");

    struct Row
    {
        const char *what;
        std::function<int()> run;
        int expected;
    };
    const std::vector<Row> rows = {
        {"delete a missing file", [&] { return removeHeld(box, nat("nada.jpg")); }, Err::FileNotFound},
        {"delete in a missing folder", [&] { return removeHeld(nowhere, nat("a.jpg")); }, Err::FileNotFound},
        {"delete a folder", [&] { return removeHeld(box, nat("carpeta")); }, Err::FileAccess},
        {"delete with no folder", [&] { return removeHeld(String(), nat("foto.jpg")); }, Err::FileAccess},
        {"delete with no name", [&] { return removeHeld(box, String()); }, Err::FileAccess},
        {"delete a name with a separator", [&] { return removeHeld(box, nat("carpeta") + native::Separator + nat("a.jpg")); }, Err::FileAccess},
        {"delete a held file deleted since", [&] { return changedSinceTaken(box, Change::FileGone, &native::HeldFile::remove); }, Err::FileNotFound},
        {"delete a held file whose folder is gone", [&] { return changedSinceTaken(box, Change::FolderGone, &native::HeldFile::remove); }, Err::FileNotFound},
        {"delete a held file with a folder in its name", [&] { return changedSinceTaken(box, Change::FolderInItsName, &native::HeldFile::remove); }, Err::FileNotFound},
        {"trash a held file deleted since", [&] { return changedSinceTaken(box, Change::FileGone, discardError); }, Err::FileNotFound},
        {"trash a held file whose folder is gone", [&] { return changedSinceTaken(box, Change::FolderGone, discardError); }, Err::FileNotFound},
        {"trash a held file with a folder in its name", [&] { return changedSinceTaken(box, Change::FolderInItsName, discardError); }, Err::FileNotFound},
        {"open a missing file", [&] { native::ReadFile f; return f.open(box / nat("nada.jpg")); }, Err::FileNotFound},
        {"open in a missing folder", [&] { native::ReadFile f; return f.open(nowhere / nat("a.jpg")); }, Err::PathNotFound},
        {"open a folder", [&] { native::ReadFile f; return f.open(folder); }, Err::FileAccess},
        {"open the empty path", [&] { native::ReadFile f; return f.open(String()); }, Err::FileAccess},
        {"list a missing folder", [&] { return list(nowhere).error; }, Err::PathNotFound},
        {"list a file", [&] { return list(file).error; }, Err::PathNotFound},
        {"list an empty folder", [&] { return list(folder).error; }, 0},
#ifndef _WIN32
        // Windows cannot tell a file on the way from a missing folder.
        {"delete below a file", [&] { return removeHeld(file, nat("a.jpg")); }, Err::PathNotFound},
#endif
    };
    for (const Row &row : rows) {
        const int got = row.run();
        check(got == row.expected, row.what, __LINE__,
              "got " + std::to_string(got) + ", expected " + std::to_string(row.expected));
    }

    CHECK_KIND(kindAt(folder), Kind::Folder);
    CHECK_KIND(kindAt(file), Kind::File);
    CHECK(list(folder).kinds.empty());
}

// A read-only file is refused and kept (Windows marks files read-only).
void readOnlyFile(const String &box)
{
#ifdef _WIN32
    const String file = box / nat("protegida.jpg");
    CHECK(writeFile(file, "jpeg"));
    CHECK(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        native::HeldFile held;
        CHECK_EQ(held.take(box, nat("protegida.jpg")), 0);
        CHECK_EQ(held.remove(), Err::FileAccess);
        CHECK_EQ(held.discard().error, Err::FileAccess);
    }
    CHECK(exists(file));
#else
    (void)box;
    skip("a POSIX file is not read-only in itself: its folder decides");
#endif
}

// A link is listed as one and followed on demand; deleting it removes the
// link and keeps its target.
void links(const String &box)
{
    const String target = box / nat("destino.jpg");
    const String link = box / nat("enlace.jpg");
    const String broken = box / nat("roto.jpg");
    const String folder = box / nat("carpeta");
    const String folderLink = box / nat("atajo");
    CHECK(writeFile(target, "jpeg"));
    CHECK(makeFolder(folder));
    if (!makeLink(nat("destino.jpg"), link, false)) {
        skip("this system made no link (Wine's CreateSymbolicLinkW is a stub)");
        return;
    }
    CHECK(makeLink(nat("nada.jpg"), broken, false));
    CHECK(makeLink(nat("carpeta"), folderLink, true));

    const Listing listed = list(box);
    CHECK_EQ(listed.error, 0);
    CHECK_KIND(listed.kinds.at(nat("enlace.jpg")), Kind::Link);
    CHECK_KIND(listed.followed.at(nat("enlace.jpg")), Kind::File);
    CHECK_KIND(listed.followed.at(nat("roto.jpg")), Kind::File); // fails when opened
    CHECK_KIND(listed.followed.at(nat("atajo")), Kind::Folder);
    CHECK_KIND(listed.followed.at(nat("destino.jpg")), Kind::File);
    CHECK_KIND(kindAt(link), Kind::Link);

    native::ReadFile file;
    CHECK_EQ(file.open(link), 0); // opened through the link
    CHECK_EQ(file.size(), std::int64_t(4));
    native::ReadFile nowhere;
    CHECK_EQ(nowhere.open(broken), Err::FileNotFound);

    CHECK_EQ(removeHeld(box, nat("enlace.jpg")), 0);
    CHECK(!exists(link));
    CHECK_KIND(kindAt(target), Kind::File);
    CHECK_EQ(removeHeld(box, nat("roto.jpg")), 0);
    CHECK(!exists(broken));
    CHECK_KIND(kindAt(folder), Kind::Folder);
}

// Reads at offsets across a file bigger than any buffer in the way.
void readingAtOffsets(const String &box)
{
    constexpr std::int64_t size = 200000;
    std::string bytes(size_t(size), '\0');
    for (std::int64_t i = 0; i < size; ++i)
        bytes[size_t(i)] = char((i * 7 + 3) & 0xFF);
    const String path = box / nat("grande.bmp");
    CHECK(writeFile(path, bytes));

    native::ReadFile file;
    CHECK_EQ(file.open(path), 0);
    CHECK_EQ(file.size(), size);
    struct Row
    {
        std::int64_t offset, count, expected;
    };
    for (const Row row : {Row{0, 16, 16}, Row{65535, 2, 2}, Row{size - 10, 100, 10}, Row{size, 10, 0},
                          Row{150000, 50000, 50000}, Row{1, size, size - 1}, Row{0, 0, 0}}) {
        std::string out(size_t(row.count), '\0');
        int error = 0;
        const std::int64_t got = file.readAt(row.offset, out.data(), row.count, error);
        CHECK_EQ(got, row.expected);
        CHECK_EQ(error, 0);
        check(got >= 0 && out.compare(0, size_t(got), bytes, size_t(row.offset), size_t(got)) == 0,
              "the bytes at the offset", __LINE__, std::to_string(row.offset));
    }
    // Reading again after the end is found changes nothing.
    char first = 0;
    int error = 0;
    CHECK_EQ(file.readAt(0, &first, 1, error), std::int64_t(1));
    CHECK(first == bytes[0]);
}

// Ten thousand names come back once each, with their kinds, "." and ".."
// never among them.
void tenThousandNames(const String &box)
{
    constexpr int files = 10000;
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
        if (!writeFile(box / nat(name), {})) {
            check(false, "the fixture makes the files", __LINE__, name);
            return;
        }
    }
    CHECK(makeFolder(box / nat("sub1")));
    CHECK(makeFolder(box / nat("sub2")));

    int seenFiles = 0, seenFolders = 0, seenDots = 0;
    std::set<String> names;
    const int error = native::listFolder(box, [&](const native::FolderEntry &entry) {
        names.emplace(entry.name);
        if (entry.name == nat(".") || entry.name == nat(".."))
            ++seenDots;
        else if (entry.followed() == Kind::File)
            ++seenFiles;
        else if (entry.followed() == Kind::Folder)
            ++seenFolders;
    });
    CHECK_EQ(error, 0);
    CHECK_EQ(seenFiles, files);
    CHECK_EQ(seenFolders, 2);
    CHECK_EQ(seenDots, 0);
    CHECK_EQ(names.size(), size_t(files + 2));
    CHECK(names.count(nat("IMG_09999.JPG")) == 1);
}

void volumesAndCurrentFolder(const String &box)
{
    const std::vector<native::Volume> volumes = native::mountedVolumes();
    CHECK(!volumes.empty());
#ifdef _WIN32
    const auto find = [&volumes](const String &root) {
        return std::find_if(volumes.begin(), volumes.end(), [&root](const native::Volume &v) { return v.root == root; });
    };
    CHECK(find(L"C:\\") != volumes.end());
    CHECK(find(L"Z:\\") != volumes.end());
    CHECK(std::is_sorted(volumes.begin(), volumes.end(),
                         [](const native::Volume &a, const native::Volume &b) { return a.root < b.root; }));
    // A drive without a medium is listed, and reading it says "not ready".
    if (const char *letter = std::getenv("LUMENARO_NOMEDIA_DRIVE"); letter && *letter) {
        const String root = nat(std::string(letter, 2) + "\\");
        const auto empty = find(root);
        if (check(empty != volumes.end(), "the drive without a medium is listed", __LINE__, letter)) {
            CHECK(empty->label.empty());
            CHECK_EQ(list(root).error, Err::DeviceUnavailable);
            native::ReadFile file;
            CHECK_EQ(file.open(root + nat("foto.jpg")), Err::DeviceUnavailable);
            CHECK_EQ(removeHeld(root, nat("foto.jpg")), Err::DeviceUnavailable);
        }
    } else {
        skip("no drive without a medium here (wine.sh maps one)");
    }
#else
    CHECK(volumes.front().root == "/");
    for (const native::Volume &v : volumes)
        check(kindAt(v.root) == Kind::Folder, "every volume is a folder", __LINE__, v.root);
#endif

    const String before = native::currentFolder();
    CHECK(!before.empty());
    CHECK(changeFolder(box));
    const String inside = native::currentFolder();
    check(inside == box, "the current folder follows the process", __LINE__, shown(inside));
    CHECK(changeFolder(before));
}

// --- Calls within a bound --------------------------------------------------------------

// Something a call waits on until the test lets it go.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool passed = false;

    void wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
        passed = true;
        changed.notify_all();
    }
    void let()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // True once a call went through it, within `limit`.
    bool passedWithin(std::chrono::seconds limit)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [this] { return passed; });
    }
};

// Opens the gate after `delay` should nothing else: a call waited for past
// its bound then comes back late, and the test says so instead of hanging.
std::thread lettingGoAfter(const std::shared_ptr<Gate> &gate, std::chrono::seconds delay)
{
    return std::thread([gate, delay] {
        std::unique_lock lock(gate->mutex);
        if (!gate->changed.wait_for(lock, delay, [&] { return gate->open; })) {
            gate->open = true;
            gate->changed.notify_all();
        }
    });
}

// True once nothing but the test holds `held` any more, within `limit`.
template<typename T>
bool onlyHeldHere(const std::shared_ptr<T> &held, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (held.use_count() > 1) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void callsWithinBound(const String &)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;

    // A call that comes back is waited for, and what it did is seen.
    auto answer = std::make_shared<int>(0);
    CHECK(callWithinBound([answer] { *answer = 42; }));
    CHECK_EQ(*answer, 42);

    // One that does not come back is left running after the bound.
    auto stuck = std::make_shared<Gate>();
    std::thread backstop = lettingGoAfter(stuck, seconds(30));
    const bool back = callWithinBound([stuck] { stuck->wait(); }, milliseconds(200));
    check(!back, "a call that does not come back is left after its bound", __LINE__,
          "it was waited for until the test let it go");
    // Meanwhile other calls are answered, by another worker.
    CHECK(callWithinBound([answer] { *answer = 7; }, seconds(20)));
    CHECK_EQ(*answer, 7);
    // Let go, it finishes on its own and lets go of what it holds.
    stuck->let();
    backstop.join();
    check(stuck->passedWithin(seconds(20)), "the call left running goes on", __LINE__);
    check(onlyHeldHere(stuck, seconds(20)), "what the call left running held is let go once it ends", __LINE__);

    // A long call that keeps coming back from the system is waited for as
    // long as it moves, well past the bound...
    CHECK(callWithinBound(
        [](CallProgress &progress) {
            for (int i = 0; i < 10; ++i) {
                std::this_thread::sleep_for(milliseconds(40));
                progress.advance();
            }
        },
        milliseconds(150)));
    // ...and left once it stops moving.
    auto stalled = std::make_shared<Gate>();
    std::thread backstop2 = lettingGoAfter(stalled, seconds(30));
    const bool stalledBack = callWithinBound(
        [stalled](CallProgress &progress) {
            for (int i = 0; i < 3; ++i)
                progress.advance();
            stalled->wait();
        },
        milliseconds(150));
    check(!stalledBack, "a call that stopped moving is left after its bound", __LINE__);
    stalled->let();
    backstop2.join();
    CHECK(stalled->passedWithin(seconds(20)));
}

#ifndef _WIN32
// What the program ends with when a call never comes back: a worker stuck
// on a pipe nobody writes to. Run in a child process (stuckWorkerChild).
int endWithAStuckWorker()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return 3;
    const int readEnd = ends[0];
    if (callWithinBound([readEnd] {
            char c;
            (void)!::read(readEnd, &c, 1);
        },
        std::chrono::milliseconds(100)))
        return 4; // it came back: nothing was tested
    return 0;     // main returns, with the worker still waiting
}

// A worker stuck in a call does not keep the program from ending normally.
void stuckWorkerDoesNotHoldTheEnd(const String &)
{
    const pid_t child = ::fork();
    if (child == 0) {
        char self[] = "/proc/self/exe", mode[] = "stuckWorkerChild";
        char *const argv[] = {self, mode, nullptr};
        ::execv(self, argv);
        ::_exit(127);
    }
    CHECK(child > 0);
    if (child <= 0)
        return;
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 2000 && done == 0; ++i) {
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!check(done == child, "the program ends with a worker stuck in a call", __LINE__, "still running after 20 s")) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return;
    }
    check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "it ends normally, status 0", __LINE__,
          "status " + std::to_string(status));
}

// What a name leads to is looked at before it is opened: a link named like
// a picture to a pipe or a device is refused without what it leads to being
// opened (opening a device may do something of its own), and a pipe is
// refused at once instead of waiting for a writer.
void pipesAndDevicesNotOpened(const String &box)
{
    const String pipe = box / "tubo.jpg";
    CHECK(::mkfifo(pipe.c_str(), 0644) == 0);
    struct Row
    {
        std::string what;
        String target;
    };
    std::vector<Row> rows = {{"a pipe", pipe}};
    const String device = box / "dispositivo";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) // a null device of our own
        rows.push_back({"a device", device});
    else
        skip("no device node can be made here (root only): the pipe stands for one");
    const String link = box / "x.jpg";
    for (const Row &row : rows) {
        ::unlink(link.c_str());
        CHECK(::symlink(row.target.c_str(), link.c_str()) == 0);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        CHECK(watch >= 0 && ::inotify_add_watch(watch, row.target.c_str(), IN_OPEN) >= 0);
        native::ReadFile file;
        check(file.open(link) == Err::FileAccess, "a link to it is refused", __LINE__, row.what);
        check(file.open(row.target) == Err::FileAccess, "it is refused", __LINE__, row.what);
        alignas(inotify_event) char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events);
        check(n < 0 && errno == EAGAIN, "what the name leads to is never opened", __LINE__, row.what);
        ::close(watch);
    }
    CHECK_KIND(list(box).kinds.at("tubo.jpg"), Kind::Other);
}

// --- The Linux mount table --------------------------------------------------------------

void mountInfoParsing(const String &)
{
    const std::string text = "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                             "31 27 8:17 /fotos /media/ana/FOTOS\\0402024 rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
                             "line that is not a mount\n"
                             "\n"
                             "40 27 8:18 / /mnt/caf\xE9 rw - ext4 /dev/sdb2 rw\n";
    const std::vector<native::MountEntry> entries = native::parseMountInfo(text);
    if (!CHECK_EQ(entries.size(), size_t(3)))
        return;
    CHECK(entries[0].mountPoint == "/");
    CHECK(entries[0].fsType == "ext4");
    const native::MountEntry &fotos = entries[1];
    CHECK(fotos.device == "8:17");
    CHECK(fotos.root == "/fotos");
    CHECK(fotos.mountPoint == "/media/ana/FOTOS 2024");
    CHECK(fotos.fsType == "vfat");
    CHECK(fotos.source == "/dev/sdb1");
    CHECK(entries[2].mountPoint == "/mnt/caf\xE9");
}

void mountInfoVolumes(const String &)
{
    const std::string text = "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                             "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
                             "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw\n"
                             "31 22 0:28 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                             "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                             "28 27 8:1 / /boot rw - vfat /dev/sda1 rw\n"
                             "29 27 8:49 / /home rw - ext4 /dev/sdd1 rw\n"
                             "30 27 8:17 / /media/ana/FOTOS\\0402024 rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
                             "32 27 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                             "33 27 8:33 / /run/media/ana/USB rw - exfat /dev/sdc1 rw\n"
                             "34 27 0:41 / /mnt/red rw - cifs //servidor/fotos rw\n"
                             "35 27 0:42 / /mnt/ram rw - tmpfs tmpfs rw\n"
                             "36 27 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
                             "37 27 0:50 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw\n"
                             "38 27 254:0 /data/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
                             "39 27 254:0 /data/nota.txt /srv/nota.txt rw - ext4 /dev/vda rw\n"
                             "41 27 0:60 / /media/cd rw - autofs systemd-1 rw\n"
                             "42 41 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
                             "43 27 0:61 / /mnt/vieja rw - ext4 /dev/sde1 rw\n"
                             "44 27 0:62 / /mnt/vieja rw - autofs systemd-1 rw\n";
    const std::map<std::string, std::string> labels = {
        {"8:17", "FOTOS 2024"}, // by device number
        {"/dev/sdc1", "USB"},   // by device path
        {"254:0", "sistema"},
    };
    std::vector<std::string> texts;
    for (const native::Volume &v : native::volumesFromMountInfo(text, labels))
        texts.push_back(v.label.empty() ? v.root : v.root + " [" + v.label + "]");
    // The table alone decides: a volume is not touched before it is chosen,
    // so a file bound onto /srv is listed too (opening it says not ready).
    const std::vector<std::string> expected = {"/ [sistema]", "/home", "/media/ana/FOTOS 2024 [FOTOS 2024]",
                                               "/media/cd", "/mnt/red", "/run/media/ana/USB [USB]",
                                               "/srv/nota.txt [sistema]"};
    CHECK(texts == expected);

    // Without a root line "/" is still there.
    const auto bare = native::volumesFromMountInfo("30 27 8:17 / /media/x rw - vfat /dev/sdb1 rw\n", {});
    CHECK_EQ(bare.size(), size_t(2));
    CHECK(!bare.empty() && bare.front().root == "/");
}

void labelNames(const String &)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"FOTOS", "FOTOS"},
        {"FOTOS\\x202024", "FOTOS 2024"},
        {"a\\x2fb", "a/b"},
        {"a\\xZZ", "a\\xZZ"},
        {"ni\xC3\xB1o", "ni\xC3\xB1o"},
    };
    for (const auto &[name, label] : rows)
        check(native::decodeLabelName(name) == label, "label", __LINE__, name);
}
#endif

struct Case
{
    const char *name;
    void (*run)(const String &box);
};

const Case cases[] = {
    {"oddNames", oddNames},
    {"errorNumbers", errorNumbers},
    {"heldFile", heldFile},
    {"heldFileToTheTrash", heldFileToTheTrash},
    {"readOnlyFile", readOnlyFile},
    {"links", links},
    {"readingAtOffsets", readingAtOffsets},
    {"tenThousandNames", tenThousandNames},
    {"volumesAndCurrentFolder", volumesAndCurrentFolder},
    {"callsWithinBound", callsWithinBound},
#ifndef _WIN32
    {"stuckWorkerDoesNotHoldTheEnd", stuckWorkerDoesNotHoldTheEnd},
    {"pipesAndDevicesNotOpened", pipesAndDevicesNotOpened},
    {"mountInfoParsing", mountInfoParsing},
    {"mountInfoVolumes", mountInfoVolumes},
    {"labelNames", labelNames},
#endif
};

} // namespace

int main(int argc, char **argv)
{
#ifndef _WIN32
    if (argc > 1 && std::strcmp(argv[1], "stuckWorkerChild") == 0)
        return endWithAStuckWorker();
#endif
    const String sandbox = makeSandbox();
    if (sandbox.empty()) {
        std::printf("FAIL: no sandbox folder\n");
        return 1;
    }
    int failedCases = 0, ran = 0;
    for (const Case &c : cases) {
        if (argc > 1 && std::strcmp(argv[1], c.name) != 0)
            continue;
        currentCase = c.name;
        const String box = sandbox / nat(c.name);
        const int before = failedChecks;
        if (!makeFolder(box)) {
            check(false, "the case's folder", __LINE__);
        } else {
            c.run(box);
            removeTree(box);
        }
        ++ran;
        const bool passed = failedChecks == before;
        failedCases += passed ? 0 : 1;
        std::printf("%s %s\n", passed ? "PASS" : "FAIL", c.name);
    }
    removeTree(sandbox);
    std::printf("%d of %d cases passed\n", ran - failedCases, ran);
    return failedCases == 0 && ran > 0 ? 0 : 1;
}
