// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The error numbers the program reports. No Qt here: the system layer
// (system/nativesystem.h) hands them back too.

namespace lumenaro::Err {
constexpr int OutOfMemory = 7;          // the picture needs more than the loader's budget
constexpr int FileNotFound = 53;
constexpr int PermissionDenied = 70;
constexpr int FileAccess = 75;          // other path or file access errors
constexpr int PathNotFound = 76;
constexpr int DeviceUnavailable = 68;
constexpr int InvalidPicture = 481;     // no BMP, GIF or JPEG at all, or one of a kind not decoded
constexpr int PictureLoadFailed = 50003; // a BMP, GIF or JPEG that cannot be decoded
// Never shown: a load that nobody waited for any more was stopped.
constexpr int LoadAbandoned = 65535;
} // namespace lumenaro::Err
