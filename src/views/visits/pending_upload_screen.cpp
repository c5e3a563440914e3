#include "views/visits/pending_upload_screen.h"
#include "base/common/bidi_text.h"

#include "base/common/date_patterns.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "services/common/local_datas.h"
#include "services/visits/independent_threads.h"
#include "views/common/app_colors.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel *line(const QString &text, const QString &name) {
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font = LocalDatas::deviceFontStyle();
    font.setPixelSize(18);
    label->setFont(font);
    theme_roles::setRole(label, "text");
    return label;
}

// One card of the list, its lines to be added to `lines`. The card's top margin sits outside its
// fill.
QWidget *newCard(QWidget *screen, QVBoxLayout *&lines) {
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, sizes::scaledPx(15, screen), 0, 0);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("pendingUploadCard"));
    theme_roles::setRole(card, "tintPanel");
    holderLayout->addWidget(card);

    const int inset = sizes::scaledPx(12, screen);
    lines = new QVBoxLayout(card);
    lines->setContentsMargins(inset, inset, inset, inset);
    return holder;
}

} // namespace

QString PendingUploadScreen::shownDate(const QString &stored) {
    // Stored as the server takes it; shown as every other date of the client.
    const std::optional<QDate> day = date_patterns::parseDate(stored, date_patterns::normalDate);
    return day ? DateTypes::toDisplayDate(*day) : stored;
}

PendingUploadScreen::PendingUploadScreen(QList<UploadAudioModel> uploads, QStringList unqueued,
                                         QWidget *parent)
    : QWidget(parent), mUploads(std::move(uploads)), mUnqueued(std::move(unqueued)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pendingUploadScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *column = new QWidget;
    auto *cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(0);
    for (const UploadAudioModel &entry : mUploads)
        cards->addWidget(buildCard(entry));
    for (const QString &path : mUnqueued)
        cards->addWidget(buildUnqueuedCard(path));
    cards->addStretch(1);
    scroll->setWidget(column);
}

QWidget *PendingUploadScreen::buildCard(const UploadAudioModel &entry) {
    QVBoxLayout *lines = nullptr;
    QWidget *holder = newCard(this, lines);

    auto *first = new QHBoxLayout;
    first->addWidget(
        line(QStringLiteral("Name : ") + bidi_text::isolated(DevDebugExtension::makeSmall(entry.patientName)),
             QStringLiteral("pendingUploadName")));
    first->addStretch(1);
    first->addWidget(line(shownDate(entry.selDate.value_or(QString())), QStringLiteral("pendingUploadDate")));
    lines->addLayout(first);
    lines->addWidget(line(QStringLiteral("Gender : ") + entry.txtGender.value_or(QString()),
                          QStringLiteral("pendingUploadGender")));
    const QString reason =
        entry.reason && !entry.reason->isEmpty() ? *entry.reason : QStringLiteral("Not Mentioned");
    lines->addWidget(line(QStringLiteral("Reason : ") + reason, QStringLiteral("pendingUploadReason")));
    auto *facts = new QHBoxLayout;
    facts->addWidget(line(QStringLiteral("Type : ") + entry.txtAudioType.value_or(QString()),
                          QStringLiteral("pendingUploadType")));
    facts->addStretch(1);
    facts->addWidget(line(QStringLiteral("Size : ") + entry.fileSize.value_or(QString()),
                          QStringLiteral("pendingUploadSize")));
    lines->addLayout(facts);
    return holder;
}

QWidget *PendingUploadScreen::buildUnqueuedCard(const QString &path) {
    QVBoxLayout *lines = nullptr;
    QWidget *holder = newCard(this, lines);
    lines->addWidget(line(QStringLiteral("Recording : ") + QFileInfo(path).fileName(),
                          QStringLiteral("pendingUploadRecording")));
    lines->addWidget(line(unqueuedText, QStringLiteral("pendingUploadUnqueued")));

    auto *upload = new QPushButton(QStringLiteral("Upload"));
    upload->setObjectName(QStringLiteral("pendingUploadQueue"));
    connect(upload, &QPushButton::clicked, this, [upload, path] {
        upload->setEnabled(false);
        auto task = [] [[nodiscard]] (QString file, QPointer<QPushButton> button) -> QCoro::Task<> {
            const bool queued = co_await independent_threads::queueUnreferencedRecording(file);
            if (button && !queued)
                button->setEnabled(true);
        }(path, QPointer<QPushButton>(upload));
        detached(std::move(task), "queue an unreferenced recording");
    });
    lines->addWidget(upload, 0, Qt::AlignLeft);
    return holder;
}
