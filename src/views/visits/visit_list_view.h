#pragma once

#include <QElapsedTimer>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QRegion>

#include <chrono>
#include <optional>

class QTimer;
class QVariantAnimation;
class VisitCardDelegate;

// The scrolling day list. It tells taps on a card from taps on its menu button, and keeps the
// clocks of the entrance, the hover lift and the spinning icons, repainting only while one of
// them moves on a row in sight.
class VisitListView : public QListView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds itemStagger{150};
    static constexpr std::chrono::milliseconds itemDuration{600};
    static constexpr double hoverLiftPx = 2.0;

    explicit VisitListView(QWidget *parent = nullptr);
    ~VisitListView() override;

    VisitCardDelegate *cardDelegate() const { return mDelegate; }

    // The entrance: each day's card i slides in from one row width to the right (ease-out cubic)
    // and fades in (ease-out back, its overshoot counting as opaque) from 150·i ms to 150·i + 600 ms.
    void playEntrance();
    void stopEntrance();
    bool entranceRunning() const;
    // How many times the entrance started.
    int entrancePlays() const { return mEntrancePlays; }
    // The share of the row's width a card still has to slide, and its opacity.
    double rowShift(const QModelIndex &index) const;
    double rowOpacity(const QModelIndex &index) const;
    // How far the hovered card is raised.
    double liftOf(const QModelIndex &index) const;
    QModelIndex hoveredIndex() const { return mHovered; }
    // The turn of the spinning icons, in degrees.
    double spinnerAngle() const;
    // Whether a repaint clock runs: the list's own for the entrance and the hover lift, or the
    // shared animation clock for the spinning icons alone.
    bool ticking() const;
    // Frames the spinning icons alone were repainted for, and how many of them were laid over
    // the kept backdrops.
    int spinFrames() const { return mSpinFrames; }
    int quickSpinFrames() const { return mQuickFrames; }
    // What a spinner's frame repaints.
    QRegion spinArea() const;
    // Whether the cards are being painted without their turning gears, as backdrops.
    bool capturingBackdrop() const { return mCapturing; }
    // Stops the turn at this angle (for tests); none turns on again.
    void holdSpinnerAngle(std::optional<double> degrees);
    void doItemsLayout() override;

    // The visit open in the right panel, whose card is framed in the primary colour; empty for none.
    void setMarkedId(const QString &id);
    const QString &markedId() const { return mMarkedId; }

    // Where the menu button of the card at index is, in viewport coordinates.
    QRect optionsRect(const QModelIndex &index) const;
    // The card the keyboard stands on, ringed while the list has the focus and the provider works
    // by keyboard: the arrows move it from card to card (the day headings are passed over), Enter
    // or Space open it as a tap does, the menu key or Shift+F10 opens its menu.
    bool showsKeyboardMark() const;
    // What the paint under way repaints, in viewport coordinates (empty outside a paint).
    const QRegion &paintRegion() const { return mPaintRegion; }

Q_SIGNALS:
    void cardTapped(const QModelIndex &index);
    void menuRequested(const QModelIndex &index, const QRect &buttonRect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void reset() override;

protected Q_SLOTS:
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    void setHovered(const QModelIndex &index);
    // The visit row `steps` cards from `from` (forward or back), at the first or last card when
    // the list ends; from an invalid index, the first card.
    QModelIndex visitFrom(const QModelIndex &from, int steps) const;
    void openMenuOf(const QModelIndex &index);
    void kick();
    void tick();
    void spinFrame();
    // Whether the entrance or the hover lift moves in sight (painted at the screen's rate).
    bool smoothMovingInSight() const;
    // A loading card in sight: the square a frame repaints (with room for the turn), where its
    // icon goes and whether it turns (an upload's arrow stands still).
    struct SpinSquare {
        QPersistentModelIndex index;
        QRect area;
        QRect icon;
        bool turns = false;
    };
    const QList<SpinSquare> &spinningInSight() const;
    void captureBackdrops();
    // Paints a frame from the backdrops where the region holds nothing else; false otherwise.
    bool paintSpinFrame(const QRegion &region);
    double entranceProgress(const QModelIndex &index) const;

    VisitCardDelegate *mDelegate;
    QString mMarkedId;
    QTimer *mTick;
    QElapsedTimer mEntrance;
    qint64 mEntranceEndMs = 0;
    int mEntrancePlays = 0;
    int mSpinFrames = 0;
    mutable QList<SpinSquare> mSpinSquares;
    mutable bool mSpinSquaresValid = false;
    mutable QRegion mSpinArea;
    mutable bool mBackdropsValid = false;
    // The viewport as painted without the turning gears, where they are.
    QPixmap mBackdrop;
    bool mCapturing = false;
    int mQuickFrames = 0;
    std::optional<double> mHeldAngle;
    QPersistentModelIndex mHovered;
    QVariantAnimation *mHover;
    QPersistentModelIndex mPressed;
    QRegion mPaintRegion;
};
