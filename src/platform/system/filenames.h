// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/nativesystem.h"

#include <QByteArray>
#include <QString>

namespace lumenaro {

// Names travel through the program as QString so that the text operations
// work on them; this is the one place where they turn into the system's own
// names and back (nativesystem.h).
//
// On Windows names are UTF-16 and are taken whole, unpaired surrogates
// included. File names on Linux are bytes: a byte that is not part of valid
// UTF-8 is kept as the lone surrogate U+DC00 + byte, so that the native name
// comes back exactly. Never use QFile::encodeName() on such a string: it
// would turn the escaped bytes into something else.

QString fromNative(native::StringView name);
native::String toNative(const QString &path);

#ifndef Q_OS_WIN
// The native path of a name, as bytes held in a QByteArray.
QByteArray nativePath(const QString &path);
#endif

// The text a person reads: escaped bytes shown as the Latin-1 characters they
// most likely were ("a\xF1o.jpg" reads "año.jpg").
QString displayText(const QString &path);

// The platform's path separator: "/" here, "\" on Windows.
QChar pathSeparator();

} // namespace lumenaro
