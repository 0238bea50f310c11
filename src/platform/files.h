#pragma once

#include <QString>

namespace lumenaro {

// Deletes exactly one file. A symbolic link is removed, not its target; a
// folder is never removed. Fails with 53 when the file does not exist, 76
// when its folder does not, 70 when it may not be removed, 75 for a folder,
// the empty path and any other failure.
void deleteFile(const QString &path);

} // namespace lumenaro
