// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/registry.h"

namespace lumenaro {

class CommandButton;
class RaisedPanel;

// The main menu.
class Form2 : public Window
{
public:
    // Set by build() and nulled by forgetControls(). Each button's Click runs the handler of the
    // same name below.
    CommandButton *cmdInicio = nullptr;
    CommandButton *cmdSalir = nullptr;
    CommandButton *cmdAyuda = nullptr;
    CommandButton *cmdHelp = nullptr;
    // The raised panel behind the buttons, covering the whole form.
    RaisedPanel *Image1 = nullptr;

    void cmdInicio_Click();
    void cmdAyuda_Click();
    void cmdHelp_Click();
    void cmdSalir_Click();

protected:
    FormWidget *build() override;
    void forgetControls() override;
};

} // namespace lumenaro
