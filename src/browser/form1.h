// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/registry.h"

namespace lumenaro {

// The full view: the selected picture over the whole screen until a click
// or Esc.
class Form1 : public Window
{
public:
    void Form_Click();
    void Form_KeyDown(int keyCode);

protected:
    FormWidget *build() override;
};

} // namespace lumenaro
