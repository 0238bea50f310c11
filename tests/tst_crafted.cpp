// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile picture files: what the loader reports for each, and what a person
// sees when one is selected in the browser and its preview clicked.
#include "support/browsersandbox.h"
#include "support/craftedpictures.h"
#include "support/budgetguard.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"

#include "app/program.h"
#include "app/projectrecord.h"
#include "browser/form1.h"
#include "browser/frmdrag.h"
#include "platform/controls/controls.h"
#include "platform/controls/filelistbox.h"
#include "platform/runtime/messagebox.h"
#include "platform/pictures/picture.h"
#include "platform/errors/runtimeerror.h"

#include <QTest>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

void addCraftedRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("budget");
    for (const CraftedPicture &crafted : craftedPictures())
        QTest::newRow(qPrintable(crafted.name)) << crafted.name << crafted.bytes << crafted.error << crafted.budget;
}

} // namespace

class TestCrafted : public QObject
{
    Q_OBJECT

    std::unique_ptr<Sandbox> box;
    std::unique_ptr<RuntimeFixture> rt;

private Q_SLOTS:
    void initTestCase() { applyProjectRecord(); }

    void init()
    {
        box = std::make_unique<Sandbox>();
        rt = std::make_unique<RuntimeFixture>();
        startProgram();
        QVERIFY(openBrowser());
    }

    void cleanup()
    {
        rt.reset();
        box.reset();
    }

    void loaderReportsTheError_data() { addCraftedRows(); }
    void loaderReportsTheError()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(qint64, budget);
        const BudgetGuard guard(budget);
        // The same for the preview, a whole screen and the largest screen
        // here, from memory and from a file.
        const QString path = box->root + QLatin1Char('/') + name;
        QVERIFY(writeNativeFile(path, bytes));
        for (const QSize region : {QSize(465, 427), QSize(1920, 1080), pictureRegionLimit()}) {
            QCOMPARE(errorOf([&] { pictureFromData(bytes, region); }), error);
            QCOMPARE(errorOf([&] { pictureFromFile(path, region); }), error);
        }
    }

    void browserShowsTheFailure_data() { addCraftedRows(); }
    void browserShowsTheFailure()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(qint64, budget);
        const BudgetGuard guard(budget);
        const QString path = box->pics + QLatin1Char('/') + name;
        QVERIFY(writeNativeFile(path, bytes));
        browser().File1->refresh();

        // Something valid in the preview first: the failure must clear it.
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        QVERIFY(!browser().Image1->picture().isEmpty());

        rt->answer({Answer::Cancel});
        QVERIFY(selectFile(name));
        QCOMPARE(browser().rutaImagen, path);
        if (error == 0) {
            // Hostile only to a careless decoder: shown, nothing offered.
            QVERIFY(rt->messages().isEmpty());
            QVERIFY(!browser().Image1->picture().isEmpty());
            return;
        }
        if (error == Err::PictureLoadFailed) {
            // Only a damaged picture is offered for deletion.
            QCOMPARE(rt->messages().size(), 1);
            QCOMPARE(rt->messages().first().flags, MsgBox::OkCancel | MsgBox::Critical);
            QCOMPARE(rt->messages().first().title, QStringLiteral("Error de Carga de Archivo"));
        } else {
            QCOMPARE(rt->messages().size(), 0);
        }
        QVERIFY(browser().Image1->picture().isEmpty());
        QVERIFY(exists(path)); // cancelled, or never offered

        // The full view reports the error through the dispatch boundary and
        // does not open.
        rt->clearMessages();
        clickPreview();
        QCOMPARE(rt->messages().size(), 1);
        const MessageRequest &m = rt->messages().first();
        QCOMPARE(m.prompt, boundaryText(error));
        QCOMPARE(m.flags, MsgBox::Exclamation);
        QVERIFY(!windowInstance<Form1>().isLoaded());
        QVERIFY(exists(path));

        // The browser goes on.
        QVERIFY(browser().isVisible());
        rt->clearMessages();
        QVERIFY(selectFile(QStringLiteral("dibujo.Bmp")));
        QVERIFY(rt->messages().isEmpty());
        QVERIFY(!browser().Image1->picture().isEmpty());
        QCOMPARE(rt->endCount(), 0);
    }

    void damagedPictureDeletedOnOk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        for (const CraftedPicture &crafted : craftedPictures()) {
            if (crafted.error == Err::PictureLoadFailed)
                QTest::newRow(qPrintable(crafted.name)) << crafted.name << crafted.bytes;
        }
    }
    void damagedPictureDeletedOnOk()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = box->pics + QLatin1Char('/') + name;
        QVERIFY(writeNativeFile(path, bytes));
        browser().File1->refresh();
        const FolderState before = folderState(box->pics);

        rt->answer({Answer::Ok});
        QVERIFY(selectFile(name));
        QCOMPARE(rt->messages().size(), 1);
        QVERIFY(!exists(path));
        FolderState expected = before;
        expected.remove(name.toUtf8());
        QCOMPARE(folderState(box->pics), expected);
        QVERIFY(browser().Image1->picture().isEmpty());
    }
};

QTEST_MAIN(TestCrafted)
#include "tst_crafted.moc"
