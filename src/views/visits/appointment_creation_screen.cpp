/*
 * Builds the page for adding an appointment: patient fields, date and time pickers, template
 * tiles, a patient search and the save step. User choices go as events to a CreateAppointmentBloc;
 * its state change calls render, which writes the choices back into the controls, so the handlers
 * do not mark the choice themselves. The typed texts are read from their fields when saving. The
 * bloc is bound late, on show or on the first event loop turn, so the form must be drawable before
 * it exists. Searches and pickers are coroutines that may outlive the form, hence the guarded
 * pointers held across each wait.
 */
#include "views/visits/appointment_creation_screen.h"
#include "base/common/bidi_text.h"
#include "base/common/detached.h"
#include "views/visits/visit_form_parts.h"

#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/validators.h"
#include "base/visits/visit_templates.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"
#include "state/visits/appointment_form_bloc.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "views/common/app_colors.h"
#include "views/common/custom_tooltip_container.h"
#include "views/common/extensions.h"
#include "views/common/input_filter.h"
#include "views/common/page_bar.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/visits/home_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace std::chrono_literals;

namespace appointment_creation_screen {

// The first string of each pair is the key that tempInfo compares with a template's name, so it
// must match that name exactly. The list is built on the first call and lives until the program
// ends, which keeps the returned reference valid.
const QList<QPair<QString, QString>> &tempInfos() {
    static const QList<QPair<QString, QString>> infos = {
        {QStringLiteral("Concised"),
         QStringLiteral(
             "The Concised Template brief yet comprehensive medical summary that captures essential "
             "clinical information using precise language. It maintains clarity while eliminating "
             "redundancy, ensuring all crucial details are presented in a condensed format without "
             "losing clinical relevance.")},
        {QStringLiteral("Elaborated"),
         QStringLiteral(
             "The Elaborated Template detailed medical summary that provides in-depth coverage of the "
             "patient's clinical information. It includes comprehensive descriptions of symptoms, "
             "diagnoses, treatments, and outcomes, with thorough explanations of medical reasoning "
             "and interconnected health factors.")},
        {QStringLiteral("Default"),
         QStringLiteral(
             "The Default Template structured, list-based medical summary that presents information "
             "in a hierarchical format with clear categories such as chief complaints, history, "
             "examination findings, diagnoses, and management plans. This format emphasises easy "
             "scanning and quick information retrieval.")},
    };
    return infos;
}

// The comparison is exact and case-sensitive: "Default" finds its text, "default" does not. An
// unknown name gives an empty string, which showTemplateInfo turns into a bubble without text.
QString tempInfo(const QString &templateName) {
    for (const auto &[name, description] : tempInfos())
        if (name == templateName)
            return description;
    return QString();
}

} // namespace appointment_creation_screen

namespace {

// Holds one clock shared by every screen. A function-local static is created on first use, so it
// is ready whichever caller comes first.
AppointmentCreationScreen::Clock &clockSlot() {
    static AppointmentCreationScreen::Clock clock;
    return clock;
}

// An empty clock means the system time. The screen reads the time through here, so a clock set
// with setClock governs the default name, the date limits and the time picker's start alike.
QDateTime now() {
    const auto &clock = clockSlot();
    return clock ? clock() : QDateTime::currentDateTime();
}

using visit_form::fontOf;
// The round "i" of the info button.
QIcon infoIcon(const QColor &color) {
    // The canvas is 36 pixels square, twice the 18 at which the button shows it, so the strokes
    // stay crisp when scaled down. The icon is drawn rather than loaded so that restyle can ask
    // for it in any ink colour.
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3));
    p.drawEllipse(QRectF(3, 3, 30, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The dot and the stem below it share the same left edge and width, 16 and 4, which centres
    // both on x = 18, the middle of the ring.
    p.drawEllipse(QRectF(16, 9, 4, 4));
    p.drawRoundedRect(QRectF(16, 15, 4, 12), 1.5, 1.5);
    return QIcon(pixmap);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TemplateTile

TemplateTile::TemplateTile(const TemplateModel &tile, QWidget *parent)
    : QWidget(parent), model(tile), mName(widgets::plainLabel(tile.template_name, this)),
      mInfo(new QToolButton(this)), mHover(new QTimer(this)), mAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("templateTile"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Set directly, without the animation, so the first paint already has a background and
    // setSelected has a colour to start from.
    mFill = ThemeDatas::of(this).scaffoldBackground;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    mName->setObjectName(QStringLiteral("templateName"));
    mName->setFont(fontOf(15, QFont::Medium));
    mName->setAlignment(Qt::AlignCenter);
    row->addWidget(mName, 1);
    mInfo->setObjectName(QStringLiteral("templateInfo"));
    mInfo->setAutoRaise(true);
    mInfo->setIconSize(QSize(18, 18));
    mInfo->setCursor(Qt::PointingHandCursor);
    mInfo->setAttribute(Qt::WA_Hover);
    // The button's hover is watched from the tile: eventFilter starts and stops the timer that
    // opens the info.
    mInfo->installEventFilter(this);
    row->addWidget(mInfo, 0);
    connect(mInfo, &QToolButton::clicked, this, &TemplateTile::infoRequested);

    mHover->setSingleShot(true);
    // A click asks for the info at once and a long enough hover asks for it through this timer.
    // Both raise the same signal, so the screen handles them in one place.
    connect(mHover, &QTimer::timeout, this, &TemplateTile::infoRequested);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(ThemeDatas::of(this).shadowColor);
    setGraphicsEffect(shadow);

    mAnimation->setDuration(delays::ms(500ms));
    // Each animation step stores the colour and asks for a repaint; paintEvent reads nothing but
    // mFill, so it need not know whether the tile is selected.
    connect(mAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        mFill = value.value<QColor>();
        update();
    });
    restyle();
}

void TemplateTile::setSelected(bool selected) {
    // The screen calls this for each tile on every render. Without the early return an unchanged
    // tile would restart its animation at each state change.
    if (selected == mSelected)
        return;
    mSelected = selected;
    mAnimation->stop();
    // Starting from the colour now on screen, not from the nominal one, avoids a jump when the
    // selection flips while the previous fade is still running.
    mAnimation->setStartValue(mFill);
    mAnimation->setEndValue(selected ? selectedColor : ThemeDatas::of(this).scaffoldBackground);
    mAnimation->start();
    restyle();
}

// Sets what changes at once with the selection, while the background fades separately. The icon is
// redrawn because its colour is baked into the pixmap. A selected tile loses its shadow.
void TemplateTile::restyle() {
    const QColor ink = mSelected ? AppColors::whiteTextColor : ThemeDatas::of(this).secondaryHeaderColor;
    theme_roles::setRole(mName, mSelected ? "lightText" : "text");
    mInfo->setIcon(infoIcon(ink));
    theme_roles::setRole(mInfo, "bareTool");
    if (auto *shadow = graphicsEffect())
        shadow->setEnabled(!mSelected);
}

void TemplateTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(mFill);
    // The one-pixel inset keeps the smoothed edge of the rounded shape inside the widget, where it
    // is not cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}

void TemplateTile::mouseReleaseEvent(QMouseEvent *event) {
    // A tap counts on release and only inside the tile, so a press can be abandoned by dragging
    // out. The info button takes its own clicks, so reading the info does not select the template.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

// One pass of the pointer can deliver both an Enter and a HoverEnter. The isActive check lets the
// first of them set the wait, so the second does not restart it. Leaving may likewise emit
// infoLeft twice, which does no harm because hiding a hidden bubble changes nothing. The event is
// passed on in either case, so the button keeps its own hover look.
bool TemplateTile::eventFilter(QObject *watched, QEvent *event) {
    if (watched == mInfo) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            if (!mHover->isActive())
                mHover->start(delays::ms(1000ms));
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            mHover->stop();
            Q_EMIT infoLeft();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// AppointmentCreationScreen: the rules

QString AppointmentCreationScreen::defaultPatientName(const QDateTime &at) {
    const QDate date = at.date();
    const QTime time = at.time();
    // The numbers are joined without leading zeros: March 7 at 9:05 gives "Patient 3795".
    return QStringLiteral("Patient ") + QString::number(date.month()) + QString::number(date.day()) +
           QString::number(time.hour()) + QString::number(time.minute());
}

// The form sent when saving, with no leading zeros: 9:05 becomes "9:5". The field on screen uses
// timeOfDayText instead.
QString AppointmentCreationScreen::appointmentTimeText(const QTime &time) {
    return QString::number(time.hour()) + QLatin1Char(':') + QString::number(time.minute());
}

QString AppointmentCreationScreen::timeOfDayFormat() {
    return visit_form::timeOfDayFormat();
}

QString AppointmentCreationScreen::timeOfDayText(const QTime &time) {
    return visit_form::displayTime(time);
}

// Returns 0 or 1, never the 2 that stands for unspecified. "Female", "FE" and "1" give 1; a
// missing value, "Male" or any other text without "fe" or a 1 gives 0.
int AppointmentCreationScreen::genderIndexOf(const std::optional<QString> &gender) {
    if (!gender)
        return 0;
    const QString lower = gender->toLower();
    return lower.contains(QLatin1String("fe")) || lower.contains(QLatin1Char('1')) ? 1 : 0;
}

// The indexes follow the order of the entries in the gender box. Anything other than 0 and 1 reads
// as unspecified, the same rule render uses to pick the entry.
QString AppointmentCreationScreen::genderText(int index) {
    if (index == 0)
        return QStringLiteral("Male");
    if (index == 1)
        return QStringLiteral("Female");
    return QStringLiteral("Unspecified");
}

// The full name wins whenever it is present, even if it is empty. The first and last names serve
// only when it is missing, and a missing part counts as empty text.
QString AppointmentCreationScreen::displayNameOf(const SearchPatientModel &row) {
    if (row.patientname)
        return *row.patientname;
    return row.patient_fname.value_or(QString()) + row.patient_lname.value_or(QString());
}

// Returns nothing when the text is acceptable and the message to show otherwise. Blank is accepted
// because the age is optional; save then sends "0".
std::optional<QString> AppointmentCreationScreen::validateAge(const QString &value) {
    const QString age = value.trimmed();
    if (age.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 years = age.toLongLong(&isNumber);
    if (!isNumber)
        return QStringLiteral("Enter Valid Age");
    // The length is checked besides the value so that leading zeros cannot stretch the number:
    // "007" passes, "0007" is refused although it is 7. The highest accepted age is 116.
    if (years > 116 || age.size() > 3)
        return QStringLiteral("Enter valid Age");
    return std::nullopt;
}

std::optional<QString> AppointmentCreationScreen::validateReason(const QString &value) {
    // Counted in QString units and without trimming: a text of 225 passes and 226 is the first
    // length refused.
    if (value.size() > 225)
        return QStringLiteral("Reason must be less than 225 characters");
    return std::nullopt;
}

// Applies to every screen, including those already open, from their next reading of the time.
// Passing an empty clock brings the system time back. The name made up at opening is not
// recomputed.
void AppointmentCreationScreen::setClock(Clock clock) {
    clockSlot() = std::move(clock);
}

// ---------------------------------------------------------------------------------------------
// AppointmentCreationScreen: the form

AppointmentCreationScreen::AppointmentCreationScreen(ApiServices &api, const LocalDatas &session,
                                                     std::optional<double> width, QWidget *parent)
    : QWidget(parent), panelWidth(width), mApi(api), mLocal(session), mOpened(now()) {
    setObjectName(QStringLiteral("appointmentCreation"));
    // These lists are taken before the rows are built because the rows are made from them. Tile
    // and combo box indexes refer to positions in these lists, so their order must not change
    // while the form lives.
    mPatientTypes = session.patientTypes;
    mGeneralTemplates = session.generalTemplates;
    mOwnTemplates = session.templates;
    mProfile = session.userInfo;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    buildHeader(column);
    // Esc does what Cancel does, once the name's suggestions, if shown, are put away.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut acts only while the focus is on this form or a widget inside it, so Esc pressed
    // elsewhere in the window does not cancel the appointment.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (suggestionsShown())
            mSuggestionList->hide();
        else
            cancel();
    });

    mScroll = new QScrollArea(this);
    mScroll->setFrameShape(QFrame::NoFrame);
    mScroll->setWidgetResizable(true);
    mScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(mScroll, 1);
    // Created without a parent because the scroll area takes ownership in setWidget below.
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(sizes::scaledPx(22, this));
    buildPatientRow(rows, form);
    buildAppointmentRows(rows, form);
    buildTemplateRows(rows, form);
    buildButtons(rows, form);
    rows->addStretch(1);
    mScroll->setWidget(form);
    // The suggestion list is a child of the screen, not of the scrolled form, so it does not move
    // with the name field by itself and has to be placed again at each scroll step.
    connect(mScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &AppointmentCreationScreen::placeSuggestions);

    // The list and the bubble belong to no layout; they float over the form and are placed by
    // hand. Both must exist before anything asks whether they are visible.
    buildSuggestionList();
    buildInfoBubble();
    // Draws the form from form() without binding the bloc. Calling bloc() here could miss the
    // provided one and settle on a private one instead.
    render();
    // The route provides the state holder right after building the screen: bind once it has.
    QTimer::singleShot(0, this, [this] { bloc(); });
}

// The lambda connected to the focus change reads members of this class, and the children are
// deleted only later, in the QWidget destructor. Left connected, a focus change at that moment
// would run it on members already destroyed.
AppointmentCreationScreen::~AppointmentCreationScreen() {
    // The children's focus leaves while they go; this form no longer follows it.
    disconnect(qApp, nullptr, this, nullptr);
}

void AppointmentCreationScreen::buildHeader(QVBoxLayout *column) {
    PageBarOptions barOptions;
    barOptions.appBarLook = false;
    barOptions.margins = QMargins();
    barOptions.titleFont = fontOf(22, QFont::Bold);
    // The back arrow, the Cancel button and Esc all end in cancel, so each of them asks for
    // confirmation in the same way.
    barOptions.onBack = [this] { cancel(); };
    auto *header = new PageBar(this, QStringLiteral("Add Appointment"), barOptions);
    // As far from the arrow as the rows of the page are from each other.
    header->row()->setSpacing(column->spacing());
    mBack = header->backButton();
    column->addWidget(header);
}

QLabel *AppointmentCreationScreen::rowLabel(const QString &text, QWidget *form) {
    auto *label = new QLabel(text, form);
    label->setFont(fontOf(18, QFont::Medium));
    theme_roles::setRole(label, "text");
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label column takes 15 percent in every row, which is what lines up the fields that
    // follow it.
    sized(label, 15, 15);
    return label;
}

void AppointmentCreationScreen::buildPatientRow(QVBoxLayout *rows, QWidget *form) {
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(rowLabel(QStringLiteral("Patient :"), form), 0, Qt::AlignTop);
    DecoratedTextField::Options name;
    name.label = QStringLiteral("Patient Name/ File Name");
    // The name is made from the time the form was opened, held in mOpened, so it does not shift
    // while the user fills in the rest.
    name.controller = defaultPatientName(mOpened);
    name.onChanged = [this](const QString &text) { nameEdited(text); };
    name.validator = [](const QString &text) {
        return Validators::validateName(text, QStringLiteral("Patient Name"));
    };
    mName = new DecoratedTextField(name, form);
    mName->setObjectName(QStringLiteral("patientName"));
    input_filter::asciiLettersDigitsSpaces(mName);
    // It grows and shrinks as those words come and go: the suggestions follow (eventFilter).
    mName->installEventFilter(this);
    sized(mName, 30, 30);
    row->addWidget(mName, 0, Qt::AlignTop);
    // The first keys name the patient: the made-up name goes with the first of them.
    widgets::focusWhenShown(mName->lineEdit(), true);

    mGenderBox = new QComboBox;
    mGenderBox->setObjectName(QStringLiteral("gender"));
    // The order is a contract: index 0, 1 and 2 are what ChangeGender carries, what genderText
    // translates and what render selects.
    mGenderBox->addItems({QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Unspecified")});
    // activated fires for a choice by the user, not for setCurrentIndex. That lets render set the
    // box without sending an event back and starting a loop; the other two boxes rely on the same
    // thing.
    connect(mGenderBox, &QComboBox::activated, this, &AppointmentCreationScreen::chooseGender);
    QWidget *gender = labelledBox(QStringLiteral("Select Gender"), mGenderBox);
    sized(gender, 15, 20);
    row->addWidget(gender, 0, Qt::AlignTop);

    DecoratedTextField::Options age;
    age.label = QStringLiteral("Enter Age (Optional)");
    age.keyboardType = Qt::ImhDigitsOnly;
    age.validator = &AppointmentCreationScreen::validateAge;
    mAge = new DecoratedTextField(age, form);
    mAge->setObjectName(QStringLiteral("age"));
    // Restricts typing to digits, so a sign or a decimal point never gets in. The upper limit is
    // not enforced here but by validateAge, when the field is validated.
    mAge->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), mAge->lineEdit()));
    row->addWidget(mAge, 1, Qt::AlignTop);
    rows->addLayout(row);
}

// Makes a read-only field for a value that is picked, not typed. Its text is written by render,
// and the filter is installed on the inner line edit, which is the object eventFilter compares
// with.
DecoratedTextField *
AppointmentCreationScreen::pickerField(const QString &label, const QString &name, QWidget *form,
                                       std::function<std::optional<QString>(const QString &)> validator) {
    DecoratedTextField::Options options;
    options.label = label;
    options.readOnly = true;
    options.validator = std::move(validator);
    auto *field = new DecoratedTextField(options, form);
    field->setObjectName(name);
    // A press or a key opens the picker (eventFilter).
    field->lineEdit()->setCursor(Qt::PointingHandCursor);
    field->lineEdit()->installEventFilter(this);
    return field;
}

void AppointmentCreationScreen::buildAppointmentRows(QVBoxLayout *rows, QWidget *form) {
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(rowLabel(QStringLiteral("Appointment :"), form), 0, Qt::AlignTop);
    mDate = pickerField(QStringLiteral("Appointment Date"), QStringLiteral("appointmentDate"), form);
    sized(mDate, 30, 30);
    row->addWidget(mDate, 0, Qt::AlignTop);
    mTime = pickerField(QStringLiteral("Appointment Time"), QStringLiteral("appointmentTime"), form,
                        &visit_form::validateTime);
    sized(mTime, 15, 20);
    row->addWidget(mTime, 0, Qt::AlignTop);

    mVisitTypeBox = new QComboBox;
    mVisitTypeBox->setObjectName(QStringLiteral("visitType"));
    mVisitTypeBox->addItems(mPatientTypes);
    // Limits the popup to the rows that fit in half the window's width, counting text height plus
    // 8 for a row. With 16-pixel text and a 1200-pixel window that is 600 / 24 = 25. The lower
    // bounds of 1 avoid a division by zero and a popup with no rows.
    const int itemHeight = std::max(1, mVisitTypeBox->fontMetrics().height() + 8);
    mVisitTypeBox->setMaxVisibleItems(std::max(1, sizes::px(sizes::widthPercent(50, this)) / itemHeight));
    connect(mVisitTypeBox, &QComboBox::activated, this,
            [this](int index) { chooseVisitType(mVisitTypeBox->itemText(index)); });
    row->addWidget(labelledBox(QStringLiteral("Visit Type"), mVisitTypeBox), 1, Qt::AlignTop);
    rows->addLayout(row);

    auto *reasonRow = new QHBoxLayout;
    reasonRow->setSpacing(10);
    // An empty widget as wide as a row label, so the reason field starts in line with the fields
    // above it.
    auto *under = new QWidget(form);
    sized(under, 15, 15);
    reasonRow->addWidget(under);
    DecoratedTextField::Options reason;
    reason.label = QStringLiteral("Visit Reason (Optional)");
    reason.validator = &AppointmentCreationScreen::validateReason;
    mReason = new DecoratedTextField(reason, form);
    mReason->setObjectName(QStringLiteral("reason"));
    sized(mReason, 46, 46);
    reasonRow->addWidget(mReason, 0, Qt::AlignTop);
    reasonRow->addStretch(1);
    rows->addLayout(reasonRow);
}

void AppointmentCreationScreen::buildTemplateRows(QVBoxLayout *rows, QWidget *form) {
    // A row exists only if it has templates to offer. Without general ones mTiles stays empty, and
    // without own ones mCustomBox is never created, which is why render checks it.
    if (!mGeneralTemplates.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(rowLabel(QStringLiteral("Template :"), form), 0, Qt::AlignTop);
        row->addWidget(buildTemplateRow(), 1);
        rows->addLayout(row);
    }
    if (!mOwnTemplates.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(rowLabel(QStringLiteral("Custom Template :"), form), 0, Qt::AlignVCenter);
        row->addWidget(buildCustomRow(), 0);
        row->addStretch(1);
        rows->addLayout(row);
    }
}

void AppointmentCreationScreen::buildButtons(QVBoxLayout *rows, QWidget *form) {
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    mCancel = new QPushButton(QStringLiteral("Cancel"), form);
    mCancel->setObjectName(QStringLiteral("cancel"));
    mCancel->setCursor(Qt::PointingHandCursor);
    mCancel->setFont(fontOf(16, QFont::Medium));
    theme_roles::setRole(mCancel, "cancelButton");
    connect(mCancel, &QPushButton::clicked, this, &AppointmentCreationScreen::cancel);
    buttons->addWidget(mCancel);
    buttons->addSpacing(50);
    // The margins given here add up to the 56 by 20 put on top of the label's size below: 28 + 28
    // across, 10 + 10 down. Change the two together.
    mSave = new GradientButton(
        QStringLiteral(" Save "), [this] { save(); }, QMargins(28, 10, 28, 10), form);
    mSave->setObjectName(QStringLiteral("save"));
    // The button's own size hint knows nothing of the label laid inside it.
    mSave->button()->setMinimumSize(mSave->child->sizeHint() + QSize(56, 20));
    buttons->addWidget(mSave);
    buttons->addStretch(1);
    rows->addLayout(buttons);
}

void AppointmentCreationScreen::buildSuggestionList() {
    mSuggestionList = new QListWidget(this);
    mSuggestionList->setObjectName(QStringLiteral("patientSuggestions"));
    // The name field keeps the focus while a row is picked.
    mSuggestionList->setFocusPolicy(Qt::NoFocus);
    mSuggestionList->setFont(fontOf(15));
    theme_roles::setRole(mSuggestionList, "suggestions");
    mSuggestionList->hide();
    connect(mSuggestionList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { pickSuggestion(mSuggestionList->row(item)); });
    // The list may show only while the name field has the focus, so every focus change in the
    // application re-evaluates it. The destructor has to undo this connection.
    connect(qApp, &QApplication::focusChanged, this, [this] { updateSuggestions(); });
}

void AppointmentCreationScreen::buildInfoBubble() {
    const AppTheme &theme = ThemeDatas::of(this);
    mBubble =
        new CustomToolTipBubble(CustomToolTipContainer(theme.dialogBackground, theme.primaryColor), this);
    mBubble->setObjectName(QStringLiteral("templateInfoBubble"));
    auto *bubbleLayout = new QVBoxLayout(mBubble);
    bubbleLayout->setContentsMargins(14, 10, 14, 10);
    mBubbleText = widgets::plainLabel(QString(), mBubble);
    mBubbleText->setObjectName(QStringLiteral("templateInfoText"));
    mBubbleText->setWordWrap(true);
    mBubbleText->setFont(fontOf(13));
    theme_roles::setRole(mBubbleText, "text");
    bubbleLayout->addWidget(mBubbleText);
    mBubble->hide();
}

// Chooses which of two percentages applies. With a panel width of 800 and percentages 15 and 20
// the result is 120; without a panel width it is 20 percent of the window and changes with it.
double AppointmentCreationScreen::share(double percentOfPanel, double percentOfWindow) const {
    if (panelWidth)
        return *panelWidth * percentOfPanel / 100.0;
    // Before the form is placed in a window it is its own window: ask the main window then.
    return sizes::widthPercent(percentOfWindow, parentWidget() ? this : nullptr);
}

// Sets the width now and records the rule behind it, so applyWidths can work it out again when the
// window changes. A width set with setFixedWidth alone would stay at its first value.
void AppointmentCreationScreen::sized(QWidget *widget, double percentOfPanel, double percentOfWindow) {
    mWidths.push_back({widget, percentOfPanel, percentOfWindow});
    widget->setFixedWidth(sizes::px(share(percentOfPanel, percentOfWindow)));
}

void AppointmentCreationScreen::applyWidths() {
    for (const SizedWidget &entry : mWidths)
        if (entry.widget)
            entry.widget->setFixedWidth(sizes::px(share(entry.percentOfPanel, entry.percentOfWindow)));
}

// Puts a bold caption over the control, which moves into the new box and is owned by it. The
// caption's object name is also how buildCustomRow finds and hides it. The stretch at the end
// keeps the control close under the caption when the row is taller.
QWidget *AppointmentCreationScreen::labelledBox(const QString &label, QWidget *control) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *caption = new QLabel(label, box);
    caption->setObjectName(QStringLiteral("label"));
    caption->setFont(fontOf(14, QFont::Bold));
    theme_roles::setRole(caption, "text");
    layout->addWidget(caption, 0, Qt::AlignLeft);
    layout->addSpacing(sizes::scaledPx(8, this));
    control->setParent(box);
    control->setFont(fontOf(14));
    control->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(control, "formChoice");
    layout->addWidget(control);
    layout->addStretch(1);
    return box;
}

QWidget *AppointmentCreationScreen::buildTemplateRow() {
    auto *host = new QWidget;
    auto *grid = new QGridLayout(host);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // The index captured for each tile is its position both in mGeneralTemplates and in mTiles, so
    // the handlers can use it for either.
    for (int i = 0; i < mGeneralTemplates.size(); ++i) {
        auto *tile = new TemplateTile(mGeneralTemplates.at(i), host);
        sized(tile, 25, 25);
        connect(tile, &TemplateTile::tapped, this, [this, i] { tapTemplateTile(i); });
        connect(tile, &TemplateTile::infoRequested, this, [this, i] { showTemplateInfo(i); });
        connect(tile, &TemplateTile::infoLeft, this, &AppointmentCreationScreen::hideTemplateInfo);
        // Three tiles to a row: index 4 lands in row 1, column 1. Column 3 stays empty and takes
        // the spare width, which keeps the tiles together on the left.
        grid->addWidget(tile, i / 3, i % 3);
        mTiles.append(tile);
    }
    grid->setColumnStretch(3, 1);
    return host;
}

QWidget *AppointmentCreationScreen::buildCustomRow() {
    mCustomBox = new QComboBox;
    mCustomBox->setObjectName(QStringLiteral("customTemplate"));
    for (const TemplateModel &t : mOwnTemplates)
        mCustomBox->addItem(t.template_name);
    // Visible while the current index is -1, the value render sets when neither a chosen nor a
    // default template is found.
    mCustomBox->setPlaceholderText(QStringLiteral("Select"));
    connect(mCustomBox, &QComboBox::activated, this, &AppointmentCreationScreen::pickCustomTemplate);
    QWidget *box = labelledBox(QString(), mCustomBox);
    box->findChild<QLabel *>(QStringLiteral("label"))->hide();
    sized(box, 45, 45);
    return box;
}

// Binds on first use: a bloc provided around the form is preferred, otherwise the form makes its
// own and owns it. mBloc is set before render runs, and the connection is made once, because later
// calls skip the block. Handlers go through this method, so an event cannot be lost for lack of a
// bloc.
CreateAppointmentBloc *AppointmentCreationScreen::bloc() {
    if (!mBloc) {
        mBloc = BlocProvider::find<CreateAppointmentBloc>(this);
        if (!mBloc)
            mBloc = new CreateAppointmentBloc(mApi, mLocal, this);
        connect(mBloc, &BlocBase::stateChanged, this, &AppointmentCreationScreen::render);
        render();
    }
    return mBloc;
}

// An index in the state that lies outside the template list counts as no selection, so callers can
// use the result without another range check.
std::optional<int> AppointmentCreationScreen::selectedTemplateIndex() const {
    const std::optional<int> index = form().generalTemplate;
    if (index && *index >= 0 && *index < mGeneralTemplates.size())
        return index;
    return std::nullopt;
}

bool AppointmentCreationScreen::suggestionsShown() const {
    return mSuggestionList->isVisible();
}

QString AppointmentCreationScreen::templateInfoText() const {
    return mBubble->isVisible() ? mBubbleText->text() : QString();
}

// Copies the current state into the controls and is safe to repeat, since it sends no events. It
// runs once before the bloc is bound, again when it is, and then after each state change.
void AppointmentCreationScreen::render() {
    const CreateAppointmentBloc::UpdateState &state = form();
    mGenderBox->setCurrentIndex(state.gender == 0 ? 0 : (state.gender == 1 ? 1 : 2));

    // A picked patient is "Established Patient" even when the loaded types lack it: shown as the
    // box's text all the same.
    const int typeIndex = mVisitTypeBox->findText(state.patientType, Qt::MatchExactly);
    mVisitTypeBox->setPlaceholderText(typeIndex < 0 ? state.patientType : QString());
    mVisitTypeBox->setCurrentIndex(typeIndex);

    mDate->setText(DateTypes::toDisplayDate(appointmentDate()));
    mTime->setText(timeOfDayText(appointmentTime()));

    const auto selected = selectedTemplateIndex();
    for (int i = 0; i < mTiles.size(); ++i)
        mTiles.at(i)->setSelected(selected && *selected == i);

    // A template chosen by the user is looked up by name; without one the profile's default is
    // looked up by id. If the search finds nothing the index stays -1 and the box shows its
    // placeholder.
    if (mCustomBox) {
        int index = -1;
        if (state.customTemplate) {
            index = mCustomBox->findText(*state.customTemplate, Qt::MatchExactly);
        } else if (const auto fallback = visit_templates::profileDefault(mOwnTemplates, mProfile)) {
            for (int i = 0; i < mOwnTemplates.size(); ++i) {
                if (mOwnTemplates.at(i).id == fallback->id) {
                    index = i;
                    break;
                }
            }
        }
        mCustomBox->setCurrentIndex(index);
    }

    // The text fields are the provider's, but for a state that fills in a picked patient.
    visit_form::fillPickedPatient(state, mFillsShown, mName, mAge);
}

// ---- the controls

void AppointmentCreationScreen::chooseGender(int index) {
    bloc()->add(CreateAppointmentBloc::ChangeGender{index});
}

void AppointmentCreationScreen::chooseVisitType(const QString &type) {
    bloc()->add(CreateAppointmentBloc::ChangePatientType{type});
}

// Only sends the choice; the tile changes its look when the new state reaches render. With own
// templates, tapping the selected tile 2 sends an empty choice; without them it sends 2 again.
void AppointmentCreationScreen::tapTemplateTile(int index) {
    if (index < 0 || index >= mGeneralTemplates.size())
        return;
    std::optional<int> chosen = index;
    // Deselecting leaves the choice to the custom or default template; without templates of
    // their own the provider keeps a tile selected.
    if (selectedTemplateIndex() == index && !mOwnTemplates.isEmpty())
        chosen.reset();
    bloc()->add(CreateAppointmentBloc::ChangeTemplate{chosen, std::nullopt});
}

void AppointmentCreationScreen::pickCustomTemplate(int index) {
    if (index < 0 || index >= mOwnTemplates.size())
        return;
    // The event carries the template's name, not its position, and render finds the entry again by
    // that name.
    bloc()->add(CreateAppointmentBloc::ChooseCustomTemplate{mOwnTemplates.at(index).template_name});
}

void AppointmentCreationScreen::showTemplateInfo(int index) {
    if (index < 0 || index >= mTiles.size())
        return;
    TemplateTile *tile = mTiles.at(index);
    mBubbleText->setText(appointment_creation_screen::tempInfo(tile->model.template_name));
    const QMargins margins = mBubble->layout()->contentsMargins();
    // The whole bubble is at most 400 wide. With side margins of 14 that leaves 372 for the text,
    // so a text of 100 pixels gets 102 and a bubble of 130, while a long one wraps at 372. The 2
    // extra pixels keep a short text from wrapping through rounding.
    const int textWidth =
        mBubbleText->text().isEmpty()
            ? 0
            : std::min(400 - margins.left() - margins.right(),
                       mBubbleText->fontMetrics().horizontalAdvance(mBubbleText->text()) + 2);
    const int textHeight = textWidth > 0 ? mBubbleText->heightForWidth(textWidth) : 0;
    const QSize size(textWidth + margins.left() + margins.right(),
                     std::max(0, textHeight) + margins.top() + margins.bottom());
    mBubble->resize(size);
    const QPoint anchor = tile->infoButton()->mapTo(this, QPoint(0, tile->infoButton()->height() + 4));
    // Centres the bubble on the left edge of the info button, then keeps it inside the form. With
    // a form of 600, a bubble of 400 and the button at 500, the centred 300 becomes 200. The inner
    // max keeps the upper limit from falling below 0, which std::clamp does not allow.
    const int x = std::clamp(anchor.x() - size.width() / 2, 0, std::max(0, width() - size.width()));
    mBubble->move(x, anchor.y());
    mBubble->raise();
    mBubble->show();
}

void AppointmentCreationScreen::hideTemplateInfo() {
    mBubble->hide();
}

void AppointmentCreationScreen::nameEdited(const QString &text) {
    // Typing again is a wish for suggestions, so it lifts the dismissal left by an earlier pick.
    mSuggestionsDismissed = false;
    // A newer text makes the replies to earlier ones stale.
    const quint64 generation = ++mSearchGeneration;
    // The generation has already been raised, so clearing the field also discards searches under
    // way. Type "An" as generation 1 and clear it as generation 2: the reply to 1 no longer
    // matches and cannot fill the list again.
    if (text.isEmpty()) {
        setSuggestions({});
        return;
    }
    detached(runSearch(&mApi, &mLocal, QPointer<AppointmentCreationScreen>(this), text.trimmed(), generation),
             "appointment patient search");
}

// The form may be closed while the request runs, so everything needed comes in as arguments and
// the form is reached only through self, after the check. The api and session pointers are not
// guarded and must outlive the search.
QCoro::Task<> AppointmentCreationScreen::runSearch(ApiServices *api, const LocalDatas *local,
                                                   QPointer<AppointmentCreationScreen> self, QString text,
                                                   quint64 generation) {
    ApiResult<QList<SearchPatientModel>> found = co_await api->getPatientList(text);
    // Comes before the checks below, so the outcome is passed on even if the form has closed or a
    // newer text has replaced this search.
    outcome_messages::show(*local, found);
    // The search could not be made: the suggestions stay as they were.
    if (found.failed() || !self || self->mSearchGeneration != generation)
        co_return;
    self->setSuggestions(std::move(found).valueOr());
}

// Keeps the list's rows in step with mSuggestions, because a clicked row number is used as an
// index into it. The isolation marks are for display only: a pick takes the name from the model,
// not from the item's text.
void AppointmentCreationScreen::setSuggestions(QList<SearchPatientModel> rows) {
    mSuggestions = std::move(rows);
    mSuggestionList->clear();
    for (const SearchPatientModel &row : mSuggestions)
        mSuggestionList->addItem(bidi_text::isolated(displayNameOf(row)));
    updateSuggestions();
}

// Decides in one place whether the list shows; focus, new results, typing and picking all end
// here. It is placed before it is shown, so it does not flash at its old position.
void AppointmentCreationScreen::updateSuggestions() {
    const bool show =
        mName && mName->lineEdit()->hasFocus() && !mSuggestions.isEmpty() && !mSuggestionsDismissed;
    if (show) {
        placeSuggestions();
        mSuggestionList->raise();
        mSuggestionList->show();
    } else {
        mSuggestionList->hide();
    }
}

void AppointmentCreationScreen::placeSuggestions() {
    // Resize and filter events can arrive while the constructor is still building, before the list
    // exists.
    if (!mSuggestionList || !mName)
        return;
    // Under the words about what the name left out while they show: the list must not hide them.
    QWidget *above = mName->lineEdit();
    if (QLabel *words = mName->noticeLabel(); words && !words->isHidden())
        above = words;
    // The field sits inside the scrolled form, so its position is translated to the screen's own
    // coordinates, in which the list is placed. The list starts at the left edge, not under the
    // field, and takes the full width.
    const QPoint below = above->mapTo(this, QPoint(0, above->height() + 2));
    const int w = panelWidth ? width() : sizes::px(sizes::widthPercent(100, this));
    mSuggestionList->setGeometry(0, below.y(), std::max(0, w), sizes::px(sizes::heightPercent(40, this)));
}

void AppointmentCreationScreen::pickSuggestion(int row) {
    if (row < 0 || row >= mSuggestions.size())
        return;
    // Copied rather than referenced: changing the name may lead to nameEdited, which can replace
    // mSuggestions while the row is still needed.
    const SearchPatientModel picked = mSuggestions.at(row);
    mName->setText(displayNameOf(picked));
    // Set after the text because nameEdited clears this flag. In the other order, a change
    // reported by setText would bring the list back right after the pick.
    mSuggestionsDismissed = true;
    updateSuggestions();
    // A row without an age leaves the age field as it is.
    std::optional<QString> age;
    if (picked.patient_age != QLatin1String("null"))
        age = picked.patient_age;
    bloc()->add(CreateAppointmentBloc::UpdateValues{genderIndexOf(picked.gender), picked.mrn,
                                                    picked.patientname, age});
}

QCoro::Task<> AppointmentCreationScreen::chooseDate() {
    // Without a navigator around the form there is nothing to open the dialog on, so the press has
    // no effect.
    if (!Navigator::of(this))
        co_return;
    // Taken before the wait: the form can be destroyed while the dialog is open, and afterwards
    // self is the only way to tell.
    QPointer<AppointmentCreationScreen> self(this);
    const QDate today = now().date();
    // The dialog opens on the date now chosen and allows from 1000 days before today to 60 days
    // after it, counted from the day of opening. A picked day is stored with midnight, as the time
    // of day is kept separately.
    const std::optional<QDate> picked =
        co_await visit_form::pickDate(this, appointmentDate().date(), today.addDays(-1000), today.addDays(60),
                                      visit_form::PickerLook::Dialog);
    if (!self)
        co_return;
    // Closed without a choice, the date stays; the event follows either way.
    self->bloc()->add(CreateAppointmentBloc::ChangeAppointmentDate{picked ? QDateTime(*picked, QTime(0, 0))
                                                                          : self->appointmentDate()});
}

QCoro::Task<> AppointmentCreationScreen::chooseTime() {
    if (!Navigator::of(this))
        co_return;
    QPointer<AppointmentCreationScreen> self(this);
    // It opens at the time of day now, not at the chosen time.
    const std::optional<QTime> picked =
        co_await visit_form::pickTime(this, now().time(), visit_form::PickerLook::Dialog);
    if (!self)
        co_return;
    // If the dialog closed without a choice, the time held at that moment is sent again, so the
    // value stays the same.
    self->bloc()->add(CreateAppointmentBloc::ChangeAppointmentTime{picked.value_or(self->appointmentTime())});
}

// Validation comes first, so a refused form shows no loader and sends nothing. The fields supply
// the typed values and the state supplies the picked ones; both are gathered into one record for
// the bloc.
void AppointmentCreationScreen::save() {
    if (!visit_form::validateAll({mName, mAge, mReason, mTime}))
        return;
    detached(ContextExtension::showPopUpLoader(this), "appointment save loader");
    const CreateAppointmentBloc::UpdateState &state = form();
    // The tile, the custom choice, the own templates and the profile are weighed together in one
    // call, so the name and the id sent always come from the same result.
    const visit_templates::Choice chosen =
        visit_templates::choose(visit_templates::generalAt(mGeneralTemplates, state.generalTemplate),
                                state.customTemplate, mOwnTemplates, mProfile);
    DirectAppointment appointment;
    appointment.PatientName = mName->text();
    appointment.ApptReason = DevDebugExtension::capitalize(mReason->text());
    appointment.ApptTemplateTxt = chosen.name;
    appointment.ApptTemplateId = chosen.id;
    appointment.ApptDate = DateTypes::toNormalDate(appointmentDate());
    appointment.ApptTime = appointmentTimeText(appointmentTime());
    appointment.AppointmentType = state.patientType;
    // The age is optional on the form but is sent as a value in any case: an empty field goes out
    // as "0".
    appointment.age = mAge->text().isEmpty() ? QStringLiteral("0") : mAge->text();
    appointment.genderTxt = genderText(state.gender);
    bloc()->add(CreateAppointmentBloc::CreateDirectAppointment{std::move(appointment), this});
}

// Leaves nothing by itself: closing is handed over as a callback to the confirmation.
void AppointmentCreationScreen::cancel() {
    home_screen::confirmGoBack(this, QString::fromUtf8(home_screen::coverTitle),
                               [this] { closeToStartVisit(); });
}

void AppointmentCreationScreen::closeToStartVisit() {
    // Finding any one of these three blocs is enough to treat the form as part of the home screen.
    // In that case closing must not replace the route, since the home screen around the form
    // stays.
    const bool insideHome = BlocProvider::find<HomeScreenPcBloc>(this) ||
                            BlocProvider::find<PCStartVisitBloc>(this) ||
                            BlocProvider::find<BetweenListAndRecordBloc>(this);
    if (!insideHome) {
        // Shown by its own route, outside the home screen: going back is going home.
        ContextExtension::navigationPushRemoveUntil(this, QStringLiteral("/home"));
        return;
    }
    home_screen::closeRunningVisit(this);
}

// ---- events

void AppointmentCreationScreen::mousePressEvent(QMouseEvent *event) {
    // A press outside the fields takes the keyboard focus away from them.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // A press on the bare form also closes the info bubble, which matters when a click opened it
    // and the pointer never left the button. Clearing the focus above hides the suggestions too,
    // through the focus connection.
    hideTemplateInfo();
    QWidget::mousePressEvent(event);
}

void AppointmentCreationScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Without a width of its own the form follows the window.
    if (!panelWidth)
        applyWidths();
    placeSuggestions();
}

void AppointmentCreationScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Widths worked out in the constructor were measured before the form had its place in a
    // window; now the real one is known. A form with a given panel width needs no correction.
    if (!panelWidth)
        applyWidths();
    // Whichever comes first, this or the timer set in the constructor, does the binding; the other
    // finds it done.
    bloc();
}

bool AppointmentCreationScreen::eventFilter(QObject *watched, QEvent *event) {
    // The name field changes height when the words below it appear or go, which moves the point
    // the list hangs from.
    if (watched == mName && event->type() == QEvent::Resize)
        placeSuggestions();
    // A press opens the picker; so do the keys that open a drop-down (Space, Enter, Alt+Down).
    if (event->type() == QEvent::MouseButtonPress ||
        (event->type() == QEvent::KeyPress && widgets::opensPicker(static_cast<QKeyEvent *>(event)))) {
        // The pointers are tested because the name field's filter is active before the date and
        // time fields are built. Returning true consumes the event, so the line edit does not
        // handle it as well; the picker runs on by itself and its result arrives later as an event
        // to the bloc.
        if (mDate && watched == mDate->lineEdit()) {
            detached(chooseDate(), "appointment date pick");
            return true;
        }
        if (mTime && watched == mTime->lineEdit()) {
            detached(chooseTime(), "appointment time pick");
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
