// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/registry.h"

namespace lumenaro {

// Declared only; form4.cpp includes their headers to create the controls.
class CommandButton;
class Label;
class RaisedPanel;

// The about window.
class Form4 : public Window
{
public:
    // Set by build() and reset to null by forgetControls(); null whenever the window has no
    // controls.
    Label *Label1 = nullptr;
    RaisedPanel *Image2 = nullptr;
    Label *Label2 = nullptr;
    RaisedPanel *Image3 = nullptr;
    CommandButton *Command1 = nullptr;

    void Command1_Click();

protected:
    FormWidget *build() override;
    void forgetControls() override;
};

} // namespace lumenaro
