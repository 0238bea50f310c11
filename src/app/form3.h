// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/registry.h"

#include <QImage>

namespace lumenaro {

// The startup window: shows the startup picture for no perceptible time and
// hands over to the main menu.
class Form3 : public Window
{
protected:
    FormWidget *build() override;
    void Form_Load() override;
};

// The banner the startup window shows (384x101), read through the program's
// own picture loader as every JPEG it shows; empty if that fails.
QImage startupPicture();

} // namespace lumenaro
