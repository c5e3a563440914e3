#include "views/common/widgets.h"

#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "views/common/animation_clock.h"
#include "views/common/app_colors.h"
#include "views/common/app_designs.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/input_filter.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

static void initWidgetAssets() {
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QString loaderPath = QStringLiteral(":/assets/loader/loader.gif");

QFont textFont(int pixels, int weight = QFont::Normal) {
    return theme_roles::font(pixels, weight);
}

// A push button sized by the content laid inside it: QPushButton measures only its own text and
// icon, which the gradient button leaves empty, so a long label would be cut to its first letters.
class ContentButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override {
        const QSize own = QPushButton::sizeHint();
        return layout() ? own.expandedTo(layout()->totalSizeHint()) : own;
    }
    QSize minimumSizeHint() const override {
        const QSize own = QPushButton::minimumSizeHint();
        return layout() ? own.expandedTo(layout()->totalMinimumSize()) : own;
    }

protected:
    bool event(QEvent *event) override {
        // The content changed its size (a new label text): the layouts around learn of it.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QPushButton::event(event);
    }
};

} // namespace

namespace widgets {

namespace {
icons::IconName iconOf(Glyph kind) {
    switch (kind) {
    case Glyph::Settings:
        return icons::IconName::Settings;
    case Glyph::MoreVert:
        return icons::IconName::MoreVert;
    case Glyph::Visibility:
        return icons::IconName::Visibility;
    case Glyph::VisibilityOff:
        return icons::IconName::VisibilityOff;
    case Glyph::ArrowBack:
        break;
    }
    return icons::IconName::ArrowBack;
}
} // namespace

QPixmap glyph(Glyph kind, int size, const QColor &color) {
    return icons::pixmap(iconOf(kind), color, QSize(size, size));
}

QIcon glyphIcon(Glyph kind, int size, const QColor &color) {
    return icons::icon(iconOf(kind), color, QSize(size, size));
}

QIcon glyphIcon(Glyph kind, int size) {
    return icons::icon(iconOf(kind), icons::ThemeRole::Text, QSize(size, size));
}

QPixmap tinted(const QPixmap &icon, const QColor &color) {
    if (icon.isNull())
        return icon;
    QPixmap result = icon;
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

void drawTurned(QPainter &painter, const QRectF &target, const QPixmap &picture, double degrees) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Smoothing the edges of the turned square cuts every line into pieces, and a few dozen
    // pieces are enough for the raster engine to hand them to the thread pool: two threads woken
    // on every frame of a 15-pixel icon. The pictures keep clear of their square's edges, and
    // their own strokes stay smoothed by the pixmap filtering.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(target.center());
    painter.rotate(degrees);
    painter.drawPixmap(QRectF(-target.width() / 2, -target.height() / 2, target.width(), target.height()),
                       picture, QRectF(picture.rect()));
    painter.restore();
}

QLinearGradient appGradient(const QRectF &rect) {
    QLinearGradient gradient(rect.left(), rect.center().y(), rect.right(), rect.center().y());
    const auto &colours = theme_roles::gradientColors();
    const auto &stops = AppColors::gradientStops;
    for (qsizetype i = 0; i < colours.size() && i < stops.size(); ++i)
        gradient.setColorAt(stops[i], colours[i]);
    return gradient;
}

QPixmap gradientChanger(const QPixmap &icon) {
    if (icon.isNull())
        return icon;
    QPixmap result = icon;
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    const QRectF bounds(QPointF(0, 0), QSizeF(icon.size()) / icon.devicePixelRatio());
    painter.fillRect(bounds, appGradient(bounds));
    return result;
}

QLabel *plainLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    setPlainText(label, text);
    return label;
}

void setPlainText(QLabel *label, const QString &text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

void reserveLine(QLabel *label, int lines) {
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->setMinimumHeight(lines * label->fontMetrics().lineSpacing());
}

namespace {
void focusNow(QWidget *field, bool selectAll) {
    field->setFocus(Qt::OtherFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(field); line && selectAll)
        line->selectAll();
}

// Waits for the field's first showing, then hands it the focus once the events of that showing
// (the route's own focus handling among them) are done.
class FocusOnShow : public QObject {
public:
    FocusOnShow(QWidget *field, bool selectAll) : QObject(field), mSelectAll(selectAll) {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            auto *field = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, field, [field, selectAll = mSelectAll] {
                if (field->isVisible() && field->isEnabled())
                    focusNow(field, selectAll);
            });
            deleteLater();
            field->removeEventFilter(this);
        }
        return false;
    }

private:
    bool mSelectAll;
};
} // namespace

void focusWhenShown(QWidget *field, bool selectAll) {
    if (field->isVisible()) {
        focusNow(field, selectAll);
        return;
    }
    new FocusOnShow(field, selectAll);
}

bool opensPicker(const QKeyEvent *event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        return modifiers == Qt::NoModifier;
    case Qt::Key_Down:
        return modifiers == Qt::AltModifier;
    default:
        return false;
    }
}

QCalendarWidget *datePicker(QWidget *parent) {
    auto *calendar = new QCalendarWidget(parent);
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    return calendar;
}

QString buttonText(const QString &text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString breakableText(const QString &text, int longestRun) {
    constexpr QChar breakChance(0x200B); // zero width space
    QString out;
    out.reserve(text.size() + text.size() / std::max(1, longestRun));
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else {
            // Never inside a surrogate pair nor before a combining mark.
            if (run >= longestRun && !c.isLowSurrogate() && !c.isMark()) {
                out += breakChance;
                run = 0;
            }
            ++run;
        }
        out += c;
    }
    return out;
}

QString plainToolTip(const QString &text) {
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace widgets

// --- GradientButton ---

namespace {
constexpr int shadowMargin = 3;
}

GradientButton::GradientButton(QWidget *content, std::function<void()> callback, QMargins inner,
                               QWidget *parent)
    : QWidget(parent), child(content), onPressed(std::move(callback)), padding(inner),
      mButton(new ContentButton(this)) {
    // It rings its gradient box itself.
    mButton->setProperty("ownFocusMark", true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    outer->addWidget(mButton);
    mButton->setObjectName(QStringLiteral("gradientButton"));
    mButton->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(mButton, "gradientButton");
    auto *layout = new QHBoxLayout(mButton);
    layout->setContentsMargins(padding);
    if (child) {
        child->setParent(mButton);
        // Presses anywhere on the content belong to the button.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(child, 0, Qt::AlignCenter);
    }
    mButton->setEnabled(static_cast<bool>(onPressed));
    // The box is painted here, not by the button: it follows the button's enabled state.
    mButton->installEventFilter(this);
    connect(mButton, &QPushButton::clicked, this, [this] {
        // A copy: the callback may close the dialog holding this button.
        const std::function<void()> callback = onPressed;
        if (callback)
            callback();
    });
}

GradientButton::GradientButton(const QString &text, std::function<void()> callback, QMargins inner,
                               QWidget *parent)
    : GradientButton(
          [&text] {
              auto *label = widgets::plainLabel(text);
              label->setObjectName(QStringLiteral("text"));
              label->setFont(textFont(14, QFont::Medium));
              theme_roles::setRole(label, "lightText");
              return label;
          }(),
          std::move(callback), inner, parent) {}

void GradientButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    if (!mButton->isEnabled()) {
        // Flat and faded over the page, in either theme: nothing to press here.
        painter.setOpacity(0.38);
        painter.setBrush(widgets::appGradient(box));
        painter.drawRoundedRect(box, 4, 4);
        return;
    }
    QColor shade = ThemeDatas::of(this).shadowColor;
    const int alpha = shade.alpha();
    for (int i = shadowMargin; i > 0; --i) {
        shade.setAlpha(alpha / (i + 1));
        painter.setBrush(shade);
        painter.drawRoundedRect(box.adjusted(-i, -i + 1, i, i + 1), 4 + i, 4 + i);
    }
    painter.setBrush(widgets::appGradient(box));
    painter.drawRoundedRect(box, 4, 4);
    if (mButton->hasFocus()) {
        // The keyboard's place: a ring in the text colour around the box, on the page.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme_roles::color(theme_roles::Color::Text, ThemeDatas::of(this)), 2));
        painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 5, 5);
    }
}

bool GradientButton::eventFilter(QObject *watched, QEvent *event) {
    if (watched == mButton && (event->type() == QEvent::EnabledChange || event->type() == QEvent::FocusIn ||
                               event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

// --- DecoratedTextField ---

DecoratedTextField::DecoratedTextField(Options opts, QWidget *parent)
    : QWidget(parent), options(std::move(opts)), mLabel(new QLabel(this)), mErrorLabel(new QLabel(this)) {
    const bool password = options.isPassword.value_or(false);
    // A hidden text is one line by nature.
    const bool grows = !password && !options.maxLines && options.minLines;
    const int lines = password ? 1 : std::max(1, grows ? *options.minLines : options.maxLines.value_or(1));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mLabel->setObjectName(QStringLiteral("label"));
    widgets::setPlainText(mLabel, options.label);
    mLabel->setFont(textFont(14, QFont::Bold));
    theme_roles::setRole(mLabel, "text");
    layout->addWidget(mLabel, 0, Qt::AlignLeft);
    layout->addSpacing(sizes::scaledPx(8, parent));

    QWidget *field = nullptr;
    if (lines == 1) {
        mLine = new QLineEdit(this);
        mLine->setText(options.controller);
        mLine->setReadOnly(options.readOnly.value_or(false));
        connect(mLine, &QLineEdit::textEdited, this, [this] { changed(true); });
        connect(mLine, &QLineEdit::textChanged, this, [this] { changed(false); });
        connect(mLine, &QLineEdit::returnPressed, this, &DecoratedTextField::submitted);
        field = mLine;
    } else {
        mPlain = new QPlainTextEdit(this);
        // Tab goes on to the next control, as in a one-line field: a keyboard user reaches Save,
        // and no stray tab is saved with the text.
        mPlain->setTabChangesFocus(true);
        mPlain->setPlainText(options.controller);
        mPlain->setReadOnly(options.readOnly.value_or(false));
        const int lineHeight = mPlain->fontMetrics().lineSpacing();
        mPlain->setFixedHeight(lineHeight * lines + 2 * int(mPlain->document()->documentMargin()) + 12);
        connect(mPlain, &QPlainTextEdit::textChanged, this, [this] { changed(!mSettingText); });
        if (grows) {
            mPlain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            connect(mPlain, &QPlainTextEdit::textChanged, this, &DecoratedTextField::fitToText);
            // The wrapped height follows the width too.
            mPlain->viewport()->installEventFilter(this);
        }
        field = mPlain;
    }
    field->setObjectName(QStringLiteral("field"));
    field->setFont(textFont(14));
    Qt::InputMethodHints hints = options.keyboardType;
    if (password)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    field->setInputMethodHints(hints);
    // There is no autofill service on this platform; the hints stay on the field for one that appears.
    if (options.autofillHints)
        field->setProperty("autofillHints", *options.autofillHints);

    AppDesigns::inputDec(this, options.hint).applyTo(field);
    theme_roles::setRole(field, "fieldText");
    showHintReadable();
    // A theme switch restyles the field: the hint follows once the field has taken the new sheet.
    field->installEventFilter(this);
    layout->addWidget(field);

    if (password) {
        mLine->setEchoMode(QLineEdit::Password);
        mEye =
            mLine->addAction(widgets::glyphIcon(widgets::Glyph::Visibility, 20), QLineEdit::TrailingPosition);
        mEye->setObjectName(QStringLiteral("eye"));
        mEye->setProperty("crossed", false);
        connect(mEye, &QAction::triggered, this, &DecoratedTextField::toggleShown);
    }

    mErrorLabel->setObjectName(QStringLiteral("error"));
    mErrorLabel->setWordWrap(true);
    mErrorLabel->setFont(textFont(12));
    theme_roles::setRole(mErrorLabel, "errorText");
    mErrorLabel->hide();
    layout->addWidget(mErrorLabel);
    // Focus given to the field goes to where it is typed into.
    setFocusProxy(field);
}

void DecoratedTextField::fitToText() {
    if (!mPlain)
        return;
    // Block by block as the editor lays them out at its width: its scroll bar counts the same lines.
    QTextDocument *document = mPlain->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    qreal text = 2 * document->documentMargin();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        text += layout->blockBoundingRect(block).height();
    const int frame = mPlain->height() - mPlain->viewport()->height();
    const int least = mPlain->fontMetrics().lineSpacing() * std::max(1, options.minLines.value_or(1)) +
                      2 * int(mPlain->document()->documentMargin());
    const int height = std::max(least, int(std::ceil(text))) + std::max(frame, 0);
    if (height != mPlain->height())
        mPlain->setFixedHeight(height);
}

void DecoratedTextField::showHintReadable() {
    // The sheet gives the typed text the heading colour, and the style then draws the hint in that
    // colour at half strength: on white it read at under 4:1. The hint takes its own colour.
    QWidget *field = mLine ? static_cast<QWidget *>(mLine) : mPlain;
    QPalette palette = field->palette();
    const QColor hint = theme_roles::color(theme_roles::Color::SecondaryText);
    if (palette.color(QPalette::PlaceholderText) == hint &&
        palette.isBrushSet(QPalette::Active, QPalette::PlaceholderText))
        return;
    palette.setColor(QPalette::PlaceholderText, hint);
    field->setPalette(palette);
}

bool DecoratedTextField::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::StyleChange && (watched == mLine || watched == mPlain))
        showHintReadable();
    if (mPlain && watched == mPlain->viewport() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->oldSize().width() != resize->size().width())
            QMetaObject::invokeMethod(this, &DecoratedTextField::fitToText, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

QString DecoratedTextField::text() const {
    return mLine ? mLine->text() : mPlain->toPlainText();
}

void DecoratedTextField::setText(const QString &value) {
    mSettingText = true;
    if (mLine) {
        if (const auto *keep = qobject_cast<const KeepOnlyValidator *>(mLine->validator()))
            keep->give(value);
        mLine->setText(value);
    } else
        mPlain->setPlainText(value);
    mSettingText = false;
}

void DecoratedTextField::reserveErrorLine(int lines) {
    widgets::reserveLine(mErrorLabel, lines);
}

QWidget *DecoratedTextField::editor() const {
    return mLine ? static_cast<QWidget *>(mLine) : static_cast<QWidget *>(mPlain);
}

void DecoratedTextField::setNotice(const QString &notice, const QString &textAfterEdit) {
    if (!mNoticeLabel) {
        mNoticeLabel = new QLabel(this);
        mNoticeLabel->setObjectName(QStringLiteral("notice"));
        mNoticeLabel->setWordWrap(true);
        mNoticeLabel->setFont(textFont(12));
        theme_roles::setRole(mNoticeLabel, "errorText");
        layout()->addWidget(mNoticeLabel);
    }
    mNotice = notice;
    mNoticeAfter = textAfterEdit;
    widgets::setPlainText(mNoticeLabel, notice);
    mNoticeLabel->show();
}

void DecoratedTextField::changed(bool byUser) {
    if (mNotice && (mSettingText || (text().isEmpty() && text() != mNoticeAfter))) {
        mNotice.reset();
        mNoticeLabel->hide();
    }
    if (byUser) {
        mInteracted = true;
        if (options.onChanged)
            options.onChanged(text());
    }
    if (mInteracted && options.validator)
        showError(options.validator(text()));
}

bool DecoratedTextField::validate() {
    showError(options.validator ? options.validator(text()) : std::nullopt);
    return !mError;
}

void DecoratedTextField::showError(std::optional<QString> message) {
    mError = std::move(message);
    widgets::setPlainText(mErrorLabel, mError.value_or(QString()));
    mErrorLabel->setVisible(mError.has_value());
    InputDecoration::setError(editor(), mError.has_value());
}

void DecoratedTextField::toggleShown() {
    mShown = !mShown;
    mLine->setEchoMode(mShown ? QLineEdit::Normal : QLineEdit::Password);
    mEye->setIcon(
        widgets::glyphIcon(mShown ? widgets::Glyph::VisibilityOff : widgets::Glyph::Visibility, 20));
    mEye->setProperty("crossed", mShown);
}

void DecoratedTextField::submitted() {
    // Finishing the edit would also commit the platform's autofill context; this platform has none.
    if (options.onFieldSubmitted)
        options.onFieldSubmitted(text());
}

// --- CheckBoxSelector ---

CheckBoxSelector::CheckBoxSelector(QStringList names, QWidget *parent)
    : QWidget(parent), items(std::move(names)), mContinue(new QPushButton(QStringLiteral("Continue"), this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    for (const QString &name : items) {
        auto *box = new QCheckBox(widgets::buttonText(name), this);
        box->setFont(textFont(14));
        connect(box, &QCheckBox::toggled, this, [this, name](bool checked) { toggled(name, checked); });
        mBoxes << box;
        layout->addWidget(box);
    }
    mContinue->setObjectName(QStringLiteral("continue"));
    mContinue->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(mContinue, "continueButton");
    layout->addWidget(mContinue, 0, Qt::AlignCenter);
    connect(mContinue, &QPushButton::clicked, this,
            [this] { ContextExtension::navigatorPop(this, QVariant(mSelected)); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    sync();
}

void CheckBoxSelector::toggled(const QString &name, bool checked) {
    if (checked && !mSelected.contains(name))
        mSelected << name;
    else if (!checked)
        mSelected.removeAll(name);
    sync();
}

void CheckBoxSelector::sync() {
    // Rows of the same name show the same state. The box's own text has its "&" doubled.
    for (qsizetype i = 0; i < mBoxes.size(); ++i) {
        const QSignalBlocker blocker(mBoxes[i]);
        mBoxes[i]->setChecked(mSelected.contains(items[i]));
    }
    mContinue->setEnabled(!mSelected.isEmpty());
}

// --- LoaderWidget ---

namespace {
// Pauses a loader's animation while the loader is hidden or its window minimised.
class LoaderRest : public QObject {
public:
    LoaderRest(QWidget *loader, QMovie *movie) : QObject(loader), mLoader(loader), mMovie(movie) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == mLoader && event->type() == QEvent::Show) {
            watchMinimised(mLoader, [loader = mLoader, movie = mMovie](bool minimised) {
                movie->setPaused(minimised || !loader->isVisible());
            });
            mMovie->setPaused(mLoader->window()->isMinimized());
        } else if (watched == mLoader && event->type() == QEvent::Hide) {
            mMovie->setPaused(true);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *mLoader;
    QMovie *mMovie;
};
} // namespace

LoaderWidget::LoaderWidget(double imageScale, QWidget *parent)
    : QWidget(parent), scale(imageScale > 0 ? imageScale : 1.0) {
    initWidgetAssets();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("loader"));
    label->setAlignment(Qt::AlignCenter);
    mMovie = new QMovie(loaderPath, QByteArray(), label);
    const QSize natural = QImageReader(loaderPath).size();
    if (natural.isValid())
        mMovie->setScaledSize((QSizeF(natural) / scale).toSize().expandedTo(QSize(1, 1)));
    label->setMovie(mMovie);
    mMovie->start();
    layout->addWidget(label, 0, Qt::AlignCenter);
    // As high as the window where there is room, less under a page's bar: a fixed window height
    // made every page with a loader taller than the window.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Out of sight (another page of its stack on show, its window minimised) the animation rests.
    installEventFilter(new LoaderRest(this, mMovie));
}

QSize LoaderWidget::sizeHint() const {
    // The window this box sits in; a box not yet placed in one takes the main window's height.
    return QSize(mMovie->scaledSize().width(), sizes::windowSize(parentWidget()).height());
}

// --- SpinningIcon ---

SpinningIcon::SpinningIcon(QWidget *parent)
    : QWidget(parent),
      mIcon(widgets::gradientChanger(widgets::glyph(widgets::Glyph::Settings, 15, Qt::black))) {
    setMinimumSize(15, 15);
}

SpinningIcon::~SpinningIcon() {
    AnimationClock::shared().leave(this);
}

double SpinningIcon::angle() const {
    return AnimationClock::shared().angle(std::chrono::seconds(3));
}

bool SpinningIcon::isTurning() const {
    return AnimationClock::shared().isMember(this);
}

void SpinningIcon::joinClock() {
    AnimationClock::shared().join(this, [this] {
        ++mFrames;
        update();
    });
}

void SpinningIcon::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    joinClock();
}

void SpinningIcon::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    AnimationClock::shared().leave(this);
}

void SpinningIcon::paintEvent(QPaintEvent *) {
    // Painted means in sight again (scrolled back, window restored): the clock takes it back.
    if (!isTurning())
        joinClock();
    QPainter painter(this);
    const QSizeF size = mIcon.deviceIndependentSize();
    const QPointF centre = QRectF(rect()).center();
    widgets::drawTurned(painter, QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), mIcon,
                        angle());
}
