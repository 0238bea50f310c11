// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/errors/runtimeerror.h"

namespace lumenaro {

QString errorDescription(int number)
{
    // An unknown number gets the generic application-defined message rather than an empty one.
    switch (number) {
    case Err::OutOfMemory: return QStringLiteral("Memoria insuficiente");
    case Err::FileNotFound: return QStringLiteral("No se ha encontrado el archivo");
    case Err::DeviceUnavailable: return QStringLiteral("Dispositivo no disponible");
    case Err::PermissionDenied: return QStringLiteral("Permiso denegado");
    case Err::FileAccess: return QStringLiteral("Error de acceso a la ruta o el archivo");
    case Err::PathNotFound: return QStringLiteral("No se ha encontrado la ruta de acceso");
    case Err::InvalidPicture: return QStringLiteral("Imagen no válida");
    case Err::PictureLoadFailed: return QStringLiteral("No se puede cargar la imagen: el archivo está dañado");
    default: return QStringLiteral("Error definido por la aplicación o el objeto");
    }
}

static QByteArray whatText(int number, const QString &description)
{
    // The what() text reads as the number, a colon and the description in UTF-8, for example "53:
    // No se ha encontrado el archivo".
    return QByteArray::number(number) + ": " + description.toUtf8();
}

// The description comes from the table in errorDescription().
RuntimeError::RuntimeError(int number)
    : RuntimeError(number, errorDescription(number))
{
}

RuntimeError::RuntimeError(int number, QString description)
    : m_number(number)
    , m_description(std::move(description))
    , m_what(whatText(m_number, m_description))
{
}

void raiseError(int number)
{
    // Always throws, so a call to it never returns.
    throw RuntimeError(number);
}

} // namespace lumenaro
