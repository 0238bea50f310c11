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
#include "platform/runtime/screens.h"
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
        QVERIFY(!browser().Image1->pictureSize().isEmpty());

        rt->answer({Answer::Cancel});
        QVERIFY(selectFile(name));
        QCOMPARE(browser().rutaImagen, path);
        if (error == 0) {
            // Hostile only to a careless decoder: shown, nothing offered.
            QVERIFY(rt->messages().isEmpty());
            QVERIFY(!browser().Image1->pictureSize().isEmpty());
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
        QVERIFY(browser().Image1->pictureSize().isEmpty());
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
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        QVERIFY(!rt->registry().hasEnded());
    }

    // What counts towards the loader's work allowance, each file against
    // an allowance well above and well below what it needs, so that
    // leaving a kind of work uncounted shows it where it should be refused,
    // and counting work that is never done refuses it where it should be
    // shown.
    void workCountsAgainstTheAllowance_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("region");
        QTest::addColumn<qint64>("fixed");
        QTest::addColumn<qint64>("perFileByte");
        QTest::addColumn<int>("error");
        const QSize preview(465, 427);
        const int shown = 0;
        const int refused = Err::InvalidPicture;
        constexpr qint64 M = 1024 * 1024;

        // 20,000 rows of a pixel, interlaced: libpng hands out every row
        // in each of the seven passes, in most of which it holds no pixel.
        const QByteArray tallPng = bmpCarryingPng(zeroPng(1, 20000, 1, 0, true));
        QTest::newRow("interlaced png, rows of every pass, within") << tallPng << preview << 8 * M << qint64(0) << shown;
        QTest::newRow("interlaced png, rows of every pass, beyond") << tallPng << preview << 1 * M << qint64(0)
                                                                    << refused;
        // The same, its allowance all from its file's bytes.
        QTest::newRow("allowance for each byte of the file, within") << tallPng << preview << qint64(0)
                                                                     << qint64(1000000) << shown;
        QTest::newRow("allowance for each byte of the file, beyond") << tallPng << preview << qint64(0) << qint64(1)
                                                                     << refused;
        // Not interlaced, only the visible rows are decoded: 427 of 20,000
        // rows of 1,000 pixels.
        const QByteArray widePng = bmpCarryingPng(zeroPng(1000, 20000, 8, 2, false));
        QTest::newRow("png, visible rows, within") << widePng << preview << 16 * M << qint64(0) << shown;
        QTest::newRow("png, visible rows, beyond") << widePng << preview << 2 * M << qint64(0) << refused;
        // An interlaced GIF frame is read through its first three passes
        // (2,000 lines of 2,000 pixels) before the visible lines of the
        // fourth; not interlaced, down to the visible lines only.
        const QByteArray interlacedGif = longRunGif(2000, 4000, true);
        QTest::newRow("interlaced gif, lines of the first passes, within") << interlacedGif << preview << 64 * M
                                                                           << qint64(0) << shown;
        QTest::newRow("interlaced gif, lines of the first passes, beyond") << interlacedGif << preview << 8 * M
                                                                           << qint64(0) << refused;
        QTest::newRow("gif, visible lines") << longRunGif(2000, 4000, false) << preview << 8 * M << qint64(0)
                                            << shown;
        // Lines of one pixel: their calls cost more than their pixels.
        const QByteArray narrowGif = longRunGif(1, 40000, true);
        QTest::newRow("interlaced gif, lines of a pixel, within") << narrowGif << preview << 16 * M << qint64(0)
                                                                  << shown;
        QTest::newRow("interlaced gif, lines of a pixel, beyond") << narrowGif << preview << 2 * M << qint64(0)
                                                                  << refused;
        // Within the loader's own allowance, a file cut short is damaged.
        QTest::newRow("png within the allowance, cut short")
            << widePng.left(widePng.size() / 100) << preview << qint64(0) << qint64(0) << int(Err::PictureLoadFailed);
        QTest::newRow("gif within the allowance, cut short")
            << interlacedGif.left(interlacedGif.size() / 2) << preview << qint64(0) << qint64(0)
            << int(Err::PictureLoadFailed);
    }
    void workCountsAgainstTheAllowance()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, region);
        QFETCH(qint64, fixed);
        QFETCH(qint64, perFileByte);
        QFETCH(int, error);
        const WorkAllowanceGuard guard({fixed, perFileByte});
        QCOMPARE(errorOf([&] { pictureFromData(bytes, region); }), error);
    }

    // An interlaced PNG is read through every pass but the last, which
    // stops below the visible rows: each visible pixel is the picture's,
    // whichever pass carries it.
    void interlacedPngShowsItsPixels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("region");
        const QList<std::pair<QSize, QSize>> cases = {
            {QSize(37, 29), QSize(465, 427)}, // all of it
            {QSize(37, 29), QSize(20, 13)},   // the last visible row an even one
            {QSize(37, 29), QSize(19, 12)},   // an odd one, of the last pass
            {QSize(37, 29), QSize(5, 1)},     // a row the last pass does not hold
            {QSize(1, 9), QSize(1, 9)},       // a column: no pixel in three passes
            {QSize(9, 1), QSize(9, 1)},       // a row: none in the last
        };
        for (const auto &[size, region] : cases)
            QTest::addRow("%dx%d in %dx%d", size.width(), size.height(), region.width(), region.height())
                << size << region;
    }
    void interlacedPngShowsItsPixels()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, region);
        const QImage picture = blockPicture(size, 1).convertToFormat(QImage::Format_RGB32);
        const QByteArray bytes = bmpCarryingPng(interlacedPng(picture));
        QVERIFY(!bytes.isEmpty());
        Picture decoded;
        QCOMPARE(errorOf([&] { decoded = pictureFromData(bytes, region); }), 0);
        QCOMPARE(decoded.size(), size);
        const QImage shown = decoded.visiblePart().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), size.boundedTo(region));
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != picture.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, the picture's is %4")
                                         .arg(x).arg(y).arg(shown.pixel(x, y), 8, 16, QLatin1Char('0'))
                                         .arg(picture.pixel(x, y), 8, 16, QLatin1Char('0'))));
            }
        }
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
        QVERIFY(browser().Image1->pictureSize().isEmpty());
    }
};

QTEST_MAIN(TestCrafted)
#include "tst_crafted.moc"
