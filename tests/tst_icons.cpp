/*
 * Renders icons to pixmaps and reads the pixels back, to check that each has a valid SVG asset,
 * takes the colour asked for and keeps its cut-outs transparent. Whole images are judged by
 * counting painted and off-colour pixels, single spots by their alpha. Further tests cover dense
 * screens, caching and colours taken from theme roles. The theme is shared by the whole
 * application, so it is set before the first test, and the test that switches it puts it back.
 */
#include "views/common/icons.h"
#include "views/common/theme_datas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

using icons::IconName;
using icons::ThemeRole;

// Test data columns carry their values by meta type, which lets an IconName be one.
Q_DECLARE_METATYPE(IconName)

namespace {

// Holds only while UnfoldLess is the last enumerator and the values run from 0 without gaps. An
// icon added after it would be left out of the loops below.
constexpr int iconCount = int(IconName::UnfoldLess) + 1;

struct Coverage {
    int painted = 0;
    int offColour = 0;
};

// How many pixels are painted, and how many of those are not in the colour (alpha aside).
Coverage coverageOf(const QImage &image, const QColor &colour) {
    Coverage c;
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < straight.height(); ++y) {
        for (int x = 0; x < straight.width(); ++x) {
            const QColor px = straight.pixelColor(x, y);
            if (px.alpha() == 0)
                continue;
            ++c.painted;
            // Faint edge pixels lose precision when unpremultiplied.
            const int slack = 2 + 255 / px.alpha();
            // The slack is 2 + 255 / alpha: 3 for a solid pixel, 27 at alpha 10, and at alpha 1 it
            // is 257, which lets any colour pass. Alpha 0 was skipped above, so the division is
            // defined.
            if (std::abs(px.red() - colour.red()) > slack || std::abs(px.green() - colour.green()) > slack ||
                std::abs(px.blue() - colour.blue()) > slack)
                ++c.offColour;
        }
    }
    return c;
}

// The alpha at a point of the 24-unit grid, in an icon rendered at 96 pixels.
int alphaAt(IconName name, QPointF onGrid) {
    // 96 pixels for 24 units make 4 pixels per unit, so the grid point (10.5, 15.8) becomes (42,
    // 63.2) and is read at pixel (42, 63). The colour does not matter, as only alpha is returned.
    const QImage image = icons::pixmap(name, QColor(Qt::black), QSize(96, 96)).toImage();
    return qAlpha(image.pixel((onGrid * 4).toPoint()));
}

} // namespace

class TestIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ThemeDatas::apply(*qApp, true); }
    void cleanupTestCase() { ThemeDatas::apply(*qApp, true); }

    void everyIconIsAnAssetDrawnInTheColourAskedFor_data() {
        QTest::addColumn<IconName>("name");
        // The asset's path is the row's name, so a failure names the file at fault.
        for (int i = 0; i < iconCount; ++i)
            QTest::newRow(qPrintable(icons::path(IconName(i)))) << IconName(i);
    }
    void everyIconIsAnAssetDrawnInTheColourAskedFor() {
        QFETCH(IconName, name);
        QVERIFY(QFile::exists(icons::path(name)));
        QVERIFY(QSvgRenderer(icons::path(name)).isValid());
        for (const QColor &colour : {QColor(0x8E, 0x53, 0xFD), QColor(Qt::white), QColor(0xF4, 0x43, 0x36)}) {
            const QPixmap pixmap = icons::pixmap(name, colour, QSize(24, 24));
            QCOMPARE(pixmap.size(), QSize(24, 24));
            const Coverage c = coverageOf(pixmap.toImage(), colour);
            // Something is drawn, it is not a filled square, and all of it is in the colour.
            QVERIFY2(c.painted > 20, qPrintable(QString::number(c.painted)));
            // The upper limit is 432 of the 576 pixels.
            QVERIFY2(c.painted < 24 * 24 * 3 / 4, qPrintable(QString::number(c.painted)));
            QCOMPARE(c.offColour, 0);
        }
    }

    // The tick, the arrow and the crossing-out gap show what lies under the icon: tinting cannot turn
    // them into the icon's own colour.
    void cutOutsStayClear_data() {
        // Points are in units of the 24-unit grid. Each row pairs a hole with a painted spot, so
        // neither a blank icon nor a filled one can pass.
        QTest::addColumn<IconName>("name");
        QTest::addColumn<QPointF>("hole");
        QTest::addColumn<QPointF>("solid");
        QTest::newRow("verified tick") << IconName::Verified << QPointF(10.5, 15.8) << QPointF(12, 4);
        QTest::newRow("restore arrow") << IconName::Restore << QPointF(12, 16) << QPointF(8, 18);
        QTest::newRow("visibility off gap")
            << IconName::VisibilityOff << QPointF(14.2, 11.8) << QPointF(12, 12);
        QTest::newRow("visibility pupil ring")
            << IconName::Visibility << QPointF(12, 15.7) << QPointF(12, 12);
        QTest::newRow("settings hub") << IconName::Settings << QPointF(12, 12) << QPointF(12, 6);
        QTest::newRow("feedback mark") << IconName::Feedback << QPointF(12, 8) << QPointF(5, 8);
        QTest::newRow("ticket notch") << IconName::Ticket << QPointF(2.6, 12) << QPointF(8, 12);
        QTest::newRow("privacy tick") << IconName::Privacy << QPointF(10.5, 14.1) << QPointF(12, 4);
        QTest::newRow("save hub") << IconName::Save << QPointF(12, 16) << QPointF(4, 12);
        QTest::newRow("save label") << IconName::Save << QPointF(10.5, 7.5) << QPointF(18, 18);
    }
    void cutOutsStayClear() {
        QFETCH(IconName, name);
        QFETCH(QPointF, hole);
        QFETCH(QPointF, solid);
        // The values are exact, so both points have to keep clear of edges, where smoothing gives
        // an alpha in between.
        QCOMPARE(alphaAt(name, hole), 0);
        QCOMPARE(alphaAt(name, solid), 255);
    }

    void sharpOnDenseScreensAndCached() {
        const QColor colour(0x8E, 0x53, 0xFD);
        // 30 x 30 units at a ratio of 2 give 60 x 60 real pixels, while layouts still see 30 x 30.
        const QPixmap dense = icons::pixmap(IconName::Notifications, colour, QSize(30, 30), 2.0);
        QCOMPARE(dense.size(), QSize(60, 60));
        QCOMPARE(dense.devicePixelRatio(), 2.0);
        QCOMPARE(dense.deviceIndependentSize(), QSizeF(30, 30));
        // The same request is the same pixmap; any difference in the request is another one.
        QCOMPARE(icons::pixmap(IconName::Notifications, colour, QSize(30, 30), 2.0).cacheKey(),
                 dense.cacheKey());
        // Each of the next three requests changes one thing, the ratio, the colour or the icon. If
        // the cache left one of them out of its key, it would hand back the wrong picture.
        const QPixmap plain = icons::pixmap(IconName::Notifications, colour, QSize(30, 30));
        QVERIFY(plain.cacheKey() != dense.cacheKey());
        QVERIFY(icons::pixmap(IconName::Notifications, Qt::red, QSize(30, 30)).cacheKey() !=
                plain.cacheKey());
        QVERIFY(icons::pixmap(IconName::Ticket, colour, QSize(30, 30)).cacheKey() != plain.cacheKey());

        const QIcon icon = icons::icon(IconName::Close, Qt::white, QSize(18, 18));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.actualSize(QSize(18, 18)), QSize(18, 18));
    }

    // A role is read from the theme applied when the icon is asked for, never from an earlier one.
    void rolesFollowTheThemeSwitch() {
        const QColor lightText = icons::colorOf(ThemeRole::Text);
        const QPixmap light = icons::pixmap(IconName::Person, ThemeRole::Text, QSize(24, 24));
        ThemeDatas::apply(*qApp, false);
        const QColor darkText = icons::colorOf(ThemeRole::Text);
        // The colours must differ, or the pixel checks below could not tell the two themes apart.
        QVERIFY(lightText.rgb() != darkText.rgb());
        QCOMPARE(darkText, ThemeDatas::current().secondaryHeaderColor);
        const QPixmap dark = icons::pixmap(IconName::Person, ThemeRole::Text, QSize(24, 24));
        QCOMPARE(coverageOf(dark.toImage(), darkText).offColour, 0);
        // A pixmap made before the switch keeps its old colour, so a widget has to ask for a new
        // one after the theme changes.
        QVERIFY(coverageOf(light.toImage(), darkText).offColour > 0);
        QCOMPARE(icons::colorOf(ThemeRole::MutedText).rgb(), darkText.rgb());
        QCOMPARE(icons::colorOf(ThemeRole::MutedText).alphaF(), 0.8f);
        QCOMPARE(icons::colorOf(ThemeRole::Primary), ThemeDatas::current().primaryColor);
        QCOMPARE(icons::colorOf(ThemeRole::OnPrimary), QColor(Qt::white));
        ThemeDatas::apply(*qApp, true);
    }

    // With KLVR_SCREENSHOT_DIR set, every icon on one sheet for a look by eye.
    void contactSheet() {
        const QString folder = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("KLVR_SCREENSHOT_DIR not set");
        const int cell = 56;
        // Nine icons go in a row and the rows are rounded up: 10 icons give (10 + 8) / 9 = 2. The
        // height is doubled for a second set in white on a coloured ground. A cell of 56 holds a
        // 48-pixel icon with 4 pixels on each side.
        QImage sheet(cell * 9, cell * ((iconCount + 8) / 9) * 2, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.fillRect(QRect(0, sheet.height() / 2, sheet.width(), sheet.height() / 2),
                         QColor(0x8E, 0x53, 0xFD));
        for (int i = 0; i < iconCount; ++i) {
            const QPoint at((i % 9) * cell + 4, (i / 9) * cell + 4);
            painter.drawPixmap(at, icons::pixmap(IconName(i), QColor(0x8E, 0x53, 0xFD), QSize(48, 48)));
            painter.drawPixmap(at + QPoint(0, sheet.height() / 2),
                               icons::pixmap(IconName(i), Qt::white, QSize(48, 48)));
        }
        // Painting has to end before the image is saved.
        painter.end();
        QDir().mkpath(folder);
        QVERIFY(sheet.save(QDir(folder).filePath(QStringLiteral("icons.png"))));
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
