/*
 * Builds the closing page of the onboarding: a card with a changing banner, a summary of plan and
 * scribe, the next steps and a dashboard button, laid over a particle background. The constructor
 * creates it all, with customTile, greetCard and nextStepsCard supplying the repeated pieces. The
 * banner runs on mTicker, which starts when the page is shown and stops when it is hidden; each
 * timeout calls advanceBanner, which moves mPosition and updates the icon and title. The card's
 * width must be set before greetCard is called, because the boxes are sized from it.
 */
#include "views/onboarding/pc_sign_up_complete_screen.h"

#include "base/common/delays.h"
#include "views/common/cursor_animator_widget.h"
#include "views/common/network_image.h"
#include "views/common/particle_screen.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/onboarding/color_box.h"
#include "views/onboarding/flow_layout.h"
#include "views/onboarding/pc_scribe_choosing_screen.h"
#include "views/onboarding/walk_parts.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These two make up the title's gradient, and are used again for icons: pink for the banner and
// the heart, violet for the summary heading. QColor ignores the top byte when built from one
// integer, so both are opaque.
const QColor pink(0xFFDC1488);
const QColor violet(0xFFA221E8);

// Text painted with the banner's diagonal gradient.
class GradientText : public QLabel {
public:
    explicit GradientText(QWidget *parent) : QLabel(parent) {
        // Plain text is needed because paintEvent draws text() as it stands; rich text would show
        // its tags.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
    }

protected:
    // Replaces QLabel's painting altogether, so only the text is drawn. Alignment and font are
    // still taken from the label, but wrapping has to be asked for again in the drawText flags.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient spans the whole label, not the words. A short centred title therefore shows
        // mostly the middle blend, and the pure end colours lie at the corners.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, pink);
        gradient.setColorAt(1, violet);
        // Text is drawn with the pen, so the gradient has to be the pen's brush; setting the
        // painter's brush would not colour the letters.
        painter.setPen(QPen(QBrush(gradient), 1));
        painter.setFont(font());
        painter.drawText(rect(), int(alignment()) | Qt::TextWordWrap, text());
    }
};

} // namespace

// The timer is created here but left stopped until showEvent. The particle widget starts without a
// parent and is handed to the scroll area near the end.
PcSignUpCompleteScreen::PcSignUpCompleteScreen(QNetworkAccessManager &client, QWidget *parent)
    : WalkPage(QColor(0xFFF7F1FC), parent),
      banners({{QStringLiteral("Welcome to the future for medical documentation !"),
                walk_glyphs::Glyph::Sparkles},
               {QStringLiteral("You're all set to revolutionize your workflow!"), walk_glyphs::Glyph::Rocket},
               {QStringLiteral("Congratulations! Your onboarding is complete!"),
                walk_glyphs::Glyph::Celebration}}),
      mTicker(new QTimer(this)), mParticles(new ParticleScreen) {
    setObjectName(QStringLiteral("pcSignUpCompleteScreen"));
    // A window exactly 800 wide counts as wide. greetCard repeats this test for its boxes, so the
    // two limits should be changed together.
    const bool wide = sizes::windowSize().width() >= 800;

    auto *card = new ColorBox(Qt::white, 20);
    card->setObjectName(QStringLiteral("completeCard"));
    // A painted shadow: a graphics effect here would stop the lifted cards inside from drawing.
    card->setShadow(8);
    // Kept in a member because greetCard caps its box width with it; both greetCard calls below
    // depend on this line having run.
    mCardWidth = sizes::px(sizes::widthPercent(wide ? 50 : 80));
    card->setFixedWidth(mCardWidth);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(5);

    auto *tick = new ColorBox(QColor(0xFF1AC659), 28, card);
    tick->setFixedSize(56, 56);
    auto *tickLayout = new QVBoxLayout(tick);
    tickLayout->setContentsMargins(0, 0, 0, 0);
    tickLayout->addWidget(walk_glyphs::label(walk_glyphs::Glyph::Check, Qt::white, 32, tick), 0,
                          Qt::AlignCenter);
    column->addWidget(tick, 0, Qt::AlignHCenter);
    column->addSpacing(30);

    auto *banner = new QWidget(card);
    banner->setObjectName(QStringLiteral("banner"));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(10);
    mBannerIcon = new QLabel(banner);
    mBannerIcon->setObjectName(QStringLiteral("bannerIcon"));
    // The same 40 as the pixmap made in advanceBanner, so changing the icon neither clips it nor
    // shifts the title.
    mBannerIcon->setFixedSize(40, 40);
    bannerRow->addWidget(mBannerIcon);
    mBannerTitle = new GradientText(banner);
    mBannerTitle->setObjectName(QStringLiteral("bannerTitle"));
    mBannerTitle->setFont(theme_roles::font(22, QFont::Bold));
    // Holds the row at 64 or more, so a title that needs fewer lines can't shrink it and pull up
    // the content below.
    mBannerTitle->setMinimumHeight(64);
    bannerRow->addWidget(mBannerTitle, 1);
    column->addWidget(banner);
    column->addSpacing(5);
    column->addWidget(customTile(violet, walk_glyphs::Glyph::Sparkles, QStringLiteral("Your Setup Summary"),
                                 15, QFont::Medium));
    column->addSpacing(30);

    auto *greetRow = new QHBoxLayout;
    greetRow->setSpacing(0);
    auto *plan = new QWidget;
    auto *planColumn = new QVBoxLayout(plan);
    planColumn->setAlignment(Qt::AlignCenter);
    // Returns the label it was given, so a label can be created, centred and added in one
    // expression.
    auto centred = [](QLabel *label) {
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    planColumn->addWidget(
        centred(walk_parts::text(QStringLiteral("Pellix - Basic"), 17, QFont::Medium, "text", plan)));
    planColumn->addSpacing(10);
    planColumn->addWidget(
        centred(walk_parts::text(QStringLiteral("$599/per month"), 14, QFont::Normal, "text", plan)));
    planColumn->addWidget(
        centred(walk_parts::text(QStringLiteral("Balanced users with regular human QA needs"), 12,
                                 QFont::Normal, "text", plan, true)));
    greetRow->addStretch(1);
    greetRow->addWidget(greetCard(QColor(0xFFF3E8FF), plan, walk_glyphs::Glyph::Verified, QColor(0xFFF59E0B),
                                  QStringLiteral("Selected Plan")));
    greetRow->addStretch(1);

    auto *scribe = new QWidget;
    auto *scribeRow = new QHBoxLayout(scribe);
    scribeRow->setAlignment(Qt::AlignCenter);
    auto *photo = new NetworkImage(client, scribe);
    photo->setObjectName(QStringLiteral("scribePhoto"));
    photo->setShape(NetworkImage::Shape::Circle);
    photo->setBackground(Qt::white);
    const int side = sizes::px(sizes::heightPercent(10), 40);
    // Width and height must be equal for the circular shape to fill the widget.
    photo->setFixedSize(side, side);
    photo->setAddress(PcScribeChoosingScreen::pictureAddress(QStringLiteral("sample_scribe.png")));
    scribeRow->addWidget(photo);
    scribeRow->addSpacing(10);
    auto *who = new QVBoxLayout;
    // The closing sentence at the bottom takes the name from the same function, so the two places
    // agree.
    who->addWidget(walk_parts::text(sampleScribeName(), 17, QFont::Medium, "text", scribe));
    who->addWidget(walk_parts::text(QStringLiteral("Pediatrics"), 14, QFont::Normal, "text", scribe));
    scribeRow->addLayout(who);
    greetRow->addWidget(greetCard(QColor(0xFFDBEAFE), scribe, walk_glyphs::Glyph::Heart, pink,
                                  QStringLiteral("Your Dedicated Scribe")));
    greetRow->addStretch(1);
    column->addLayout(greetRow);
    column->addSpacing(20);
    column->addWidget(customTile(QColor(0xFF2563EB), walk_glyphs::Glyph::Rocket,
                                 QStringLiteral("What's Next?"), 20, QFont::Medium));
    column->addSpacing(20);

    auto *steps = new QWidget(card);
    steps->setObjectName(QStringLiteral("nextSteps"));
    auto *flow = new FlowLayout(20, 20, true, steps);
    flow->addWidget(
        nextStepsCard(QStringLiteral("We'll contact your team to get your scribe's EHR access set up. Once "
                                     "credentials are received and verified, the scribe will begin "
                                     "working."),
                      walk_glyphs::Glyph::CheckCircle, QStringLiteral("EHR Access Setup")));
    flow->addWidget(
        nextStepsCard(QStringLiteral("Your scribe will work in coordination with your clinical workflow and "
                                     "remain available for up to one hour after your last patient to "
                                     "review, finalize, and post notes to the EHR."),
                      walk_glyphs::Glyph::Play, QStringLiteral("Scribe Availability"), 30));
    flow->addWidget(nextStepsCard(
        QStringLiteral("Reach out to our support team whenever you need assistance — we're here to help."),
        walk_glyphs::Glyph::Heart, QStringLiteral("Get Support")));
    column->addWidget(steps);
    column->addSpacing(20);

    auto *dashboardContent = new QWidget;
    auto *dashboardRow = new QHBoxLayout(dashboardContent);
    // These margins are the button's padding; the button itself is given empty QMargins, so the
    // space isn't added twice.
    dashboardRow->setContentsMargins(24, 10, 24, 10);
    dashboardRow->setSpacing(6);
    dashboardRow->addWidget(walk_glyphs::label(walk_glyphs::Glyph::Rocket, Qt::white, 18, dashboardContent));
    dashboardRow->addWidget(walk_parts::text(QStringLiteral(" Go To Dashboard "), 15, QFont::Bold,
                                             "lightText", dashboardContent));
    dashboardRow->addWidget(walk_glyphs::label(walk_glyphs::Glyph::Arrow, Qt::white, 18, dashboardContent));
    // The dashboard comes once the account is live; until then the button has nothing to open.
    mDashboard = new GradientButton(
        dashboardContent, [] {}, QMargins());
    mDashboard->setObjectName(QStringLiteral("dashboard"));
    auto *lift = new CustomCursorAnimatorWidget(mDashboard, -2.0);
    column->addWidget(lift, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto *ready = walk_parts::text(
        QStringLiteral("Go to Dashboard Your personalized dashboard is ready! Let's get started! 🎯"), 12,
        QFont::Normal, "text", card, true);
    ready->setAlignment(Qt::AlignCenter);
    column->addWidget(ready);

    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 20, 0, 0);
    outer->setSpacing(5);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addSpacing(20);
    auto *thanks = walk_parts::text(QStringLiteral("Thank you for choosing Kelvora!"), 17, QFont::Medium,
                                    "lightText", content);
    thanks->setAlignment(Qt::AlignCenter);
    outer->addWidget(thanks);
    auto *closing = walk_parts::text(
        QStringLiteral(
            "We're excited to be part of your medical practice journey. %1 is ready to assist you every "
            "step of the way.")
            .arg(sampleScribeName()),
        12, QFont::Normal, "lightText", content, true);
    closing->setAlignment(Qt::AlignCenter);
    outer->addWidget(closing);
    outer->addSpacing(30);

    // The particles lie behind the content and scroll with it.
    mScroll = walk_parts::scrolling(content, this, true, std::nullopt, mParticles);
    // The cast is unchecked and relies on walk_parts::scrolling returning a QScrollArea. Turning
    // the bar off only hides it: the page still scrolls with the wheel.
    static_cast<QScrollArea *>(mScroll)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mScroll);

    connect(mTicker, &QTimer::timeout, this, &PcSignUpCompleteScreen::advanceBanner);
    // Fills in the icon and title straight away; otherwise the banner would stay blank until the
    // first timeout, about one interval after the page is shown.
    advanceBanner();
    addBackArrow(Qt::white);
}

// Follows mPosition, so it gives the title that advanceBanner last put on the label.
QString PcSignUpCompleteScreen::bannerText() const {
    return banners.value(mPosition).title;
}

void PcSignUpCompleteScreen::advanceBanner() {
    // Moves first and shows afterwards, wrapping at the end: with three banners, position 1 goes
    // to 2, and 2 goes to (2 + 1) % 3 = 0. The list must not be empty, as the remainder would then
    // divide by zero; the constructor fills it.
    mPosition = (mPosition + 1) % int(banners.size());
    const Banner &banner = banners[mPosition];
    mBannerIcon->setPixmap(walk_glyphs::pixmap(banner.icon, pink, 40, this));
    mBannerTitle->setText(banner.title);
}

// The stretches on both sides keep the icon and title together in the middle, however wide the
// tile becomes. It has no parent until the caller adds it to a layout.
QWidget *PcSignUpCompleteScreen::customTile(const QColor &color, walk_glyphs::Glyph icon,
                                            const QString &title, int pixels, int weight) {
    auto *tile = new QWidget;
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addStretch(1);
    row->addWidget(walk_glyphs::label(icon, color, 22, tile));
    auto *label = walk_parts::text(title, pixels, weight, "text", tile);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
    row->addStretch(1);
    return tile;
}

// Puts a heading above a bordered box that holds content. Needs mCardWidth to be set already.
QWidget *PcSignUpCompleteScreen::greetCard(const QColor &boxColor, QWidget *content, walk_glyphs::Glyph icon,
                                           const QColor &iconColor, const QString &title) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("greetCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(customTile(iconColor, icon, title, 15, QFont::Medium));
    QColor fill = boxColor;
    // Only the fill is made translucent. boxColor itself stays opaque for the border, so the box
    // has a strong edge around a pale tint of the same colour.
    fill.setAlphaF(0.2);
    auto *box = new ColorBox(fill, 10, card);
    box->setBorder(boxColor, 3);
    const bool wide = sizes::windowSize().width() >= 800;
    // Two boxes side by side always fit in the card.
    const int width = std::min(sizes::px(sizes::widthPercent(wide ? 23 : 35)), (mCardWidth - 150) / 2);
    box->setFixedSize(width, sizes::px(sizes::heightPercent(20)));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    // The content arrives without a parent; from here on the box owns it and deletes it.
    content->setParent(box);
    boxLayout->addWidget(content);
    column->addWidget(box);
    return card;
}

// Without an iconSize the icon is 24; the availability step passes 30. What comes back is the
// animator widget around the box, so callers lay out the wrapper and not the box.
QWidget *PcSignUpCompleteScreen::nextStepsCard(const QString &text, walk_glyphs::Glyph icon,
                                               const QString &title, std::optional<int> iconSize) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("nextStep"));
    // One fixed size keeps the steps even, whatever the length of their texts. Margins, strip and
    // spacings use 101 of the 230, leaving 129 for the heading and body, so longer wording has to
    // be checked against that.
    box->setFixedSize(250, 230);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    column->addSpacing(10);
    auto *strip = new QWidget(box);
    // A fixed strip height gives the headings the same starting point whether the icon is 24 or
    // 30.
    strip->setFixedHeight(50);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(walk_glyphs::label(icon, theme_roles::color(theme_roles::Color::Primary),
                                              iconSize.value_or(24), strip),
                           0, Qt::AlignCenter);
    column->addWidget(strip);
    column->addSpacing(10);
    auto *heading = walk_parts::text(title, 15, QFont::Medium, "text", box);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(15);
    auto *body = walk_parts::text(text, 12, QFont::Normal, "text", box, true);
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The stretch gives the body all the height that is left, and its top alignment makes the
    // texts start just below their headings.
    column->addWidget(body, 1);
    return new CustomCursorAnimatorWidget(box);
}

// The scroll area fills the page without margins and would cover the arrow if it were stacked
// above it, so the arrow is raised again after the base class has handled the resize.
void PcSignUpCompleteScreen::resizeEvent(QResizeEvent *event) {
    WalkPage::resizeEvent(event);
    if (backArrow())
        backArrow()->raise();
}

void PcSignUpCompleteScreen::showEvent(QShowEvent *event) {
    WalkPage::showEvent(event);
    // Starting a running timer restarts it, so a newly shown page keeps its current banner for a
    // full interval. The lower bound of 1 matters if delays::ms returns 0: a zero interval fires
    // on every pass of the event loop, and the banner would spin.
    mTicker->start(std::max(1, delays::ms(std::chrono::milliseconds(2000))));
}

// mPosition is left alone, so the page comes back with the banner it had when it was hidden.
void PcSignUpCompleteScreen::hideEvent(QHideEvent *event) {
    WalkPage::hideEvent(event);
    mTicker->stop();
}
