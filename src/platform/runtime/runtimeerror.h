// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

namespace lumenaro {

// Error numbers the runtime reports.
namespace Err {
constexpr int OutOfMemory = 7;          // the picture needs more than the loader's budget
constexpr int FileNotFound = 53;
constexpr int PermissionDenied = 70;
constexpr int FileAccess = 75;          // other path or file access errors
constexpr int PathNotFound = 76;
constexpr int DeviceUnavailable = 68;
constexpr int InvalidPicture = 481;     // no BMP, GIF or JPEG at all, or one of a kind not decoded
constexpr int PictureLoadFailed = 50003; // a BMP, GIF or JPEG that cannot be decoded
}

// The standard Spanish description of an error number.
QString errorDescription(int number);

// A failing runtime operation throws this. Handlers that expect a failure
// catch it and compare errorNumber(); everything else ends in the dispatch
// boundary (events.h).
class RuntimeError : public std::exception
{
public:
    explicit RuntimeError(int number);
    RuntimeError(int number, QString description);

    int errorNumber() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QByteArray m_what;
};

// Maps an errno value from a file operation onto an error number.
int errorNumberFromErrno(int err);

[[noreturn]] void raiseError(int number);

} // namespace lumenaro
