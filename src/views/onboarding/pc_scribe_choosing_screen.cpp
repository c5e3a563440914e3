/*
 * Waits two seconds, fetches the scribe list and turns it into a picker with two cards to a page,
 * beside three fixed service cards. The constructor shows a loader at index 0 of mStates and
 * starts getAllScribes(), which hands the list to showScribes(); that builds the content at index
 * 1, switches to it and emits loaded(). Paging and tapping change mCurrentPage and mSelected, then
 * call refresh() to redraw arrows, borders and the Proceed button from them. mScribes and mCards
 * share one order, so a position identifies a scribe, its card and, halved, its page.
 */
#include "views/onboarding/pc_scribe_choosing_screen.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "services/server/api_services.h"
#include "services/server/origins.h"
#include "state/common/outcome_messages.h"
#include "views/common/cursor_animator_widget.h"
#include "views/common/extensions.h"
#include "views/common/network_image.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/onboarding/color_box.h"
#include "views/onboarding/pc_plan_frame.h"
#include "views/onboarding/walk_button.h"
#include "views/onboarding/walk_glyphs.h"
#include "views/onboarding/walk_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

const QColor slate(0xFF1E2939);
const QColor selectedBorder(0xFFC17BFF);

// The box of a scribe card: a press anywhere on it is a tap.
class TapBox : public ColorBox {
public:
    TapBox(std::function<void()> onTap, QWidget *parent)
        : ColorBox(slate, 21, parent), mTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The tap fires on release, not on press. Qt keeps sending mouse events to the pressed widget
    // even when the pointer has left it, so the rect() test lets the user cancel by dragging off
    // the card. Testing mTap matters because calling an empty std::function throws.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && mTap)
            mTap();
    }

private:
    std::function<void()> mTap;
};

QToolButton *arrow(walk_glyphs::Glyph glyph, const QString &name, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(40, 40);
    button->setIcon(walk_glyphs::icon(glyph, Qt::white, 30, parent));
    button->setIconSize(QSize(30, 30));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // This is just the starting look; refresh() sets the role again from the enabled state.
    theme_roles::setRole(button, "bareTool");
    return button;
}

} // namespace

QString PcScribeChoosingScreen::pictureAddress(const QString &profilePicture) {
    // Without a name the address would end at the folder, so an empty name gives an empty address.
    // A name such as "a.png" is appended unchanged, giving the origin followed by
    // "/devaudofiles/profile/a.png".
    if (profilePicture.isEmpty())
        return QString();
    return origins::scribeImage() + QStringLiteral("/devaudofiles/profile/") + profilePicture;
}

PcScribeChoosingScreen::PcScribeChoosingScreen(ApiServices &api, LocalDatas &local,
                                               QNetworkAccessManager &pictures, QWidget *parent)
    : WalkPage(walk_parts::purple, parent), mPictures(pictures), mStates(new QStackedWidget) {
    setObjectName(QStringLiteral("pcScribeChoosingScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // mStates was created without a parent; the frame adopts it by adding it to its own layout.
    mFrame = new PcPlanFrame(walk_parts::purple, mStates, this);
    layout->addWidget(mFrame);
    auto *loader = new LoaderWidget(5.0, mStates);
    loader->setObjectName(QStringLiteral("scribeLoader"));
    mStates->addWidget(loader);
    // The task runs on after the constructor returns and may outlast the page, so it gets a
    // QPointer instead of relying on this. The two services are passed as plain pointers with no
    // such guard and must stay alive until the task has finished with them.
    detached(getAllScribes(QPointer<PcScribeChoosingScreen>(this), &api, &local), "scribe list");
}

QCoro::Task<void> PcScribeChoosingScreen::getAllScribes(QPointer<PcScribeChoosingScreen> self,
                                                        ApiServices *api, LocalDatas *local) {
    co_await delays::wait(std::chrono::milliseconds(2000));
    // The QPointer turns null when the page is destroyed, so a page closed during the wait sends
    // no request. It has to be tested again after the next co_await, since the page can go away
    // during that one too.
    if (!self)
        co_return;
    ApiResult<QList<ScribeModel>> listed = co_await api->getScribeList();
    // This comes before the result is moved from on the next line. It also comes before the second
    // test of self, so it runs even if the page was destroyed during the request.
    outcome_messages::show(*local, listed);
    QList<ScribeModel> received = std::move(listed).valueOr();
    if (!self)
        co_return;
    self->showScribes(received);
}

// Meant to run once for a page: it appends to mScribes, mPages and mCards and adds a new widget to
// mStates, while the switch at the end always goes to index 1.
void PcScribeChoosingScreen::showScribes(const QList<ScribeModel> &received) {
    mScribes.append(received);
    // mid() stops at the end of the list, so an odd count leaves one scribe on the last page: five
    // scribes give pages of 2, 2 and 1. An empty list gives no pages.
    for (qsizetype i = 0; i < mScribes.size(); i += 2)
        mPages.append(mScribes.mid(i, 2));
    mLoading = false;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("scribeContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 80, 20, 20);
    column->setSpacing(20);
    auto *title = walk_parts::text(
        QStringLiteral(
            "Pick a scribe from our expert team and let them take care of the documentation for you"),
        24, QFont::Bold, "lightText", content, true);
    title->setAlignment(Qt::AlignCenter);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title);

    auto *band = new QWidget(content);
    band->setObjectName(QStringLiteral("band"));
    band->setFixedHeight(sizes::px(sizes::heightPercent(65)));
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(0, 0, 0, 0);
    bandRow->setSpacing(20);
    bandRow->addStretch(1);

    auto *pagerCard = new ColorBox(QColor(255, 255, 255, 38), 20, band);
    pagerCard->setObjectName(QStringLiteral("pagerCard"));
    pagerCard->setFixedWidth(sizes::px(sizes::widthPercent(50)));
    auto *pagerRow = new QHBoxLayout(pagerCard);
    pagerRow->setContentsMargins(8, 12, 8, 12);
    mPrevious = arrow(walk_glyphs::Glyph::ChevronLeft, QStringLiteral("previousPage"), pagerCard);
    mNext = arrow(walk_glyphs::Glyph::ChevronRight, QStringLiteral("nextPage"), pagerCard);
    // The handlers pass the neighbouring index unchecked, because goToPage() refuses one that is
    // out of range.
    connect(mPrevious, &QToolButton::clicked, this, [this] { goToPage(mCurrentPage - 1); });
    connect(mNext, &QToolButton::clicked, this, [this] { goToPage(mCurrentPage + 1); });
    mPager = new QStackedWidget(pagerCard);
    mPager->setObjectName(QStringLiteral("pager"));
    // Cards are made in list order, which scribeCard() relies on when it appends to mCards. The
    // position is the page times two plus the place on it, so the second card of page index 2 is 2
    // * 2 + 1 = 5.
    for (qsizetype page = 0; page < mPages.size(); ++page) {
        auto *pageWidget = new QWidget(mPager);
        auto *row = new QHBoxLayout(pageWidget);
        row->setContentsMargins(0, 0, 0, 0);
        // Equal stretches before, between and after the cards spread them evenly and centre a card
        // that is alone on its page.
        row->addStretch(1);
        for (qsizetype k = 0; k < mPages[page].size(); ++k) {
            row->addWidget(scribeCard(int(page * 2 + k)), 0, Qt::AlignVCenter);
            row->addStretch(1);
        }
        mPager->addWidget(pageWidget);
    }
    pagerRow->addWidget(mPrevious, 0, Qt::AlignVCenter);
    pagerRow->addWidget(mPager, 1);
    pagerRow->addWidget(mNext, 0, Qt::AlignVCenter);
    bandRow->addWidget(pagerCard, 0, Qt::AlignTop);

    auto *services = new QVBoxLayout;
    services->setSpacing(10);
    services->addWidget(discribeCard(QStringLiteral("Capture Encounter"),
                                     QStringLiteral("AI securely listens to the doctor-patient visit and "
                                                    "generates the clinical note in real time."),
                                     int(walk_glyphs::Glyph::Document), QColor(0xFFAC47FF)),
                        1);
    services->addWidget(
        discribeCard(QStringLiteral("Review and finalize notes"),
                     QStringLiteral("Your dedicated scribe reviews the AI-generated draft, refines it, "
                                    "and ensures accuracy before submission."),
                     int(walk_glyphs::Glyph::Assignment), QColor(0xFF625EFF)),
        1);
    services->addWidget(
        discribeCard(
            QStringLiteral("Chat with your scribe anytime"),
            QStringLiteral(
                "Stay connected with your scribe for questions, clarifications, and ongoing support."),
            int(walk_glyphs::Glyph::Chat), QColor(0xFF3D7FFF)),
        1);
    // The service cards were made without a parent; adding their layout to the row makes the band
    // their parent. Their equal stretch factors share out the column's height.
    bandRow->addLayout(services);
    bandRow->addStretch(1);
    column->addWidget(band);
    column->addSpacing(10);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    mGoBack = walk_parts::filledButton(QStringLiteral("Go Back"), QColor(0xFFE53935), content);
    mGoBack->setObjectName(QStringLiteral("goBack"));
    connect(mGoBack, &QPushButton::clicked, this, [this] { ContextExtension::navigatorPop(this); });
    mProceed = walk_parts::filledButton(QStringLiteral("Proceed"), QColor(0xFF9333EA), content);
    mProceed->setObjectName(QStringLiteral("proceed"));
    connect(mProceed, &QPushButton::clicked, this, [this] {
        // The test asks whether a selection exists, not whether its value is non-zero, so the
        // first scribe at position 0 counts as selected.
        if (mSelected)
            ContextExtension::navigationPush(this, QStringLiteral("pc_subscription_forms_screen"));
    });
    buttons->addWidget(mGoBack);
    buttons->addWidget(mProceed);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    mStates->addWidget(walk_parts::scrolling(content, mStates, false, walk_parts::purple));
    // Index 1 is the scrolling content just added, because the loader went in first at index 0.
    mStates->setCurrentIndex(1);
    // refresh() touches the arrows, the cards and the Proceed button, so it has to wait until all
    // of them exist. The signal goes last, so that its receivers find the finished page.
    refresh();
    Q_EMIT loaded();
}

// Returns the animated wrapper for the layout but records the inner box in mCards, since the box
// is what carries the selection border. The position must be valid, as it is not checked here, and
// calls must come in ascending order to keep mCards aligned with mScribes.
QWidget *PcScribeChoosingScreen::scribeCard(int position) {
    const ScribeModel &scribe = mScribes[position];
    // The callback captures the position rather than the scribe reference, and tapScribe() checks
    // it against the list on each tap.
    auto *box = new TapBox([this, position] { tapScribe(position); }, nullptr);
    box->setObjectName(QStringLiteral("scribeCard"));
    const int cardWidth = sizes::px(sizes::widthPercent(18), 180);
    box->setFixedSize(cardWidth, sizes::px(sizes::heightPercent(55), 300));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(3, 3, 3, 14);
    column->setSpacing(6);

    auto *picture = new NetworkImage(mPictures, box);
    picture->setObjectName(QStringLiteral("scribePicture"));
    picture->setShape(NetworkImage::Shape::Rounded, 20);
    picture->setFit(NetworkImage::Fit::Cover);
    picture->setBackground(QColor(0xFF2B3648));
    // The 6 pixels are the 3 pixel margins on the left and right: a card 260 wide gets a picture
    // 254 wide. The selection border is 3 pixels too, so a change to one should be matched in the
    // others.
    picture->setFixedSize(cardWidth - 6, sizes::px(sizes::widthPercent(15), 120));
    picture->setAddress(pictureAddress(scribe.profile_picture));
    // The badge lies on top of the picture outside any layout, so it has to be sized and moved by
    // hand below.
    auto *badge = new ColorBox(QColor(0xFF2563EB), 10, picture);
    badge->setObjectName(QStringLiteral("positionBadge"));
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(8, 2, 8, 2);
    // Numbers count from one and run on across pages, so the first card of the second page shows
    // 3.
    auto *number = walk_parts::text(QString::number(position + 1), 12, QFont::Bold, "lightText", badge);
    number->setObjectName(QStringLiteral("position"));
    badgeLayout->addWidget(number);
    badge->adjustSize();
    badge->move(10, 10);
    column->addWidget(picture);

    auto *text = new QVBoxLayout;
    text->setContentsMargins(12, 6, 12, 0);
    text->setSpacing(4);
    auto *name = walk_parts::text(scribe.name, 16, QFont::Medium, "lightText", box, true);
    name->setObjectName(QStringLiteral("scribeName"));
    text->addWidget(name);
    auto *speciality = walk_parts::text(scribe.speciality_name, 12, QFont::Normal, "lightText", box, true);
    speciality->setObjectName(QStringLiteral("speciality"));
    // font() gives read access only, so a copy is changed and set back.
    QFont italic = speciality->font();
    italic.setItalic(true);
    speciality->setFont(italic);
    text->addWidget(speciality);
    // The EHR line.
    auto *ehr = new QHBoxLayout;
    ehr->setSpacing(6);
    ehr->addWidget(walk_glyphs::label(walk_glyphs::Glyph::ContactPage, QColor(0xFF60A5FA), 18, box));
    auto *ehrName = walk_parts::text(scribe.ehr_name, 13, QFont::Normal, "lightText", box, true);
    ehrName->setObjectName(QStringLiteral("ehrName"));
    ehr->addWidget(ehrName, 1);
    text->addLayout(ehr);
    column->addLayout(text);
    column->addStretch(1);

    auto *lifted = new CustomCursorAnimatorWidget(box);
    lifted->setObjectName(QStringLiteral("scribeCardLift"));
    // refresh() casts these entries to ColorBox, so nothing but such boxes may be added to the
    // list.
    mCards.append(box);
    return lifted;
}

// The glyph comes in as an int and is cast back to walk_glyphs::Glyph below, so callers must pass
// the value of a real enumerator. The card has no parent until the caller's layout gives it one.
QWidget *PcScribeChoosingScreen::discribeCard(const QString &title, const QString &subTitle, int glyph,
                                              const QColor &color) {
    auto *card = new ColorBox(QColor(255, 255, 255, 38), 16);
    card->setObjectName(QStringLiteral("serviceCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    auto *square = new ColorBox(color, 10, card);
    square->setFixedSize(48, 48);
    auto *squareLayout = new QVBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(walk_glyphs::label(walk_glyphs::Glyph(glyph), Qt::white, 26, square), 0,
                            Qt::AlignCenter);
    row->addWidget(square, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(walk_parts::text(title, 20, QFont::Bold, "lightText", card, true));
    auto *sub = walk_parts::text(subTitle, 14, QFont::Bold, "lightText", card, true);
    QFont spaced = sub->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    sub->setFont(spaced);
    sub->setFixedWidth(sizes::px(sizes::widthPercent(25), 200));
    texts->addWidget(sub);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return card;
}

void PcScribeChoosingScreen::goToPage(int index) {
    // While the list is loading mPages is empty, so every index is refused here and mPager, still
    // null then, is not touched.
    if (index < 0 || index >= mPages.size())
        return;
    mCurrentPage = index;
    mPager->setCurrentIndex(index);
    // Paging leaves the selection alone, so a scribe chosen on one page stays chosen while others
    // are browsed.
    refresh();
}

void PcScribeChoosingScreen::tapScribe(int position) {
    if (position < 0 || position >= mScribes.size())
        return;
    // One scribe at most is selected. Tapping card 2 selects it, tapping card 3 then moves the
    // selection, and tapping card 3 again clears it.
    if (mSelected == position)
        mSelected.reset();
    else
        mSelected = position;
    refresh();
}

QList<QWidget *> PcScribeChoosingScreen::visibleCards() const {
    QList<QWidget *> out;
    for (qsizetype i = 0; i < mCards.size(); ++i) {
        // Integer division gives the page: cards 2 and 3 both belong to page index 1. The 2 here
        // must match the page size used in showScribes(), both where the list is cut and where
        // positions are computed.
        if (i / 2 == mCurrentPage)
            out.append(mCards[i]);
    }
    return out;
}

void PcScribeChoosingScreen::refresh() {
    // The arrows are created in showScribes(), so a null pointer means there is nothing to refresh
    // yet.
    if (!mPrevious)
        return;
    const bool previous = mCurrentPage != 0;
    // Page indexes start at 0, so on the last of three pages the test is 3 != 2 + 1, which is
    // false and turns the arrow off.
    const bool next = mPages.size() != mCurrentPage + 1;
    mPrevious->setEnabled(previous);
    mNext->setEnabled(next);
    for (QToolButton *button : {mPrevious, mNext}) {
        // The role is read from the enabled state, so the setEnabled() calls have to come first.
        theme_roles::setRole(button, button->isEnabled() ? "roundTintPanel" : "bareTool");
    }
    for (qsizetype i = 0; i < mCards.size(); ++i) {
        // The cast is unchecked and is valid because scribeCard() alone fills mCards, with boxes
        // derived from ColorBox.
        auto *box = static_cast<ColorBox *>(mCards[i]);
        // An empty optional equals no index, so clearing the selection removes the border
        // everywhere. Each card is set either way, which also takes the border off the one
        // selected before.
        if (mSelected == i)
            box->setBorder(selectedBorder, 3);
        else
            box->setBorder(QColor(), 0);
    }
    mProceed->setEnabled(mSelected.has_value());
}
