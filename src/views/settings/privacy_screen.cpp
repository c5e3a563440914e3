/*
 * Shows one privacy setting as a check box and keeps it in step with a bloc that reads and changes
 * it. Presses go to the bloc as events, and its state changes come back through one render method
 * that sets the box, the status text, the retry button and the notice together. The box is
 * therefore not trusted to hold the setting itself: the value in the bloc decides what is shown.
 * Until a value has been read, the box stays disabled in its middle state.
 */
#include "views/settings/privacy_screen.h"

#include "state/settings/hipaa_bloc.h"
#include "views/common/icons.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/settings/settings_widgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using settings_widgets::text;

PrivacyScreen::PrivacyScreen(ApiServices &api, const LocalDatas &local, QWidget *parent)
    : QWidget(parent), mBloc(new HipaaBloc(api, local, this)) {
    setObjectName(QStringLiteral("privacyScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto *intro =
        text(QStringLiteral("This section allows you to configure the privacy settings for the assistant."),
             14, content);
    intro->setObjectName(QStringLiteral("intro"));
    theme_roles::setRole(intro, "secondaryText");
    column->addWidget(intro);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    auto *icon = new QLabel(content);
    icon->setPixmap(icons::pixmap(icons::IconName::Privacy, QColor(0x67, 0x3A, 0xB7), QSize(28, 28),
                                  devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(QStringLiteral("HIPAA Compliance"), 16, content, true));
    texts->addWidget(text(
        QStringLiteral("When enabled, no logs, recordings, or transcriptions will be stored."), 13, content));
    mStatus = text(QString(), 13, content);
    mStatus->setObjectName(QStringLiteral("hipaaStatus"));
    theme_roles::setRole(mStatus, "errorText");
    texts->addWidget(mStatus);
    mRetry = new QPushButton(QStringLiteral("Retry"), content);
    mRetry->setObjectName(QStringLiteral("hipaaRetry"));
    mRetry->setCursor(Qt::PointingHandCursor);
    connect(mRetry, &QPushButton::clicked, this, &PrivacyScreen::tabShownAgain);
    texts->addWidget(mRetry, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    mSwitch = new QCheckBox(content);
    mSwitch->setObjectName(QStringLiteral("hipaaSwitch"));
    mSwitch->setAccessibleName(QStringLiteral("HIPAA Compliance"));
    row->addWidget(mSwitch, 0, Qt::AlignVCenter);
    column->addLayout(row);

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    mNotice = new QWidget(content);
    mNotice->setObjectName(QStringLiteral("hipaaNotice"));
    auto *notice = new QVBoxLayout(mNotice);
    notice->setContentsMargins(8, 8, 8, 8);
    auto *warning =
        text(QStringLiteral("\u26A0\uFE0F Disable HIPAA Compliance to store audios."), 14, mNotice);
    warning->setAlignment(Qt::AlignCenter);
    notice->addWidget(warning);
    notice->addWidget(
        text(QStringLiteral(
                 "Note : By default, all audios will be removed after 7 days from the date of recording."),
             14, mNotice));
    column->addWidget(mNotice);
    column->addStretch(1);
    scroll->setWidget(content);

    // Only a press of the provider sends a change; the states set the box without a signal.
    connect(mSwitch, &QCheckBox::clicked, this,
            [this](bool checked) { mBloc->add(HipaaBloc::ChangeHipaaStatus{checked}); });
    // The connection and the first drawing come before the fetch, so the page starts in its
    // unknown state and no state change caused by the fetch is missed.
    connect(mBloc, &BlocBase::stateChanged, this, &PrivacyScreen::render);
    render();
    mBloc->add(HipaaBloc::FetchHipaaStatus{});
}

// Derives the whole page from two facts, the value and whether a request is running. With no value
// and no request, the box is half checked and disabled, and the status text and Retry show. With a
// value of true and no request, the box is checked and enabled, and the notice shows.
void PrivacyScreen::render() {
    const std::optional<bool> value = mBloc->value();
    const QSignalBlocker quiet(mSwitch);
    // The third state exists just while the value is unknown. Left on, it would let a press cycle
    // through the middle state instead of switching between on and off.
    mSwitch->setTristate(!value);
    mSwitch->setCheckState(!value ? Qt::PartiallyChecked : *value ? Qt::Checked : Qt::Unchecked);
    // Nothing to switch while the value is unknown or on its way.
    mSwitch->setEnabled(value && !mBloc->busy());
    mStatus->setText(value ? QString() : unreadText);
    mStatus->setVisible(!value);
    mRetry->setVisible(!value && !mBloc->busy());
    // An unknown value counts as off here, so the request to disable compliance appears only when
    // the setting is known to be on.
    mNotice->setVisible(value.value_or(false));
}

// Also serves the Retry button. A value already read is not fetched again, and a request under way
// is not doubled.
void PrivacyScreen::tabShownAgain() {
    if (!mBloc->value() && !mBloc->busy())
        mBloc->add(HipaaBloc::FetchHipaaStatus{});
}
