// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLocale;

namespace lumenaro {

// Qt's own texts (the text box's context menu, standard buttons) in the
// language of `locale`, from the translations installed with Qt. Without
// them Qt's texts stay English; nothing fails.
void installQtTranslations(const QLocale &locale);

} // namespace lumenaro
