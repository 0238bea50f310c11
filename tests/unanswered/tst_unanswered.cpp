// SPDX-License-Identifier: GPL-3.0-or-later
//
// The system layer beside shares that never answer (withshares.sh mounts
// them): each call comes back within its bound with the number the windows
// act on. Each check runs on a thread of its own and is waited for 20 s at
// most, so that a call made without a bound fails the test by name instead
// of hanging it.
#include "platform/errors/errornumbers.h"
#include "platform/errors/runtimeerror.h"
#include "platform/controls/pictureloads.h"
#include "platform/pictures/picture.h"
#include "platform/system/files.h"
#include "platform/system/folderlisting.h"
#include "platform/system/volumes.h"

#include "support/runtimefixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using namespace lumenaro;
using test::errorOf;

namespace {

// `call` on a thread of its own; nothing when it did not come back within
// 20 s (the thread is then left where it is stuck).
template<typename Result>
std::optional<Result> within(std::function<Result()> call)
{
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    std::thread([promise, call = std::move(call)] { promise->set_value(call()); }).detach();
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

enum class Scan { Both, Files, Folders };

struct Listed
{
    int error = -1;
    QStringList folders, files;
};

} // namespace

Q_DECLARE_METATYPE(Scan)

class Unanswered : public QObject
{
    Q_OBJECT

    const QString silent = qEnvironmentVariable("LUMENARO_SILENT_SHARE");
    const QString slow = qEnvironmentVariable("LUMENARO_SLOW_SHARE");

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!silent.isEmpty() && !slow.isEmpty(), "run through withshares.sh, which mounts the shares");
    }

    // The drive list comes from the mount table alone.
    void drivesListedWithoutBeingTouched()
    {
        const std::optional<QStringList> drives = within<QStringList>([] {
            QStringList texts;
            for (const Volume &volume : volumes())
                texts.append(driveText(volume));
            return texts;
        });
        QVERIFY2(drives, "reading the drive list waited on a share that never answers");
        QVERIFY2(drives->contains(silent), qPrintable(drives->join(QLatin1Char(' '))));
        QVERIFY2(drives->contains(slow), qPrintable(drives->join(QLatin1Char(' '))));
    }

    void listings_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<Scan>("scan");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("a drive that never answers, both lists") << silent << Scan::Both << 68 << QStringList()
                                                                << QStringList();
        QTest::newRow("a drive that never answers, its files") << silent << Scan::Files << 68 << QStringList()
                                                               << QStringList();
        QTest::newRow("a folder that is never listed") << slow + QStringLiteral("/fotos") << Scan::Folders << 68
                                                       << QStringList() << QStringList();
        // The bound does not cut short a share that answers.
        QTest::newRow("a share that answers") << slow << Scan::Both << 0 << QStringList{QStringLiteral("fotos")}
                                              << QStringList{QStringLiteral("foto.jpg")};
    }
    void listings()
    {
        QFETCH(QString, folder);
        QFETCH(Scan, scan);
        QFETCH(int, error);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        const std::optional<Listed> listed = within<Listed>([folder, scan] {
            Listed out;
            NameList subfolders, names;
            switch (scan) {
            case Scan::Both: out.error = scanFolderBoth(folder, subfolders, names); break;
            case Scan::Files: out.error = scanFolder(folder, EntryKind::Files, nullptr, names); break;
            case Scan::Folders: out.error = scanFolder(folder, EntryKind::Folders, nullptr, subfolders); break;
            }
            out.folders = subfolders.toList();
            out.files = names.toList();
            return out;
        });
        QVERIFY2(listed, "reading the folder waited on its share without a bound");
        QCOMPARE(listed->error, error);
        QCOMPARE(listed->folders, folders);
        QCOMPARE(listed->files, files);
    }

    void pictureThatNeverArrives_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("its bytes never come") << slow + QStringLiteral("/foto.jpg");
        QTest::newRow("the same, its first read still stuck") << slow + QStringLiteral("/foto.jpg");
        QTest::newRow("nothing of its share answers") << silent + QStringLiteral("/foto.jpg");
    }
    void pictureThatNeverArrives()
    {
        QFETCH(QString, path);
        // As the browser asks for it: a load on a worker, told back later.
        PictureLoader loader;
        std::optional<LoadedFile> told;
        loader.request(path, QSize(640, 480), true, [&told](const LoadedFile &loaded) { told = loaded; });
        QVERIFY2(loader.isLoading(), "the request did not wait for the worker");
        QDeadlineTimer bound(std::chrono::seconds(20));
        while (!told && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QVERIFY2(told, "loading the picture waited on its share without a bound");
        QVERIFY2(told->error != Err::PictureLoadFailed, "a picture that never arrived was taken for a damaged one "
                                                        "(50003), which offers it for deletion");
        QCOMPARE(told->error, int(Err::DeviceUnavailable));
    }

    // While a load is stuck on a share, the next ones there are not ready at
    // once: no new thread, no new open file, whatever the person clicks.
    void stuckShareHoldsOneThread()
    {
        const QString path = slow + QStringLiteral("/foto.jpg");
        PictureLoader loader;
        int told = 0;
        int lastError = 0;
        const auto ready = [&](const LoadedFile &loaded) {
            ++told;
            lastError = loaded.error;
        };
        loader.request(path, QSize(64, 64), true, ready);
        QDeadlineTimer bound(std::chrono::seconds(20));
        while (told == 0 && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCOMPARE(lastError, int(Err::DeviceUnavailable));
        const int threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        for (int pick = 0; pick < 50; ++pick) {
            const int before = told;
            loader.request(path, QSize(64 + pick, 64), true, ready);
            QDeadlineTimer quick(std::chrono::seconds(20));
            while (told == before && !quick.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QVERIFY2(told == before + 1, "a pick on a stuck share was never answered");
            QCOMPARE(lastError, int(Err::DeviceUnavailable));
        }
        const int after = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        QVERIFY2(after <= threads + 1, qPrintable(QStringLiteral("50 picks on a stuck share left %1 more threads")
                                                      .arg(after - threads)));
    }

    // The file shown is held for a later deletion: on a share that never
    // answers the deletion says the drive is not ready, and deletes nothing.
    void shownFileOnAShareThatNeverAnswers()
    {
        const QString path = silent + QStringLiteral("/foto.jpg");
        const std::optional<int> error = within<int>([path] {
            ShownFile shown;
            shown.hold(path);
            return errorOf([&] { shown.moveToTrash(path); });
        });
        QVERIFY2(error, "holding the file shown waited on its share without a bound");
        QCOMPARE(*error, int(Err::DeviceUnavailable));
    }

    // A share that answers for its names but never for a rename or a
    // removal: the file is held, and moving it to a trash or deleting it
    // for good comes back within the bound, never as done.
    void deletionOnAShareThatStopsAnswering()
    {
        const QString path = slow + QStringLiteral("/foto.jpg");
        struct Outcome
        {
            int trash = -1, forGood = -1;
            bool moved = false;
        };
        const std::optional<Outcome> outcome = within<Outcome>([path] {
            Outcome o;
            ShownFile shown;
            shown.hold(path);
            o.trash = errorOf([&] { o.moved = shown.moveToTrash(path); });
            o.forGood = errorOf([&] { shown.deleteForGood(path); });
            return o;
        });
        QVERIFY2(outcome, "moving or deleting the file shown waited on its share without a bound");
        QVERIFY2(!outcome->moved, "a file on a share that never answers a rename was reported as moved to the trash");
        QVERIFY2(outcome->trash == 0 || outcome->trash == Err::DeviceUnavailable,
                 qPrintable(QStringLiteral("moving to the trash failed with %1").arg(outcome->trash)));
        QCOMPARE(outcome->forGood, int(Err::DeviceUnavailable));
    }
};

QTEST_MAIN(Unanswered)
#include "tst_unanswered.moc"
