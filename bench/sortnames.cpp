// SPDX-License-Identifier: GPL-3.0-or-later
// Times the file list's name sort against the plain way of doing it:
// std::sort over the case-folded keys, made once beforehand, with the same
// tie on the name's bytes. The names share a long start, as a camera's do
// ("IMG_0001234.jpg"), and come shuffled, as readdir() gives them.
//
//   lumenaro_bench_sort <names>
//
// Prints "ms <milliseconds>" for the program's sort, then for the plain one,
// after checking that both give the same order.
#include "platform/system/filenames.h"
#include "platform/system/namesort.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace {

lumenaro::NameList cameraNames(int count)
{
    QList<QString> names;
    names.reserve(count);
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "IMG_0%07d.%s", i, i % 10 == 6 ? "JPG" : "jpg");
        names.append(QString::fromLatin1(name));
    }
    std::mt19937 random(11);
    std::shuffle(names.begin(), names.end(), random);
    lumenaro::NameList list;
    for (const QString &name : std::as_const(names))
        list.append(name);
    return list;
}

// The names and the folded keys each lie in one buffer, as the program's do,
// so that mostly the sorting differs.
void plainSort(lumenaro::NameList &names)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < names.size(); ++i)
        units += names.at(i).size();
    std::vector<char16_t> keys;
    keys.reserve(size_t(units));
    std::vector<std::pair<size_t, size_t>> spans;
    spans.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const size_t offset = keys.size();
        const QString folded = names.string(i).toCaseFolded();
        const char16_t *f = reinterpret_cast<const char16_t *>(folded.constData());
        keys.insert(keys.end(), f, f + folded.size());
        spans.emplace_back(offset, keys.size() - offset);
    }
    struct Keyed
    {
        std::u16string_view key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.push_back({{keys.data() + spans[size_t(i)].first, spans[size_t(i)].second}, i});
    std::sort(keyed.begin(), keyed.end(), [&names](const Keyed &a, const Keyed &b) {
        if (const int byKey = a.key.compare(b.key); byKey != 0)
            return byKey < 0;
        return lumenaro::nativePath(names.string(a.index)) < lumenaro::nativePath(names.string(b.index));
    });
    lumenaro::NameList sorted;
    sorted.reserve(names.size(), units);
    for (const Keyed &k : keyed)
        sorted.append(names.at(k.index));
    names = std::move(sorted);
}

template <typename Sort>
double msOf(lumenaro::NameList &names, Sort sort)
{
    const auto start = std::chrono::steady_clock::now();
    sort(names);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <names>\n", argv[0]);
        return 2;
    }
    const lumenaro::NameList names = cameraNames(std::max(2, std::atoi(argv[1])));
    lumenaro::NameList ours = names;
    lumenaro::NameList plain = names;
    const double oursMs = msOf(ours, [](lumenaro::NameList &n) { lumenaro::sortNames(n); });
    const double plainMs = msOf(plain, plainSort);
    if (ours.toList() != plain.toList()) {
        std::printf("error the two sorts differ\n");
        return 1;
    }
    std::printf("ms %.3f\nms %.3f\n", oursMs, plainMs);
    return 0;
}
