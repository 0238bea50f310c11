// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/windowtitle.h"

#include <QGuiApplication>

namespace lumenaro {

ApplicationArguments::ApplicationArguments(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Windows keeps them as they are: Qt reads the command line from the
    // system there, and the native title is cleared instead.
    for (int i = 0; i < argc; ++i)
        m_texts.emplace_back(argv[i] ? argv[i] : "");
#else
    m_texts.emplace_back(); // the program name, empty
    if (argc > 0 && argv[0]) {
        std::string instance(argv[0]);
        instance.erase(0, instance.rfind('/') + 1); // npos + 1 is 0
        if (!instance.empty()) {
            m_texts.emplace_back("-name");
            m_texts.push_back(instance);
        }
    }
    for (int i = 1; i < argc; ++i)
        m_texts.emplace_back(argv[i] ? argv[i] : "");
#endif
    for (std::string &text : m_texts)
        m_values.push_back(text.data());
    m_values.push_back(nullptr);
    m_count = int(m_texts.size());
}

void setApplicationNameAsShown(const QString &name)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        QCoreApplication::setApplicationName(name);
}

} // namespace lumenaro
