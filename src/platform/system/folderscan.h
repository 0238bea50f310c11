// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>
#include <vector>

namespace lumenaro {

class WildcardPattern;

// Reading folders for the list controls. Paths are strings as filenames.h
// makes them; the folders are read through nativesystem.h.

// An absolute path without "." or ".." components, doubled or trailing
// separators (a root, "/" or "c:\", stays as it is). A relative path is
// taken from the process's current folder. ".." is resolved on the text, as
// a shell does.
QString absoluteFolderPath(const QString &path);

// The process's current folder. The root if it cannot be read.
QString processCurrentFolder();

// Joins a folder and a name without doubling the separator.
QString joinPath(const QString &folder, const QString &name);

// A list of names kept in one buffer, one after the other: a folder of a
// million files costs two allocations rather than a million, and freeing it
// is as cheap. Names are escaped as filenames.h makes them.
class NameList
{
public:
    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    // The name at `i` (0 <= i < size()); valid until the list changes.
    QStringView at(qsizetype i) const
    {
        const size_t start = i == 0 ? 0 : m_ends[size_t(i) - 1];
        return QStringView(m_text.data() + start, qsizetype(m_ends[size_t(i)] - start));
    }
    QString string(qsizetype i) const { return at(i).toString(); }
    // The UTF-16 units of all names together.
    qsizetype textSize() const { return qsizetype(m_text.size()); }

    void append(QStringView name);
    // A name of plain ASCII, as the system gave it.
    void appendAscii(std::string_view name);
    // Keeps the first n names.
    void truncate(qsizetype n);
    void reserve(qsizetype names, qsizetype units);
    // Empties the list and gives its memory back.
    void clear();

    QList<QString> toList() const;

private:
    std::vector<char16_t> m_text;
    std::vector<size_t> m_ends; // where each name ends in m_text
};

enum class EntryKind {
    Files,   // regular files and links that do not end in a folder (even broken ones)
    Folders  // folders and links to folders
};

// Reads the folder and appends to `names` every entry of that kind whose
// name does not start with a dot and matches `pattern` (all names when it is
// null). The kind comes from the listing; only links and entries whose kind
// it does not tell are followed, and only once their name matched.
// Returns 0, or the error number of a folder that cannot be read (76 missing
// or not a folder, 70 denied, 68 drive not ready, 75 otherwise, also when
// reading fails part of the way); `names` is then left as it was.
int scanFolder(const QString &folder, EntryKind kind, const WildcardPattern *pattern, NameList &names);

// Sorts names the way the lists show them: by case-folded text, then by the
// bytes of the name so that the order never depends on the input order.
void sortNames(NameList &names);

} // namespace lumenaro
