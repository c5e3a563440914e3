/*
 * Drives the animated widgets through QtTest and checks the state they report, their geometry and,
 * for the hover lift, the pixels on screen. Lists come from makeList() and are either stepped by
 * hand, by setting the time of their master controller while hidden, or shown and left to play.
 * Spinners, particles and the blinking button are watched in windows that get hidden, scrolled or
 * minimised. Durations pass through the process-wide delay scale, so a test that counts on plain
 * milliseconds holds a DelayScale of 1.0 meanwhile.
 */
#include "base/common/delays.h"
#include "views/common/animated_list_widget_optimized.h"
#include "views/common/animation_clock.h"
#include "views/common/cursor_animator_widget.h"
#include "views/common/my_blinking_button.h"
#include "views/common/particle_screen.h"
#include "views/common/widgets.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Runs timings at a readable scale for one test, then back to the suite's.
struct DelayScale {
    // The initializer runs before the constructor body, so this holds the scale from before
    // setScale(). With nested instances each one restores what it found.
    double previous = delays::scale();
    explicit DelayScale(double factor) { delays::setScale(factor); }
    // Runs on every way out of the scope, also when a failed QCOMPARE returns from the test early,
    // so the next test does not inherit the scale.
    ~DelayScale() { delays::setScale(previous); }
};

using List = AnimatedListWidgetOptimized<QString>;

// Builds a list whose rows are plain labels. When built is given, the row builder adds one to it
// per row made, which lets a test tell a rebuild from a reuse: two rows built twice leave 4. The
// builder keeps the pointer, so the counter must outlive the list.
std::unique_ptr<List> makeList(const QStringList &items, bool animate, int *built = nullptr) {
    return std::make_unique<List>(
        items,
        [built](const QString &text) {
            if (built)
                ++*built;
            auto *label = new QLabel(text);
            // The fixed height makes list heights predictable: three rows give the 90 that
            // listIsExactlyAsTallAsItsRows() expects, and two rows give the 60 used in
            // slidingRowsKeepTheirGeometry().
            label->setFixedHeight(30);
            return label;
        },
        animate);
}

// A solid block whose colour shows where it is painted.
QWidget *block(const QColor &colour, QSize size) {
    auto *widget = new QWidget;
    widget->setFixedSize(size);
    // Without this flag a plain child widget does not fill itself with its palette's Window
    // colour, and the pixel checks would read what lies behind it.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    return widget;
}

// Sends the enter or leave event straight to the widget, so the result does not depend on where
// the real pointer is. sendEvent() delivers before it returns, which lets callers check
// isHovered() on the next line.
void hover(QWidget *widget, bool in) {
    if (in) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

} // namespace

// QtTest runs each private slot as a test of its own. A slot whose name ends in _data is not a
// test: it fills the table for the slot of the same name, which then runs once per row and reads
// its values with QFETCH.
class TestAnimations : public QObject {
    Q_OBJECT
private Q_SLOTS:

    // --- AnimatedListWidgetOptimized ---

    void emptyListTakesNoRoom() {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Declared after host so that it is destroyed first. The layout makes the list a child of
        // host, and if host went first it would delete the list that this unique_ptr still owns.
        auto list = makeList({}, true);
        layout->addWidget(list.get());
        layout->addStretch(1);
        host.resize(300, 200);
        host.show();
        QCOMPARE(list->count(), 0);
        QCOMPARE(list->sizeHint(), QSize(0, 0));
        // The height is read after host is shown, when the layout has placed the list. The stretch
        // below takes the spare room, so any height here would come from the list itself.
        QCOMPARE(list->height(), 0);
        layout->removeWidget(list.get());
    }

    void listIsExactlyAsTallAsItsRows() {
        auto list = makeList({"a", "b", "c"}, false);
        QCOMPARE(list->sizeHint().height(), 90);
        QCOMPARE(list->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }

    // The totals follow 600 + 150 per item: one item gives 750, three give 1050, ten give 2100.
    // That is 150 ms more than the end of the last row's move, which for three items falls at
    // 150·2 + 600 = 900.
    void totalDurationGoesThroughTheDelayFacility_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("totalMs");
        QTest::newRow("one") << 1 << 750;
        QTest::newRow("three") << 3 << 1050;
        QTest::newRow("ten") << 10 << 2100;
    }
    void totalDurationGoesThroughTheDelayFacility() {
        QFETCH(int, items);
        QFETCH(int, totalMs);
        QStringList names;
        for (int i = 0; i < items; ++i)
            names << QString::number(i);
        {
            // The inner block ends this scale before the second comparison, which checks the same
            // total at the suite's own scale, converted by delays::ms().
            DelayScale readable(1.0);
            QCOMPARE(makeList(names, true)->masterController()->duration(), totalMs);
        }
        QCOMPARE(makeList(names, true)->masterController()->duration(),
                 delays::ms(std::chrono::milliseconds(totalMs)));
    }

    // Row i moves from 150·i ms to 150·i + 600 ms after the start.
    void rowTiming_data() {
        // The rows sit on both sides of each boundary. Row 2 starts at 300 and ends at 900, so 299
        // is still waiting, 450 and 880 are moving and 900 is at rest.
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("atMs");
        QTest::addColumn<QString>("phase");
        QTest::newRow("one item, start") << 1 << 0 << 0 << "waiting";
        QTest::newRow("one item, moving") << 1 << 0 << 300 << "moving";
        QTest::newRow("one item, almost") << 1 << 0 << 590 << "moving";
        QTest::newRow("one item, at 600 done") << 1 << 0 << 600 << "rest";
        QTest::newRow("one item, end") << 1 << 0 << 750 << "rest";
        QTest::newRow("row 2 before its turn") << 3 << 2 << 299 << "waiting";
        QTest::newRow("row 2 under way") << 3 << 2 << 450 << "moving";
        QTest::newRow("row 2 near its end") << 3 << 2 << 880 << "moving";
        QTest::newRow("row 2 done") << 3 << 2 << 900 << "rest";
        QTest::newRow("row 1 done before the end") << 3 << 1 << 760 << "rest";
        QTest::newRow("row 0 while row 2 waits") << 3 << 0 << 200 << "moving";
    }
    void rowTiming() {
        QFETCH(int, items);
        QFETCH(int, row);
        QFETCH(int, atMs);
        QFETCH(QString, phase);
        DelayScale readable(1.0);
        QStringList names;
        for (int i = 0; i < items; ++i)
            names << QString::number(i);
        auto list = makeList(names, true); // not shown: the animation waits, so time can be set
        // The list is never shown here, so nothing else gives it a size. The width matters for the
        // last check, which multiplies the shift by it.
        list->resize(400, list->sizeHint().height());
        list->layout()->activate();
        QCOMPARE(list->masterController()->state(), QAbstractAnimation::Stopped);
        // Setting the time on a stopped controller puts the rows where they would be at that
        // moment without any waiting, so the result does not depend on how fast the machine is.
        list->masterController()->setCurrentTime(atMs);
        const double shift = list->rowShift(row);
        const double opacity = list->rowOpacity(row);
        if (phase == "waiting") {
            // A shift of 1.0 is one full list width to the side and an opacity of 0.0 is
            // invisible, so a waiting row cannot be seen yet.
            QCOMPARE(shift, 1.0);
            QCOMPARE(opacity, 0.0);
        } else if (phase == "moving") {
            QVERIFY2(shift > 0 && shift < 1, qPrintable(QString::number(shift)));
            // Full opacity is allowed while the row still moves, so the fade may be over before
            // the slide; the shift must lie strictly between its ends.
            QVERIFY(opacity > 0 && opacity <= 1);
        } else {
            QCOMPARE(shift, 0.0);
            QCOMPARE(opacity, 1.0);
        }
        // The shift is a fraction of the list's width: at 400 wide, a shift of 0.5 paints the row
        // 200 to the right of its place.
        QCOMPARE(list->rowPaintOffset(row).x(), shift * list->width());
    }

    void slidingRowsKeepTheirGeometry() {
        DelayScale readable(1.0);
        auto list = makeList({"a", "b"}, true);
        list->resize(400, 60);
        list->layout()->activate();
        // With two items row 1 moves from 150 to 750, so this is the moment it comes to rest,
        // although the controller runs on to 900. At 300, set further down, it is 150 ms into its
        // move.
        list->masterController()->setCurrentTime(750);
        QWidget *view = list->rowView(1);
        const QRect atRest = view->geometry();
        const QPoint inList = view->mapTo(list.get(), QPoint(0, 0));
        list->masterController()->setCurrentTime(300);
        QVERIFY(list->rowShift(1) > 0);
        QVERIFY(list->rowPaintOffset(1).x() > 0);
        // The slide is in the painting only. If it moved the widget instead, both the geometry and
        // the mapped position would differ from those taken at rest.
        QCOMPARE(view->geometry(), atRest);
        QCOMPARE(view->mapTo(list.get(), QPoint(0, 0)), inList);
    }

    void withoutAnimateRowsStandAtRest() {
        auto list = makeList({"a", "b", "c"}, false);
        list->show();
        QCOMPARE(list->masterController()->state(), QAbstractAnimation::Stopped);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list->rowShift(i), 0.0);
            QCOMPARE(list->rowOpacity(i), 1.0);
        }
    }

    void entrancePlaysWhenShownAndEndsAtRest() {
        auto list = makeList({"a", "b", "c"}, true);
        // Before it is shown the list already holds its rows at the starting place, so the first
        // painted frame does not flash them at rest.
        QCOMPARE(list->rowShift(0), 1.0);
        // The spy is connected before show(), because at the suite's scale the entrance can be
        // short and its end must not be missed.
        QSignalSpy finished(list->masterController(), &QAbstractAnimation::finished);
        list->show();
        QCOMPARE(list->masterController()->state(), QAbstractAnimation::Running);
        QVERIFY(finished.wait(2000));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list->rowShift(i), 0.0);
            QCOMPARE(list->rowOpacity(i), 1.0);
        }
    }

    void sameListChangesNothingEvenWithAnimateFlipped() {
        int built = 0;
        const QStringList items{"a", "b"};
        auto list = makeList(items, false, &built);
        list->show();
        QWidget *first = list->rowView(0);
        QCOMPARE(built, 2);
        // Handing over the very same list is a no-op as a whole: the flag that comes with it is
        // dropped too, which is why animate() stays false and the controller stays stopped.
        list->setItems(items, true);
        QCOMPARE(built, 2);
        QCOMPARE(list->rowView(0), first);
        QVERIFY(!list->animate());
        QCOMPARE(list->masterController()->state(), QAbstractAnimation::Stopped);
    }

    void anotherListRebuildsAndReplays() {
        DelayScale readable(1.0);
        int built = 0;
        auto list = makeList({"a", "b"}, false, &built);
        list->show();
        QStringList fresh{"a", "b"}; // equal content, another list
        list->setItems(fresh, true);
        // Two rows from the first build and two from the second. The strings are equal, so a
        // comparison by content would have left the count at 2.
        QCOMPARE(built, 4);
        QCOMPARE(list->count(), 2);
        QVERIFY(list->animate());
        QCOMPARE(list->masterController()->state(), QAbstractAnimation::Running);
        // Two items: 600 + 150·2 = 900. Row 1 is still at shift 1.0 just after the start, since
        // its turn comes at 150 ms.
        QCOMPARE(list->masterController()->duration(), 900);
        QCOMPARE(list->rowShift(1), 1.0);

        // A new list without animation has to stop the run under way and put its row at rest at
        // once. The duration is still set for the new count, 750 for one item.
        list->setItems(QStringList{"x"}, false);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->masterController()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(list->rowShift(0), 0.0);
        QCOMPARE(list->masterController()->duration(), 750);
    }

    // --- ParticleScreen ---

    void particlesAreDrawnInTheirRanges() {
        ParticleScreen screen;
        QCOMPARE(screen.particles().size(), ParticleScreen::particleCount);
        bool varied = false;
        for (const ParticleData &p : screen.particles()) {
            QVERIFY(p.x >= 0 && p.x < 1);
            QVERIFY(p.y >= 0 && p.y < 1);
            QVERIFY(p.size >= 5 && p.size < 13);
            // The lower limit of 1 covers small scales, at which the scaled duration could come
            // out as 0.
            QVERIFY(p.controller->duration() >= std::max(1, delays::ms(1500ms)));
            QVERIFY(p.controller->duration() <= std::max(1, delays::ms(2499ms)));
            // Compares each x with the first one's. One that differs is enough to show that the
            // particles were not all given the same place.
            varied = varied || p.x != screen.particles().first().x;
        }
        QVERIFY(varied);
    }

    void particlesCycleAndMove() {
        ParticleScreen screen;
        screen.resize(400, 300);
        screen.show();
        QTRY_COMPARE(screen.loopsStarted(), ParticleScreen::particleCount);
        // Held by value, so the place compared against stays as it was while the screen moves its
        // particle.
        const ParticleData first = screen.particles().first();
        // A full cycle (out and back) ends with a new place.
        QTRY_VERIFY(screen.particles().first().x != first.x || screen.particles().first().y != first.y);
        screen.hide();
        for (const ParticleData &p : screen.particles())
            QVERIFY(p.controller->state() != QAbstractAnimation::Running);
    }

    void closingBeforeTheStartDelaysStartsNoLoop() {
        // At full scale the start delays are long enough that a single round of events cannot have
        // started all the loops. At a small scale the check below could fail by chance.
        DelayScale readable(1.0);
        auto screen = std::make_unique<ParticleScreen>();
        screen->show();
        QCoreApplication::processEvents();
        QVERIFY(screen->loopsStarted() < ParticleScreen::particleCount);
        screen.reset();
        // Pending starts belonged to the screen: none may run now.
        QTest::qWait(50);
    }

    // --- the shared clock of the spinning icons ---

    // A spinner out of sight gets no frame while another one in sight keeps the clock going; back
    // in sight (shown, scrolled back, window restored) it turns again.
    void spinnersTickOnlyInSight_data() {
        QTest::addColumn<QString>("away");
        for (const char *away : {"hidden", "scrolled out of sight", "window minimised"})
            QTest::newRow(away) << QString::fromLatin1(away);
    }
    void spinnersTickOnlyInSight() {
        QFETCH(QString, away);
        AnimationClock &clock = AnimationClock::shared();
        // The witness, in a window of its own, keeps the clock ticking all along.
        SpinningIcon witness;
        witness.show();

        QWidget window;
        window.resize(200, 200);
        auto *area = new QScrollArea(&window);
        area->resize(200, 200);
        auto *content = new QWidget;
        // The content is far taller than the 200 high view, so scrolling to 1500 takes the icon at
        // y 10 well out of sight.
        content->resize(180, 2000);
        auto *icon = new SpinningIcon(content);
        icon->move(10, 10);
        area->setWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(icon->frames() >= 2);

        if (away == QLatin1String("hidden"))
            icon->hide();
        else if (away == QLatin1String("scrolled out of sight"))
            area->verticalScrollBar()->setValue(1500);
        else
            window.showMinimized();
        // Dropped at the latest on the next frame; from then on no frame reaches it.
        qint64 ticks = clock.ticks();
        // Two ticks leave room for the one on which the icon is dropped. The frame count is read
        // only afterwards, so a last frame still due cannot spoil the comparison below.
        QTRY_VERIFY(clock.ticks() >= ticks + 2);
        QVERIFY(!icon->isTurning());
        const int frames = icon->frames();
        ticks = clock.ticks();
        QTRY_VERIFY(clock.ticks() >= ticks + 10);
        QCOMPARE(icon->frames(), frames);
        // The witness is still in sight. Without it the clock could stop, and the frames would
        // then stand still for the wrong reason.
        QVERIFY(clock.isRunning());

        if (away == QLatin1String("hidden"))
            icon->show();
        else if (away == QLatin1String("scrolled out of sight"))
            area->verticalScrollBar()->setValue(0);
        else
            window.showNormal();
        QTRY_VERIFY(icon->isTurning());
        // Turning again is not enough by itself: two more frames show that the clock really
        // reaches the icon.
        QTRY_VERIFY(icon->frames() >= frames + 2);
    }

    // Every spinner steps on the one clock, at a rate a turn still reads at, and the clock rests
    // when no spinner is in sight.
    void oneClockForEverySpinner() {
        AnimationClock &clock = AnimationClock::shared();
        // The range is a rule of its own: a much lower rate no longer reads as turning, and a
        // higher one costs more repaints.
        QVERIFY(AnimationClock::framesPerSecond >= 10 && AnimationClock::framesPerSecond <= 15);
        QWidget window;
        window.resize(300, 100);
        QList<SpinningIcon *> icons;
        for (int i = 0; i < 5; ++i) {
            icons << new SpinningIcon(&window);
            icons.last()->move(20 * i, 10);
        }
        window.show();
        QTRY_VERIFY(icons.first()->frames() >= 1);
        const qint64 ticks = clock.ticks();
        const int frames = icons.first()->frames();
        QTRY_VERIFY(clock.ticks() >= ticks + 10);
        // As many frames as ticks for each of them: one timer, not five.
        const qint64 elapsed = clock.ticks() - ticks;
        const int got = icons.first()->frames() - frames;
        // One frame either way is allowed, because the two counters are read one after the other
        // and the clock may call the icon before or after it counts the tick.
        QVERIFY2(got >= elapsed - 1 && got <= elapsed + 1,
                 qPrintable(QStringLiteral("%1 %2").arg(got).arg(elapsed)));
        // One angle per frame, whenever in the frame each paints: a busy frame paints its last
        // spinner later than its first.
        const double firstAngle = icons.first()->angle();
        QElapsedTimer later;
        later.start();
        // An empty loop of 2 ms instead of qWait(): no events run, so no tick can come in between.
        // An angle worked out from the time of the call would have changed by now.
        while (later.nsecsElapsed() < 2'000'000) {
        }
        QCOMPARE(icons.last()->angle(), firstAngle);
        window.hide();
        QTRY_VERIFY(!clock.isRunning());
    }

    // The dots rest while their window is minimised, and go on once it is back.
    void particlesRestInAMinimisedWindow() {
        ParticleScreen screen;
        screen.resize(400, 300);
        screen.show();
        QTRY_VERIFY(screen.runningCycles() > 0);
        screen.showMinimized();
        // Checked at once and not with QTRY, so the cycles have to rest by the time
        // showMinimized() returns.
        QCOMPARE(screen.runningCycles(), 0);
        // Cycles that end or start meanwhile rest too.
        QTest::qWait(20);
        QCOMPARE(screen.runningCycles(), 0);
        screen.showNormal();
        QTRY_VERIFY(screen.runningCycles() > 0);
    }

    void theBlinkingButtonRestsInAMinimisedWindow() {
        QWidget window;
        auto *button = new MyBlinkingButton(QStringLiteral("Recording"), Qt::red, &window);
        window.show();
        QTRY_VERIFY(button->isBlinking());
        window.showMinimized();
        QVERIFY(!button->isBlinking());
        window.showNormal();
        QVERIFY(button->isBlinking());
    }

    // --- hover lift ---

    // The content is painted moved while its geometry stays; the rows it leaves show what lies
    // behind the card, never what was there before. The window's surface is read as it stands, so a
    // row no one repaints still holds the content's colour from before the lift.
    void hoverLiftsThePaintingNotTheGeometry_data() {
        // An empty optional means that the card uses its own default, expected to be -10. Negative
        // is upwards, as y grows downwards.
        QTest::addColumn<std::optional<double>>("lift");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("nested");
        QTest::newRow("default") << std::optional<double>() << -10.0 << false;
        QTest::newRow("button") << std::optional<double>(-2.0) << -2.0 << false;
        QTest::newRow("opaque inside the content") << std::optional<double>() << -10.0 << true;
    }
    void hoverLiftsThePaintingNotTheGeometry() {
        QFETCH(std::optional<double>, lift);
        QFETCH(double, expected);
        QFETCH(bool, nested);
        QWidget host;
        host.resize(300, 300);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::white);
        host.setPalette(palette);
        const QSize size(80, 40);
        QWidget *content = block(Qt::red, size);
        if (nested) {
            auto *wrapper = new QWidget;
            auto *layout = new QVBoxLayout(wrapper);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(content);
            // The card is now given the wrapper, while the red block fills it to the edge. The
            // lift has to reach a child that paints its own opaque background.
            content = wrapper;
        }
        auto *card = new CustomCursorAnimatorWidget(content, lift, &host);
        card->move(100, 100);
        card->resize(card->sizeHint());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(card->lift(), expected);
        QCOMPARE(card->elevation(), 10.0);
        const QRect geometry = card->geometry();
        const QPoint top = content->mapTo(&host, QPoint(content->width() / 2, 0));
        // The lift as a positive number of pixel rows, for example 10 for a lift of -10.
        const int rise = -int(expected);
        const auto rendered = [&host] {
            QCoreApplication::processEvents();
            // Reads the window from the screen. QWidget::grab() would paint everything anew and so
            // hide a row that was left stale.
            return host.screen()->grabWindow(host.winId()).toImage();
        };
        // The colours of one pixel column at the middle of the content, with rows counted from its
        // resting top edge. Negative rows lie above that edge.
        const auto column = [&top](const QImage &image, int from, int to) {
            QList<QColor> colours;
            for (int row = from; row < to; ++row)
                colours << image.pixelColor(top + QPoint(0, row));
            return colours;
        };
        const QList<QColor> red(size.height(), QColor(Qt::red));

        const QImage atRest = rendered();
        QCOMPARE(column(atRest, 0, size.height()), red);
        QCOMPARE(atRest.pixelColor(top - QPoint(0, rise)), QColor(Qt::white));

        hover(card, true);
        QVERIFY(card->isHovered());
        QCOMPARE(card->elevation(), 14.0);
        // The lift is animated, so it needs a wait, while isHovered() and the elevation switch
        // with the event itself.
        QTRY_COMPARE(card->currentLift(), expected);
        QCOMPARE(card->geometry(), geometry);
        const QImage raised = rendered();
        // With a lift of -10 and a height of 40 the content now covers rows -10 to 29, again 40
        // rows of red. The loop below looks at rows 30 to 39, which it has left.
        QCOMPARE(column(raised, -rise, size.height() - rise), red);
        for (const QColor &left : column(raised, size.height() - rise, size.height()))
            QVERIFY2(left != QColor(Qt::red), "a row the content left was not repainted");

        hover(card, false);
        QVERIFY(!card->isHovered());
        QCOMPARE(card->elevation(), 10.0);
        QTRY_COMPARE(card->currentLift(), 0.0);
        QCOMPARE(card->geometry(), geometry);
        const QImage lowered = rendered();
        QCOMPARE(column(lowered, 0, size.height()), red);
        QCOMPARE(lowered.pixelColor(top - QPoint(0, rise)), QColor(Qt::white));
    }

    void planCardHasItsFixedSizeAndLiftsTen() {
        CursorAnimatorWidget card(new QLabel(QStringLiteral("Plan")), 250, 520,
                                  BoxDecoration{QBrush(Qt::white), 20, QColor(Qt::gray), 1});
        card.show();
        QCOMPARE(card.size(), QSize(250, 520));
        hover(&card, true);
        // Waits for the full lift before reading size and position, since a card that moved or
        // grew would show it most there.
        QTRY_COMPARE(card.currentLift(), -10.0);
        QCOMPARE(card.size(), QSize(250, 520));
        QCOMPARE(card.pos(), QPoint(0, 0));
    }
};

// Makes a QApplication, which widgets need, and runs the slots. The .moc include that follows is
// needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestAnimations)
#include "tst_animations.moc"
