// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace lumenaro {

// File names on Linux are bytes. Names travel through the program as QString
// so that the text operations work on them, but a byte that is not part of
// valid UTF-8 is kept as the lone surrogate U+DC00 + byte, so that the
// native name comes back exactly. Never use QFile::encodeName() on such a
// string: it would turn the escaped bytes into something else.

QString pathFromNative(const QByteArray &native);
QByteArray nativePath(const QString &path);

// The text a person reads: escaped bytes shown as the Latin-1 characters they
// most likely were ("a\xF1o.jpg" reads "año.jpg").
QString displayText(const QString &path);

// The platform's path separator: "/" here, "\" on Windows.
QChar pathSeparator();

} // namespace lumenaro
