// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/mountinfo.h"

#include <algorithm>
#include <array>

namespace lumenaro::native {

namespace {

// Compared against mount points and volume roots to put the root first, and to add it when the
// table has no usable line for it.
const std::string rootPath = "/";

// Runs of spaces, tabs and carriage returns all separate fields and empty fields are dropped, so
// "a  b\r" gives "a" and "b" and a line ending in CRLF splits like one ending in LF.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// Decodes the \ooo escapes the kernel writes for space, tab, newline and "\".
std::string unescapeOctal(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // The bounds test requires three characters after the backslash; a backslash nearer the
        // end is copied as it is.
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
            // A first digit of at most 3 keeps the value within one byte; "\040" gives
            // (0<<6)|(4<<3)|0 = 32, a space.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out.push_back(char(((a - '0') << 6) | ((b - '0') << 3) | (d - '0')));
                // Passes the three digits; the loop's ++i moves past the last one.
                i += 3;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

// A value of -1 tells decodeLabelName that the escape is not valid, and the text is then copied
// unchanged.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Kernel and memory file systems: never a drive, wherever they are mounted.
bool isSystemFileSystem(std::string_view type)
{
    static constexpr std::array<std::string_view, 29> types = {
        "proc",       "sysfs",       "tmpfs",      "devtmpfs",    "devpts",          "cgroup",
        "cgroup2",    "securityfs",  "debugfs",    "tracefs",     "pstore",          "bpf",
        "mqueue",     "hugetlbfs",   "configfs",   "fusectl",     "autofs",          "binfmt_misc",
        "efivarfs",   "rpc_pipefs",  "nsfs",       "ramfs",       "selinuxfs",       "nfsd",
        "fuse.lxcfs", "fuse.portal", "shm",        "none",        "fuse.gvfsd-fuse",
    };
    // Only exact names match, so a type such as "fuse.sshfs" that is not listed counts as a
    // possible drive.
    return std::find(types.begin(), types.end(), type) != types.end();
}

// True when `path` is `folder` or lies below it (whole components).
bool isWithin(std::string_view path, std::string_view folder)
{
    // The prefix test alone would let "/usrdata" match "/usr"; the next character must also be '/'
    // or the path must end there.
    if (path.substr(0, folder.size()) != folder)
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

// Folders that belong to the system: whatever is mounted in them is not a
// drive a person browses. /run/media is the exception (desktop automounts).
bool isInSystemFolder(std::string_view mountPoint)
{
    static constexpr std::array<std::string_view, 18> folders = {
        "/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap", "/usr", "/var",
        "/etc", "/tmp", "/lib", "/lib32", "/lib64", "/libx32", "/bin", "/sbin", "/opt",
    };
    // Tested before the list because "/run" is in it and would otherwise reject every mount under
    // /run/media.
    if (isWithin(mountPoint, "/run/media"))
        return false;
    return std::any_of(folders.begin(), folders.end(),
                       [mountPoint](std::string_view folder) { return isWithin(mountPoint, folder); });
}

} // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // Without a further newline, substr takes the rest of the text and the loop ends after it,
        // so a last line with no newline is still read.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string_view> fields = splitFields(line);
        // Seven is the least a valid line has: six fixed fields, then the "-" separator.
        if (fields.size() < 7)
            continue;
        // Any number of optional fields sit between the options (field 5) and "-", so the search
        // starts at field 6; a dash with nothing after it leaves no type, and the line is skipped.
        const auto dash = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
        if (dash == fields.end() || dash + 1 == fields.end())
            continue;
        MountEntry entry;
        entry.device = std::string(fields[2]);
        entry.root = unescapeOctal(fields[3]);
        entry.mountPoint = unescapeOctal(fields[4]);
        entry.fsType = unescapeOctal(*(dash + 1));
        // The source is left empty when the type ends the line.
        if (dash + 2 != fields.end())
            entry.source = unescapeOctal(*(dash + 2));
        // Lines whose mount point is not an absolute path are dropped.
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool isBrowsableMount(const MountEntry &entry)
{
    if (entry.mountPoint == rootPath)
        return true;
    if (isSystemFileSystem(entry.fsType))
        return false;
    return !isInSystemFolder(entry.mountPoint);
}

std::vector<Volume> volumesFromMountInfo(std::string_view text, const std::map<std::string, std::string> &labels)
{
    // The last mount on a mount point hides the ones before it.
    std::vector<MountEntry> visible;
    for (MountEntry &entry : parseMountInfo(text)) {
        // Removing the earlier mount on the same point keeps only the last one; its place in the
        // list does not matter, since the list is sorted below.
        std::erase_if(visible, [&](const MountEntry &e) { return e.mountPoint == entry.mountPoint; });
        visible.push_back(std::move(entry));
    }

    const auto labelOf = [&labels](const std::string &key) {
        const auto found = labels.find(key);
        return found == labels.end() ? std::string() : found->second;
    };
    std::vector<Volume> list;
    for (const MountEntry &entry : visible) {
        if (!isBrowsableMount(entry))
            continue;
        // The "major:minor" key is tried first, then the source path such as "/dev/sdb1"; a device
        // missing from both gives an empty label.
        std::string label = labelOf(entry.device);
        if (label.empty())
            label = labelOf(entry.source);
        list.push_back(Volume{entry.mountPoint, label});
    }
    // The root is added with no label when no browsable entry has it, so an empty or unreadable
    // table still gives one volume.
    if (std::none_of(list.cbegin(), list.cend(), [](const Volume &v) { return v.root == rootPath; }))
        list.push_back(Volume{rootPath, {}});
    // "/" sorts before all others, and the rest sort by the bytes of their mount points: "/home",
    // "/media/usb", "/mnt".
    std::sort(list.begin(), list.end(), [](const Volume &a, const Volume &b) {
        if ((a.root == rootPath) != (b.root == rootPath))
            return a.root == rootPath;
        return a.root < b.root;
    });
    return list;
}

std::string decodeLabelName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // "\x20" gives hi 2 and lo 0, so (2<<4)|0 = 32, a space.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int hi = hexValue(name[i + 2]);
            const int lo = hexValue(name[i + 3]);
            // When either digit is not hex, the backslash is copied and the characters after it
            // follow as plain text.
            if (hi >= 0 && lo >= 0) {
                out.push_back(char((hi << 4) | lo));
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

} // namespace lumenaro::native
