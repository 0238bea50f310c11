// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace lumenaro {

// Message-box flags: buttons plus icon plus the default button, as the
// Windows message box numbers them. The first button is the default unless
// DefaultButton2 says the second.
namespace MsgBox {
constexpr int OkOnly = 0;
constexpr int OkCancel = 1;
constexpr int YesNo = 4;
constexpr int Critical = 16;
constexpr int Exclamation = 48;
constexpr int Information = 64;
constexpr int DefaultButton2 = 256;
}

// Answers.
namespace Answer {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}

// The title of every message box that has none of its own.
QString applicationTitle();

struct MessageRequest
{
    QString prompt;
    int flags = 0;
    QString title; // as shown: the application title when none was given
};

// Shows an application-modal message box and blocks until it is answered.
// An empty title shows the application title.
int messageBox(const QString &prompt, int flags = MsgBox::OkOnly, const QString &title = QString());

// Replaces the real message box, for tests: the function receives the request
// and returns the answer. An empty function restores the real one.
using MessageBoxPresenter = std::function<int(const MessageRequest &)>;
void setMessageBoxPresenter(MessageBoxPresenter presenter);

} // namespace lumenaro
