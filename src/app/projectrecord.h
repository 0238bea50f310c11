// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumenaro {

// The fixed data the program hands to the runtime.
struct ProjectRecord
{
    static constexpr const char *applicationName = "Lumenaro2.0";
    static constexpr const char *versionText = "2.00";
    static constexpr const char *productName = "Lumenaro 2.0";
    static constexpr const char *description = "Aceledor visual de imagenes";
    // The desktop entry's name without ".desktop" (LUMENARO_APP_ID in CMake).
    static constexpr const char *applicationId = LUMENARO_APP_ID;
    static constexpr int localeId = 0x040A;          // Spanish
    static constexpr int secondaryLocaleId = 0x0409; // English (United States)
};

// Sets the application's name, version, fonts and palette on a QApplication.
void applyProjectRecord();

} // namespace lumenaro
