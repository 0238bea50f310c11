// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace lumenaro {

// The fixed data the program hands to the runtime.
struct ProjectRecord
{
    static constexpr const char *applicationName = "Lumenaro2.0";
    static constexpr const char *versionText = "2.00";
    // The product name of the version block, which --version prints.
    static constexpr const char *productName = "Lumenaro 2.0";
    // The desktop entry's name without ".desktop" (LUMENARO_APP_ID in CMake).
    static constexpr const char *applicationId = LUMENARO_APP_ID;
};

} // namespace lumenaro
