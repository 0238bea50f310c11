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

// A list of names kept in one buffer: a folder of a million files costs
// two allocations rather than a million, and freeing it is as cheap. Each
// name is a span of the buffer; sorting and filtering move the spans, never
// the text. Names are escaped as filenames.h makes them.
class NameList
{
public:
    qsizetype size() const { return qsizetype(m_spans.size()); }
    bool isEmpty() const { return m_spans.empty(); }
    // The name at `i` (0 <= i < size()); valid until the list changes.
    QStringView at(qsizetype i) const
    {
        const Span span = m_spans[size_t(i)];
        return QStringView(m_text.data() + span.start, qsizetype(span.length));
    }
    QString string(qsizetype i) const { return at(i).toString(); }
    // The UTF-16 units of the buffer.
    qsizetype textSize() const { return qsizetype(m_text.size()); }

    void append(QStringView name);
    // A name of plain ASCII, as the system gave it.
    void appendAscii(std::string_view name);
    // Keeps the first n names.
    void truncate(qsizetype n);
    // Keeps the names for which keep(name) is true, in their order.
    template <typename Keep>
    void filter(Keep keep);
    void reserve(qsizetype names, qsizetype units);
    // Empties the list and gives its memory back.
    void clear();

    QList<QString> toList() const;

private:
    friend void sortNames(NameList &names);

    struct Span
    {
        quint32 start;
        quint32 length;
    };
    Span nextSpan(size_t length);

    std::vector<char16_t> m_text;
    std::vector<Span> m_spans;
};

template <typename Keep>
void NameList::filter(Keep keep)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_spans.size(); ++i) {
        if (keep(at(qsizetype(i))))
            m_spans[kept++] = m_spans[i];
    }
    m_spans.resize(kept);
}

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

// Reads the folder once for both lists: appends its subfolders to `folders`
// and its files to `files`, as scanFolder() would with no pattern (every link
// followed). On an error both are left as they were.
int scanFolderBoth(const QString &folder, NameList &folders, NameList &files);

// Sorts names the way the lists show them: by case-folded text, then by the
// bytes of the name so that the order never depends on the input order.
void sortNames(NameList &names);

// The files of a folder that was read a moment ago, handed from the folder
// list, which reads a folder it opens for both lists, to the file list, so
// that opening a folder reads it once. offerFiles() keeps them for `folder`
// until takeFiles() takes them, withdrawFiles() is called, or any event is
// processed (a nested event loop included): a list taken is never older than
// the event being handled. A file the program deletes withdraws them too.
void offerFiles(const QString &folder, NameList files);
bool takeFiles(const QString &folder, NameList &files);
void withdrawFiles();

} // namespace lumenaro
