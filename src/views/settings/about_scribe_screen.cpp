/*
 * Builds the page that fetches one scribe record and shows it as a card. The screen's constructor
 * puts a loader in a stacked layout and starts a detached coroutine; when the reply arrives, the
 * coroutine hands its optional value to show(), which turns the stack to a new card or to the
 * notice. The fetch may outlast the page, so the coroutine reaches the page through a guarded
 * pointer. Inside the card, the single-line facts share one event filter that shortens their text
 * again whenever they are resized.
 */
#include "views/settings/about_scribe_screen.h"

#include "base/common/detached.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"
#include "views/common/extensions.h"
#include "views/common/network_image.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/settings/settings_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

using settings_widgets::font;

namespace {

// A label over its value; a long value wraps or ends in an ellipsis.
QWidget *infoItem(const QString &label, const QString &value, bool wrap, QWidget *parent) {
    auto *item = new QWidget(parent);
    auto *column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = settings_widgets::text(label, 13, item);
    theme_roles::setRole(title, "secondaryText");
    column->addWidget(title);
    auto *shown = new QLabel(item);
    // The label text doubles as the object name, which is how ProfileCard finds this QLabel again
    // to install the filter.
    shown->setObjectName(label);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(font(15, true));
    shown->setWordWrap(wrap);
    if (wrap) {
        shown->setText(value);
    } else {
        // Elided to the width the label gets, again at every resize.
        shown->setText(value);
        shown->setToolTip(widgets::plainToolTip(value));
        // A minimum of one pixel and an ignored width hint let the layout make the label narrower
        // than its text; otherwise a long email would push the columns wider instead of being
        // shortened.
        shown->setMinimumWidth(1);
        shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The whole value is kept apart from the shown text, which each elision overwrites: a
        // label that was narrowed gets its full value back when it is widened.
        shown->setProperty("fullText", value);
    }
    column->addWidget(shown);
    return item;
}

// Holds no state of its own, so one instance serves several labels; what to shorten comes from
// each label's fullText property.
class ElidingFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize) {
            if (auto *label = qobject_cast<QLabel *>(watched)) {
                const QString full = label->property("fullText").toString();
                // The resize event arrives after the geometry has changed, so width() is already
                // the new one; a text that fits comes back whole.
                label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, label->width()));
            }
        }
        // False lets the label handle the resize itself as well.
        return false;
    }
};

} // namespace

ProfileCard::ProfileCard(const ScribeDetail &scribe, QNetworkAccessManager &client, QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("scribeCard"));
    setProperty(ThemeDatas::roleProperty, QStringLiteral("card"));
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(80);

    auto *left = new QWidget(this);
    left->setFixedWidth(180);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    mPicture = new NetworkImage(client, left);
    mPicture->setObjectName(QStringLiteral("scribePicture"));
    mPicture->setShape(NetworkImage::Shape::Circle);
    // A picture that cannot be loaded leaves the circle in its background.
    mPicture->setBackground(QColor(240, 234, 225));
    mPicture->setFixedSize(160, 160);
    mPicture->setAddress(scribe.dispPicPath);
    leftColumn->addWidget(mPicture, 0, Qt::AlignHCenter);
    leftColumn->addSpacing(16);
    auto *name = settings_widgets::text(scribe.name, 18, left, true);
    name->setObjectName(QStringLiteral("scribeName"));
    name->setAlignment(Qt::AlignHCenter);
    leftColumn->addWidget(name);
    leftColumn->addSpacing(4);
    auto *specialty = settings_widgets::text(scribe.speciality_name, 14, left);
    specialty->setAlignment(Qt::AlignHCenter);
    theme_roles::setRole(specialty, "secondaryText");
    leftColumn->addWidget(specialty);
    leftColumn->addStretch(1);
    row->addWidget(left);

    auto *facts = new QGridLayout;
    facts->setHorizontalSpacing(24);
    facts->setColumnStretch(0, 1);
    facts->setColumnStretch(1, 1);
    auto *filter = new ElidingFilter(this);
    // Items get the card as parent at once, because the grid belongs to no widget until it is
    // added to the row below.
    auto add = [&](const QString &label, const QString &value, bool wrap, int r, int c, int span = 1) {
        QWidget *item = infoItem(label, value, wrap, this);
        if (!wrap)
            item->findChild<QLabel *>(label)->installEventFilter(filter);
        facts->addWidget(item, r, c, 1, span);
    };
    add(QStringLiteral("Name"), scribe.name, false, 0, 0);
    add(QStringLiteral("Email"), scribe.email, false, 0, 1);
    add(QStringLiteral("Specialty"), scribe.speciality_name, true, 1, 0);
    add(QStringLiteral("EHR"), scribe.ehr_name, true, 1, 1);
    add(QStringLiteral("Experience"), scribe.year_of_exp, true, 2, 0, 2);
    row->addLayout(facts, 1);
}

AboutScribeScreen::AboutScribeScreen(ApiServices &api, const LocalDatas &local, QNetworkAccessManager &client,
                                     QWidget *parent)
    : QWidget(parent), mClient(client) {
    setObjectName(QStringLiteral("aboutScribeScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    auto *holder = new QWidget(this);
    mStack = new QStackedLayout(holder);
    // The first widget added to a QStackedLayout becomes the current one, so the loader is up
    // until show() switches.
    mStack->addWidget(new LoaderWidget(8, holder));
    mNotice = settings_widgets::text(noScribeText, 20, holder);
    mNotice->setObjectName(QStringLiteral("noScribe"));
    mNotice->setAlignment(Qt::AlignCenter);
    mStack->addWidget(mNotice);
    column->addWidget(holder, 1);
    detached(load(QPointer<AboutScribeScreen>(this), api, local), "about-scribe load");
}

// Static, so that nothing after the wait depends on the page still existing. `local` is used after
// the wait and has to outlive the request.
QCoro::Task<> AboutScribeScreen::load(QPointer<AboutScribeScreen> self, ApiServices &api,
                                      const LocalDatas &local) {
    const ApiResult<ScribeDetail> scribe = co_await api.getScribeDetail();
    // Comes before the check on self, so the outcome is passed on even when the page has gone in
    // the meantime.
    outcome_messages::show(local, scribe);
    if (self)
        self->show(scribe.value);
}

void AboutScribeScreen::show(const std::optional<ScribeDetail> &scribe) {
    mLoading = false;
    if (!scribe) {
        mStack->setCurrentWidget(mNotice);
        return;
    }
    // Made without a parent: adding the page to the stack below hands it to the holder.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    mCard = new ProfileCard(*scribe, mClient, page);
    column->addWidget(mCard);
    column->addStretch(1);
    mStack->addWidget(page);
    mStack->setCurrentWidget(page);
}
