#pragma once

#include <QColor>
#include <QIcon>
#include <QLinearGradient>
#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QCalendarWidget;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMovie;
class QPlainTextEdit;
class QPushButton;
class QVariantAnimation;

namespace widgets {

// The few material-style icons the shared views draw, from the icon assets (views/common/icons.h).
enum class Glyph { Settings, MoreVert, Visibility, VisibilityOff, ArrowBack };
QPixmap glyph(Glyph kind, int size, const QColor &color);
QIcon glyphIcon(Glyph kind, int size, const QColor &color);
// In the theme's text colour at the time it is painted: it follows a switch of the theme.
QIcon glyphIcon(Glyph kind, int size);

// The icon in one colour, kept only where the icon is drawn.
QPixmap tinted(const QPixmap &icon, const QColor &color);

// Draws the picture into `target` turned by `degrees` about the target's centre, smoothly.
void drawTurned(QPainter &painter, const QRectF &target, const QPixmap &picture, double degrees);
// The app gradient from the left to the right edge of rect, at its stops.
QLinearGradient appGradient(const QRectF &rect);
// The icon painted with the app gradient laid over the icon's own bounds, kept where it is drawn.
QPixmap gradientChanger(const QPixmap &icon);

// Labels guess rich text from their content: a patient name holding "<img src=...>" would make
// the label fetch it. Every text from the server or the user goes on screen through these.
QLabel *plainLabel(const QString &text = QString(), QWidget *parent = nullptr);
// Keeps `lines` lines of the label's room while it is hidden: what lies below stays put when it shows.
void reserveLine(QLabel *label, int lines = 1);
// Gives the field the keyboard focus once it is first shown (after the route that shows it has
// settled), so that typing goes where the provider starts to write.
// With selectAll, a line's text is chosen: the first key typed replaces it.
void focusWhenShown(QWidget *field, bool selectAll = false);
// Whether a key opens what a read-only field picks from (a date, a time, a list), as a click
// on it does: Space, Enter, F4 or Alt+Down.
bool opensPicker(const QKeyEvent *event);
void setPlainText(QLabel *label, const QString &text);
// Buttons, check boxes, tabs and menu actions take "&" as a shortcut mark: the text with every
// "&" standing for itself.
QString buttonText(const QString &text);
// Tool tips guess rich text as labels do: the text as a tip that shows it as it stands (empty for
// no tip).
QString plainToolTip(const QString &text);
// A word-wrapped label is at least as wide as its longest word: one long address in a server text
// would widen the whole page. The text with an invisible break chance after every `longestRun`
// characters that no blank interrupts, so that such a word breaks where its line ends.
QString breakableText(const QString &text, int longestRun = 20);

// The month view of the date pickers: English month and day names (the client's one language,
// whatever the machine's), weeks from Sunday, no week numbers.
QCalendarWidget *datePicker(QWidget *parent = nullptr);

} // namespace widgets

// The main action of forms and dialogs: the app gradient in a rounded box behind a transparent
// button holding the content. Without a callback the button is drawn but disabled.
class GradientButton : public QWidget {
    Q_OBJECT
public:
    GradientButton(QWidget *child, std::function<void()> onPressed, QMargins padding = QMargins(),
                   QWidget *parent = nullptr);
    // The usual content: a white label.
    GradientButton(const QString &text, std::function<void()> onPressed, QMargins padding = QMargins(),
                   QWidget *parent = nullptr);

    QWidget *const child;
    const std::function<void()> onPressed;
    const QMargins padding;

    QPushButton *button() const { return mButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *mButton;
};

// A label above a decorated text field, with validation under it and an eye button for passwords.
class DecoratedTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void(const QString &)> onFieldSubmitted;
        QString label;
        QString hint;
        // The text the field starts with; afterwards the field itself holds it (text(), setText()).
        QString controller;
        std::optional<bool> isPassword;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        std::optional<bool> readOnly;
        std::optional<QStringList> autofillHints;
        std::optional<int> maxLines;
        // Without maxLines: at least this many lines high, growing with the text without a limit.
        std::optional<int> minLines;
        std::function<void(const QString &)> onChanged;
        std::function<std::optional<QString>(const QString &)> validator;
    };

    explicit DecoratedTextField(Options options, QWidget *parent = nullptr);

    const Options options;

    QString text() const;
    // Programmatic changes are not user interaction: they do not switch validation on by themselves.
    void setText(const QString &text);
    // The editing widget: a QLineEdit for one line, a QPlainTextEdit for more.
    QWidget *editor() const;
    QLineEdit *lineEdit() const { return mLine; }

    // Keeps `lines` lines of room for the message while none shows, so that what lies below does not move
    // when a message comes or goes (a button that jumps away from the pointer misses the click).
    void reserveErrorLine(int lines = 1);
    // Validates now and shows the message, as a form does on submit. True when valid.
    bool validate();
    // The message shown under the field, if any.
    std::optional<QString> errorText() const { return mError; }
    // Words under the field that are no error: what edits left out of the text. They stay while
    // the provider goes on typing, and go when the provider empties the field (by another edit
    // than the one that left `textAfterEdit`) or the screen puts a text in.
    void setNotice(const QString &notice, const QString &textAfterEdit);
    std::optional<QString> noticeText() const { return mNotice; }
    // The label of those words while they show (null before the first).
    QLabel *noticeLabel() const { return mNoticeLabel; }
    // True while a password is shown in clear.
    bool passwordShown() const { return mShown; }
    // The eye button of a password field (null otherwise).
    QAction *eyeAction() const { return mEye; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed(bool byUser);
    void fitToText();
    void showHintReadable();
    void showError(std::optional<QString> message);
    void toggleShown();
    void submitted();

    QLabel *mLabel;
    QLineEdit *mLine = nullptr;
    QPlainTextEdit *mPlain = nullptr;
    QLabel *mErrorLabel;
    QLabel *mNoticeLabel = nullptr;
    QAction *mEye = nullptr;
    std::optional<QString> mError;
    std::optional<QString> mNotice;
    QString mNoticeAfter;
    bool mShown = false;
    bool mInteracted = false;
    bool mSettingText = false;
};

// The body of the "Select options to proceed" dialog: one check box per name and "Continue", which
// closes the dialog with the ticked names in the order they were ticked.
class CheckBoxSelector : public QWidget {
    Q_OBJECT
public:
    explicit CheckBoxSelector(QStringList items, QWidget *parent = nullptr);

    const QStringList items;

    QStringList selectedItems() const { return mSelected; }
    QPushButton *continueButton() const { return mContinue; }
    QList<QCheckBox *> checkBoxes() const { return mBoxes; }

private:
    void toggled(const QString &name, bool checked);
    void sync();

    QList<QCheckBox *> mBoxes;
    QStringList mSelected;
    QPushButton *mContinue;
};

// A window-high box centring the loader animation; a larger scale draws it smaller.
class LoaderWidget : public QWidget {
    Q_OBJECT
public:
    explicit LoaderWidget(double scale = 1.0, QWidget *parent = nullptr);

    const double scale;

    QMovie *movie() const { return mMovie; }
    QSize sizeHint() const override;

private:
    QMovie *mMovie;
};

// The gradient-tinted settings icon that turns clockwise once every 3 s while it is in sight. It
// steps with the shared animation clock; hidden, scrolled out of sight or in a minimised window it
// does not tick at all.
class SpinningIcon : public QWidget {
    Q_OBJECT
public:
    explicit SpinningIcon(QWidget *parent = nullptr);
    ~SpinningIcon() override;

    // Degrees clockwise from rest.
    double angle() const;
    bool isTurning() const;
    // The frames it repainted itself for.
    int frames() const { return mFrames; }
    QSize sizeHint() const override { return QSize(15, 15); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void joinClock();

    QPixmap mIcon;
    int mFrames = 0;
};
