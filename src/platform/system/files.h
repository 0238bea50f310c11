// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumenaro {

// Deletes exactly one file. A symbolic link is removed, not its target; a
// folder is never removed. Fails with 53 when the file does not exist (its
// folder gone too), 76 when a part of its path is a file rather than a
// folder, 70 when it may not be removed, 75 for a folder, the empty path and
// any other failure.
void deleteFile(const QString &path);

} // namespace lumenaro
