// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/registry.h"

namespace lumenaro {

// The startup window: shows the startup picture for no perceptible time and
// hands over to the main menu.
class Form3 : public Window
{
protected:
    FormWidget *build() override;
    void Form_Load() override;
};

} // namespace lumenaro
