#include "views/visits/appointment_creation_screen.h"
#include "base/common/bidi_text.h"
#include "base/common/detached.h"
#include "views/visits/visit_form_parts.h"

#include "base/common/delays.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/validators.h"
#include "base/visits/visit_templates.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/create_appointment_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/pc_start_visit_bloc.h"
#include "views/common/app_colors.h"
#include "views/common/custom_tooltip_container.h"
#include "views/common/extensions.h"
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
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace std::chrono_literals;

namespace appointment_creation_screen {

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

QString tempInfo(const QString &templateName) {
    for (const auto &[name, description] : tempInfos())
        if (name == templateName)
            return description;
    return QString();
}

} // namespace appointment_creation_screen

namespace {

AppointmentCreationScreen::Clock &clockSlot() {
    static AppointmentCreationScreen::Clock clock;
    return clock;
}

QDateTime now() {
    const auto &clock = clockSlot();
    return clock ? clock() : QDateTime::currentDateTime();
}

using visit_form::fontOf;
bool sameTemplate(const TemplateModel &a, const TemplateModel &b) {
    return a.id == b.id && a.acc_id == b.acc_id && a.provider_id == b.provider_id &&
           a.template_name == b.template_name;
}

// The round "i" of the info button.
QIcon infoIcon(const QColor &color) {
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3));
    p.drawEllipse(QRectF(3, 3, 30, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(16, 9, 4, 4));
    p.drawRoundedRect(QRectF(16, 15, 4, 12), 1.5, 1.5);
    return QIcon(pixmap);
}

// The frame of a picker dialog, themed like the confirmation dialogs.
QFrame *pickerFrame(const QString &name) {
    auto *frame = new QFrame;
    frame->setObjectName(name);
    frame->setProperty(ThemeDatas::roleProperty, QStringLiteral("dialog"));
    return frame;
}

QPushButton *pickerButton(const QString &text, const QString &name, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    theme_roles::setRole(button, "pickerButton");
    return button;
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
    mInfo->installEventFilter(this);
    row->addWidget(mInfo, 0);
    connect(mInfo, &QToolButton::clicked, this, &TemplateTile::infoRequested);

    mHover->setSingleShot(true);
    connect(mHover, &QTimer::timeout, this, &TemplateTile::infoRequested);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(ThemeDatas::of(this).shadowColor);
    setGraphicsEffect(shadow);

    mAnimation->setDuration(delays::ms(500ms));
    connect(mAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        mFill = value.value<QColor>();
        update();
    });
    restyle();
}

void TemplateTile::setSelected(bool selected) {
    if (selected == mSelected)
        return;
    mSelected = selected;
    mAnimation->stop();
    mAnimation->setStartValue(mFill);
    mAnimation->setEndValue(selected ? selectedColor : ThemeDatas::of(this).scaffoldBackground);
    mAnimation->start();
    restyle();
}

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
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}

void TemplateTile::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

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
    return QStringLiteral("Patient ") + QString::number(date.month()) + QString::number(date.day()) +
           QString::number(time.hour()) + QString::number(time.minute());
}

QString AppointmentCreationScreen::appointmentTimeText(const QTime &time) {
    return QString::number(time.hour()) + QLatin1Char(':') + QString::number(time.minute());
}

QString AppointmentCreationScreen::timeOfDayFormat() {
    // The platform's short time format, which some locales give with seconds: hours and minutes
    // are what the form holds.
    QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]?ss?(\\.z+)?")));
    return format.trimmed();
}

QString AppointmentCreationScreen::timeOfDayText(const QTime &time) {
    return QLocale::system().toString(time, timeOfDayFormat());
}

int AppointmentCreationScreen::genderIndexOf(const std::optional<QString> &gender) {
    if (!gender)
        return 0;
    const QString lower = gender->toLower();
    return lower.contains(QLatin1String("fe")) || lower.contains(QLatin1Char('1')) ? 1 : 0;
}

QString AppointmentCreationScreen::genderText(int index) {
    if (index == 0)
        return QStringLiteral("Male");
    if (index == 1)
        return QStringLiteral("Female");
    return QStringLiteral("Unspecified");
}

QString AppointmentCreationScreen::displayNameOf(const SearchPatientModel &row) {
    if (row.patientname)
        return *row.patientname;
    return row.patient_fname.value_or(QString()) + row.patient_lname.value_or(QString());
}

std::optional<QString> AppointmentCreationScreen::validateAge(const QString &value) {
    const QString age = value.trimmed();
    if (age.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 years = age.toLongLong(&isNumber);
    if (!isNumber)
        return QStringLiteral("Enter Valid Age");
    if (years > 116 || age.size() > 3)
        return QStringLiteral("Enter valid Age");
    return std::nullopt;
}

std::optional<QString> AppointmentCreationScreen::validateReason(const QString &value) {
    if (value.size() > 225)
        return QStringLiteral("Reason must be less than 225 characters");
    return std::nullopt;
}

void AppointmentCreationScreen::setClock(Clock clock) {
    clockSlot() = std::move(clock);
}

// ---------------------------------------------------------------------------------------------
// AppointmentCreationScreen: the form

AppointmentCreationScreen::AppointmentCreationScreen(std::optional<double> width, QWidget *parent)
    : QWidget(parent), panelWidth(width) {
    setObjectName(QStringLiteral("appointmentCreation"));
    const LocalDatas &session = get_it_bindings::getIt().get<LocalDatas>();
    mPatientTypes = session.patientTypes;
    mGeneralTemplates = session.generalTemplates;
    mOwnTemplates = session.templates;
    mProfile = session.userInfo;
    const QDateTime opened = now();
    mAppointmentDate = opened;
    mAppointmentTime = opened.time();

    const AppTheme &theme = ThemeDatas::of(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    PageBarOptions barOptions;
    barOptions.appBarLook = false;
    barOptions.margins = QMargins();
    barOptions.titleFont = fontOf(22, QFont::Bold);
    barOptions.onBack = [this] { cancel(); };
    auto *header = new PageBar(this, QStringLiteral("Add Appointment"), barOptions);
    // As far from the arrow as the rows of the page are from each other.
    header->row()->setSpacing(column->spacing());
    mBack = header->backButton();
    column->addWidget(header);

    mScroll = new QScrollArea(this);
    mScroll->setFrameShape(QFrame::NoFrame);
    mScroll->setWidgetResizable(true);
    mScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(mScroll, 1);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(sizes::scaledPx(22, this));

    auto rowLabel = [&](const QString &text) {
        auto *label = new QLabel(text, form);
        label->setFont(fontOf(18, QFont::Medium));
        theme_roles::setRole(label, "text");
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        sized(label, 15, 15);
        return label;
    };

    // Patient: name with suggestions, gender, age.
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(rowLabel(QStringLiteral("Patient :")), 0, Qt::AlignTop);
        DecoratedTextField::Options name;
        name.label = QStringLiteral("Patient Name/ File Name");
        name.controller = defaultPatientName(opened);
        name.onChanged = [this](const QString &text) { nameEdited(text); };
        name.validator = [](const QString &text) {
            return Validators::validateName(text, QStringLiteral("Patient Name"));
        };
        mName = new DecoratedTextField(name, form);
        mName->setObjectName(QStringLiteral("patientName"));
        mName->lineEdit()->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[a-zA-Z0-9 ]*")), mName->lineEdit()));
        sized(mName, 30, 30);
        row->addWidget(mName, 0, Qt::AlignTop);

        mGenderBox = new QComboBox;
        mGenderBox->setObjectName(QStringLiteral("gender"));
        mGenderBox->addItems(
            {QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Unspecified")});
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
        mAge->lineEdit()->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), mAge->lineEdit()));
        row->addWidget(mAge, 1, Qt::AlignTop);
        rows->addLayout(row);
    }

    // Appointment: date, time, visit type; the reason under them.
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(rowLabel(QStringLiteral("Appointment :")), 0, Qt::AlignTop);
        DecoratedTextField::Options date;
        date.label = QStringLiteral("Appointment Date");
        date.readOnly = true;
        mDate = new DecoratedTextField(date, form);
        mDate->setObjectName(QStringLiteral("appointmentDate"));
        sized(mDate, 30, 30);
        mDate->lineEdit()->setCursor(Qt::PointingHandCursor);
        mDate->lineEdit()->installEventFilter(this);
        row->addWidget(mDate, 0, Qt::AlignTop);

        DecoratedTextField::Options time;
        time.label = QStringLiteral("Appointment Time");
        time.readOnly = true;
        time.validator = [](const QString &text) -> std::optional<QString> {
            if (text.isEmpty())
                return QStringLiteral("Select Appointment Time");
            return std::nullopt;
        };
        mTime = new DecoratedTextField(time, form);
        mTime->setObjectName(QStringLiteral("appointmentTime"));
        sized(mTime, 15, 20);
        mTime->lineEdit()->setCursor(Qt::PointingHandCursor);
        mTime->lineEdit()->installEventFilter(this);
        row->addWidget(mTime, 0, Qt::AlignTop);

        mVisitTypeBox = new QComboBox;
        mVisitTypeBox->setObjectName(QStringLiteral("visitType"));
        mVisitTypeBox->addItems(mPatientTypes);
        const int itemHeight = std::max(1, mVisitTypeBox->fontMetrics().height() + 8);
        mVisitTypeBox->setMaxVisibleItems(std::max(1, sizes::px(sizes::widthPercent(50, this)) / itemHeight));
        connect(mVisitTypeBox, &QComboBox::activated, this,
                [this](int index) { chooseVisitType(mVisitTypeBox->itemText(index)); });
        row->addWidget(labelledBox(QStringLiteral("Visit Type"), mVisitTypeBox), 1, Qt::AlignTop);
        rows->addLayout(row);

        auto *reasonRow = new QHBoxLayout;
        reasonRow->setSpacing(10);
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

    if (!mGeneralTemplates.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(rowLabel(QStringLiteral("Template :")), 0, Qt::AlignTop);
        row->addWidget(buildTemplateRow(), 1);
        rows->addLayout(row);
    }
    if (!mOwnTemplates.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(rowLabel(QStringLiteral("Custom Template :")), 0, Qt::AlignVCenter);
        row->addWidget(buildCustomRow(), 0);
        row->addStretch(1);
        rows->addLayout(row);
    }

    {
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
        mSave = new GradientButton(
            QStringLiteral(" Save "), [this] { save(); }, QMargins(28, 10, 28, 10), form);
        mSave->setObjectName(QStringLiteral("save"));
        // The button's own size hint knows nothing of the label laid inside it.
        mSave->button()->setMinimumSize(mSave->child->sizeHint() + QSize(56, 20));
        buttons->addWidget(mSave);
        buttons->addStretch(1);
        rows->addLayout(buttons);
    }
    rows->addStretch(1);
    mScroll->setWidget(form);
    connect(mScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &AppointmentCreationScreen::placeSuggestions);

    mSuggestionList = new QListWidget(this);
    mSuggestionList->setObjectName(QStringLiteral("patientSuggestions"));
    // The name field keeps the focus while a row is picked.
    mSuggestionList->setFocusPolicy(Qt::NoFocus);
    mSuggestionList->setFont(fontOf(15));
    theme_roles::setRole(mSuggestionList, "suggestions");
    mSuggestionList->hide();
    connect(mSuggestionList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { pickSuggestion(mSuggestionList->row(item)); });
    connect(qApp, &QApplication::focusChanged, this, [this] { updateSuggestions(); });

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

    refresh();
    // The route provides the state holder right after building the screen: bind once it has.
    QTimer::singleShot(0, this, [this] { bloc(); });
}

AppointmentCreationScreen::~AppointmentCreationScreen() {
    // The children's focus leaves while they go; this form no longer follows it.
    disconnect(qApp, nullptr, this, nullptr);
}

double AppointmentCreationScreen::share(double percentOfPanel, double percentOfWindow) const {
    if (panelWidth)
        return *panelWidth * percentOfPanel / 100.0;
    // Before the form is placed in a window it is its own window: ask the main window then.
    return sizes::widthPercent(percentOfWindow, parentWidget() ? this : nullptr);
}

void AppointmentCreationScreen::sized(QWidget *widget, double percentOfPanel, double percentOfWindow) {
    mWidths.push_back({widget, percentOfPanel, percentOfWindow});
    widget->setFixedWidth(sizes::px(share(percentOfPanel, percentOfWindow)));
}

void AppointmentCreationScreen::applyWidths() {
    for (const SizedWidget &entry : mWidths)
        if (entry.widget)
            entry.widget->setFixedWidth(sizes::px(share(entry.percentOfPanel, entry.percentOfWindow)));
}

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
    for (int i = 0; i < mGeneralTemplates.size(); ++i) {
        auto *tile = new TemplateTile(mGeneralTemplates.at(i), host);
        sized(tile, 25, 25);
        connect(tile, &TemplateTile::tapped, this, [this, i] { tapTemplateTile(i); });
        connect(tile, &TemplateTile::infoRequested, this, [this, i] { showTemplateInfo(i); });
        connect(tile, &TemplateTile::infoLeft, this, &AppointmentCreationScreen::hideTemplateInfo);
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
    mCustomBox->setPlaceholderText(QStringLiteral("Select"));
    connect(mCustomBox, &QComboBox::activated, this, &AppointmentCreationScreen::pickCustomTemplate);
    QWidget *box = labelledBox(QString(), mCustomBox);
    box->findChild<QLabel *>(QStringLiteral("label"))->hide();
    sized(box, 45, 45);
    return box;
}

CreateAppointmentBloc *AppointmentCreationScreen::bloc() {
    if (!mBloc) {
        mBloc = BlocProvider::find<CreateAppointmentBloc>(this);
        if (!mBloc)
            mBloc = new CreateAppointmentBloc(this);
        connect(mBloc, &BlocBase::stateChanged, this, &AppointmentCreationScreen::rebuild);
    }
    return mBloc;
}

std::optional<int> AppointmentCreationScreen::selectedTemplateIndex() const {
    if (mGeneralTemplateIndex && *mGeneralTemplateIndex >= 0 &&
        *mGeneralTemplateIndex < mGeneralTemplates.size())
        return mGeneralTemplateIndex;
    return std::nullopt;
}

bool AppointmentCreationScreen::suggestionsShown() const {
    return mSuggestionList->isVisible();
}

QString AppointmentCreationScreen::templateInfoText() const {
    return mBubble->isVisible() ? mBubbleText->text() : QString();
}

void AppointmentCreationScreen::rebuild() {
    const CreateAppointmentBloc::UpdateState &state = bloc()->current();
    // Every rebuild applies the state holder's last state, also one that brought nothing new.
    if (state.patientType)
        mPatientType = *state.patientType;
    if (state.gender)
        mGenderIndex = *state.gender;
    if (state.chosenTemplate && !mCustomTemplateName) {
        // The tile that was tapped holds that very template; look it up only when it does not.
        const auto selected = selectedTemplateIndex();
        if (!selected || !sameTemplate(mGeneralTemplates.at(*selected), *state.chosenTemplate)) {
            mGeneralTemplateIndex.reset();
            for (int i = 0; i < mGeneralTemplates.size(); ++i) {
                if (sameTemplate(mGeneralTemplates.at(i), *state.chosenTemplate)) {
                    mGeneralTemplateIndex = i;
                    break;
                }
            }
        }
    }
    refresh();
    if (state.name)
        mName->setText(*state.name);
    if (state.age)
        mAge->setText(*state.age);
}

void AppointmentCreationScreen::refresh() {
    mGenderBox->setCurrentIndex(mGenderIndex == 0 ? 0 : (mGenderIndex == 1 ? 1 : 2));

    // A picked patient is "Established Patient" even when the loaded types lack it: shown as the
    // box's text all the same.
    const int typeIndex = mVisitTypeBox->findText(mPatientType, Qt::MatchExactly);
    mVisitTypeBox->setPlaceholderText(typeIndex < 0 ? mPatientType : QString());
    mVisitTypeBox->setCurrentIndex(typeIndex);

    mDate->setText(DateTypes::toDisplayDate(mAppointmentDate));
    mTime->setText(timeOfDayText(mAppointmentTime));

    const auto selected = selectedTemplateIndex();
    for (int i = 0; i < mTiles.size(); ++i)
        mTiles.at(i)->setSelected(selected && *selected == i);

    if (mCustomBox) {
        int index = -1;
        if (mCustomTemplateName) {
            index = mCustomBox->findText(*mCustomTemplateName, Qt::MatchExactly);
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
}

// ---- the controls

void AppointmentCreationScreen::chooseGender(int index) {
    // The form's own value: no event, no rebuild.
    mGenderIndex = index;
}

void AppointmentCreationScreen::chooseVisitType(const QString &type) {
    bloc()->add(CreateAppointmentBloc::ChangePatientType{type});
}

void AppointmentCreationScreen::tapTemplateTile(int index) {
    if (index < 0 || index >= mGeneralTemplates.size())
        return;
    const TemplateModel tapped = mGeneralTemplates.at(index);
    const auto selected = selectedTemplateIndex();
    if (!selected || *selected != index) {
        mGeneralTemplateIndex = index;
        mCustomTemplateName.reset();
        bloc()->add(CreateAppointmentBloc::ChangeTemplate{tapped});
    } else if (!mOwnTemplates.isEmpty()) {
        // Deselecting leaves the choice to the custom or default template.
        mGeneralTemplateIndex.reset();
        mCustomTemplateName.reset();
        bloc()->add(CreateAppointmentBloc::ChangeTemplate{std::nullopt});
    } else {
        // Without templates of their own the provider keeps a tile selected.
        bloc()->add(CreateAppointmentBloc::ChangeTemplate{tapped});
    }
}

void AppointmentCreationScreen::pickCustomTemplate(int index) {
    if (index < 0 || index >= mOwnTemplates.size())
        return;
    mCustomTemplateName = mOwnTemplates.at(index).template_name;
    mGeneralTemplateIndex.reset();
    rebuild();
}

void AppointmentCreationScreen::showTemplateInfo(int index) {
    if (index < 0 || index >= mTiles.size())
        return;
    TemplateTile *tile = mTiles.at(index);
    mBubbleText->setText(appointment_creation_screen::tempInfo(tile->model.template_name));
    const QMargins margins = mBubble->layout()->contentsMargins();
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
    const int x = std::clamp(anchor.x() - size.width() / 2, 0, std::max(0, width() - size.width()));
    mBubble->move(x, anchor.y());
    mBubble->raise();
    mBubble->show();
}

void AppointmentCreationScreen::hideTemplateInfo() {
    mBubble->hide();
}

void AppointmentCreationScreen::nameEdited(const QString &text) {
    mSuggestionsDismissed = false;
    // A newer text makes the replies to earlier ones stale.
    const quint64 generation = ++mSearchGeneration;
    if (text.isEmpty()) {
        setSuggestions({});
        return;
    }
    detached(runSearch(QPointer<AppointmentCreationScreen>(this), text.trimmed(), generation),
             "appointment patient search");
}

QCoro::Task<> AppointmentCreationScreen::runSearch(QPointer<AppointmentCreationScreen> self, QString text,
                                                   quint64 generation) {
    QList<SearchPatientModel> rows;
    try {
        rows = co_await get_it_bindings::getIt().get<ApiServices>().getPatientList(text);
    } catch (const std::exception &) {
        // The search could not be made: the suggestions stay as they were.
        co_return;
    }
    if (!self || self->mSearchGeneration != generation)
        co_return;
    self->setSuggestions(std::move(rows));
}

void AppointmentCreationScreen::setSuggestions(QList<SearchPatientModel> rows) {
    mSuggestions = std::move(rows);
    mSuggestionList->clear();
    for (const SearchPatientModel &row : mSuggestions)
        mSuggestionList->addItem(bidi_text::isolated(displayNameOf(row)));
    updateSuggestions();
}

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
    if (!mSuggestionList || !mName)
        return;
    QLineEdit *line = mName->lineEdit();
    const QPoint below = line->mapTo(this, QPoint(0, line->height() + 2));
    const int w = panelWidth ? width() : sizes::px(sizes::widthPercent(100, this));
    mSuggestionList->setGeometry(0, below.y(), std::max(0, w), sizes::px(sizes::heightPercent(40, this)));
}

void AppointmentCreationScreen::pickSuggestion(int row) {
    if (row < 0 || row >= mSuggestions.size())
        return;
    const SearchPatientModel picked = mSuggestions.at(row);
    mName->setText(displayNameOf(picked));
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
    QPointer<AppointmentCreationScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const QDate today = now().date();
    QFrame *frame = pickerFrame(QStringLiteral("datePickerDialog"));
    auto *layout = new QVBoxLayout(frame);
    auto *calendar = widgets::datePicker(frame);
    calendar->setGridVisible(false);
    calendar->setMinimumDate(today.addDays(-1000));
    calendar->setMaximumDate(today.addDays(60));
    calendar->setSelectedDate(mAppointmentDate.date());
    layout->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = pickerButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), frame);
    QPushButton *ok = pickerButton(QStringLiteral("OK"), QStringLiteral("okButton"), frame);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // The arrows move through the days at once; Enter on a day picks it, as OK does.
    ok->setDefault(true);
    frame->setFocusProxy(calendar);
    connect(cancel, &QPushButton::clicked, frame, [frame] { ContextExtension::navigatorPop(frame); });
    connect(ok, &QPushButton::clicked, frame,
            [frame, calendar] { ContextExtension::navigatorPop(frame, calendar->selectedDate()); });
    connect(calendar, &QCalendarWidget::activated, frame,
            [frame](QDate date) { ContextExtension::navigatorPop(frame, date); });
    const int route =
        navigator->pushOverlay(frame, Navigator::OverlayOptions(), QStringLiteral("datePicker"));
    const QVariant picked = co_await navigator->popped(route);
    if (!self)
        co_return;
    if (picked.metaType() == QMetaType::fromType<QDate>() && picked.toDate().isValid())
        self->mAppointmentDate = QDateTime(picked.toDate(), QTime(0, 0));
    self->mDate->setText(DateTypes::toDisplayDate(self->mAppointmentDate));
    self->bloc()->add(CreateAppointmentBloc::ChangeAppointmentDate{self->mAppointmentDate});
}

QCoro::Task<> AppointmentCreationScreen::chooseTime() {
    QPointer<AppointmentCreationScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QFrame *frame = pickerFrame(QStringLiteral("timePickerDialog"));
    auto *layout = new QVBoxLayout(frame);
    auto *caption = new QLabel(QStringLiteral("Enter time"), frame);
    caption->setFont(fontOf(14, QFont::Medium));
    layout->addWidget(caption);
    // Typed in, as the picker's text-entry mode; it opens at the time of day now.
    auto *edit = new QTimeEdit(now().time(), frame);
    edit->setObjectName(QStringLiteral("timePicker"));
    edit->setDisplayFormat(timeOfDayFormat());
    edit->setFont(fontOf(22));
    layout->addWidget(edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = pickerButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), frame);
    QPushButton *ok = pickerButton(QStringLiteral("OK"), QStringLiteral("okButton"), frame);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Enter in the typed time takes it, as OK does.
    ok->setDefault(true);
    frame->setFocusProxy(edit);
    connect(cancel, &QPushButton::clicked, frame, [frame] { ContextExtension::navigatorPop(frame); });
    connect(ok, &QPushButton::clicked, frame,
            [frame, edit] { ContextExtension::navigatorPop(frame, edit->time()); });
    const int route =
        navigator->pushOverlay(frame, Navigator::OverlayOptions(), QStringLiteral("timePicker"));
    edit->setFocus();
    const QVariant picked = co_await navigator->popped(route);
    if (!self)
        co_return;
    if (picked.metaType() == QMetaType::fromType<QTime>() && picked.toTime().isValid())
        self->mAppointmentTime = picked.toTime();
    self->mTime->setText(timeOfDayText(self->mAppointmentTime));
    self->bloc()->add(CreateAppointmentBloc::ChangeAppointmentTime{self->mAppointmentTime});
}

void AppointmentCreationScreen::save() {
    // Every field shows its message, not only the first invalid one.
    bool valid = mName->validate();
    valid = mAge->validate() && valid;
    valid = mReason->validate() && valid;
    valid = mTime->validate() && valid;
    if (!valid)
        return;
    detached(ContextExtension::showPopUpLoader(this), "appointment save loader");
    const visit_templates::Choice chosen =
        visit_templates::choose(visit_templates::generalAt(mGeneralTemplates, mGeneralTemplateIndex),
                                mCustomTemplateName, mOwnTemplates, mProfile);
    DirectAppointment appointment;
    appointment.PatientName = mName->text();
    appointment.ApptReason = DevDebugExtension::capitalize(mReason->text());
    appointment.ApptTemplateTxt = chosen.name;
    appointment.ApptTemplateId = chosen.id;
    appointment.ApptDate = DateTypes::toNormalDate(mAppointmentDate);
    appointment.ApptTime = appointmentTimeText(mAppointmentTime);
    appointment.AppointmentType = mPatientType;
    appointment.age = mAge->text().isEmpty() ? QStringLiteral("0") : mAge->text();
    appointment.genderTxt = genderText(mGenderIndex);
    bloc()->add(CreateAppointmentBloc::CreateDirectAppointment{std::move(appointment), this});
}

void AppointmentCreationScreen::cancel() {
    home_screen::confirmGoBack(this, QString::fromUtf8(home_screen::coverTitle),
                               [this] { closeToStartVisit(); });
}

void AppointmentCreationScreen::closeToStartVisit() {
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
    if (!panelWidth)
        applyWidths();
    bloc();
}

bool AppointmentCreationScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress) {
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
