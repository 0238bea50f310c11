// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/windowtitle.h"

#include <QGuiApplication>

namespace lumenaro {

ApplicationArguments::ApplicationArguments(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Windows keeps them as they are: Qt reads the command line from the
    // system there, and the native title is cleared instead.
    for (int i = 0; i < argc; ++i) {
        m_texts.emplace_back(argv[i] ? argv[i] : "");
        m_places.push_back(i);
    }
#else
    m_texts.emplace_back(); // the program name, empty
    m_places.push_back(0);
    if (argc > 0 && argv[0]) {
        std::string instance(argv[0]);
        instance.erase(0, instance.rfind('/') + 1); // npos + 1 is 0
        if (!instance.empty()) {
            m_texts.emplace_back("-name");
            m_texts.push_back(instance);
            m_places.insert(m_places.end(), {0, 0});
        }
    }
    for (int i = 1; i < argc; ++i) {
        m_texts.emplace_back(argv[i] ? argv[i] : "");
        m_places.push_back(i);
    }
#endif
    for (std::string &text : m_texts)
        m_values.push_back(text.data());
    m_values.push_back(nullptr);
    m_count = int(m_texts.size());
}

std::vector<int> ApplicationArguments::leftByQt() const
{
    // Qt moves the arguments it leaves to the front of values(), in order.
    std::vector<int> left;
    for (int i = 1; i < m_count; ++i) {
        for (size_t t = 0; t < m_texts.size(); ++t) {
            if (m_values[size_t(i)] == m_texts[t].data() && m_places[t] > 0)
                left.push_back(m_places[t]);
        }
    }
    return left;
}

void setApplicationNameAsShown(const QString &name)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        QCoreApplication::setApplicationName(name);
}

} // namespace lumenaro
