// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/errors/errornumbers.h"

#include <QString>

#include <stdexcept>

namespace lumenaro {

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

[[noreturn]] void raiseError(int number);

} // namespace lumenaro
