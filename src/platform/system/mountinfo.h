// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Linux mount table (/proc/self/mountinfo) read as text, and which of
// its mounts are drives a person browses. No Qt here: nativesystem_posix.cpp
// builds its volumes from it.
//
// Why not QStorageInfo: it decodes mount points as UTF-8, so a volume
// mounted on a folder named in Latin-1 does not lead back to its folder.

#include "platform/system/nativesystem.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumenaro::native {

// One line of /proc/self/mountinfo, escapes decoded.
struct MountEntry
{
    std::string device;     // "major:minor"
    std::string root;       // the mounted part of the file system
    std::string mountPoint;
    std::string fsType;
    std::string source;     // e.g. "/dev/sdb1"
};

// Lines that do not have the expected fields are skipped. Octal escapes
// (\040) are decoded.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// "/", anything under /media, /mnt and /run/media, and other mounts outside
// the system's own folders, unless the file system is a kernel or memory one.
bool isBrowsableMount(const MountEntry &entry);

// The drives of a mount table, "/" first, the others by mount point.
// `labels` maps a device ("major:minor" or its /dev path) to its label.
// When a mount point is mounted more than once, the last mount, the one that
// is seen, counts. Nothing but the text is looked at: a volume is never
// touched before the person chooses it (one that hangs would hold the list).
std::vector<Volume> volumesFromMountInfo(std::string_view text, const std::map<std::string, std::string> &labels);

// The label written in a /dev/disk/by-label name ("My\x20Stick" -> "My Stick").
std::string decodeLabelName(std::string_view name);

} // namespace lumenaro::native
