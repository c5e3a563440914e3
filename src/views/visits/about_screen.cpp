/*
 * Builds a scrolling help page once, in the constructor, from a JSON list chosen by the page's
 * label. Each entry of the list becomes one widget holding a heading, an optional paragraph and
 * optional bullet rows, and is also recorded in mItems in list order. A bullet passes through
 * AboutContentModel, which reads the title and the optional content that its text() then joins
 * into one line. Nothing is rebuilt afterwards, so sizes and the bullet colour are those of the
 * moment of construction.
 */
#include "views/visits/about_screen.h"

#include "base/visits/json_data.h"
#include "services/common/local_datas.h"
#include "views/common/extensions.h"
#include "views/common/page_bar.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont textFont(int pixels, bool bold = false) {
    return theme_roles::font(pixels, bold ? QFont::Bold : QFont::Normal);
}

// The pixmap holds twice the pixels in each direction and says so through its device pixel ratio,
// which keeps the circle sharp on dense screens. For size 10 it has 20 x 20 pixels, yet painting
// and layout still count it as 10 x 10.
QPixmap filledCircle(int size, const QColor &color) {
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents, so the corners around the circle must be cleared
    // before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace

AboutContentModel AboutContentModel::fromJson(const Json &point) {
    AboutContentModel out;
    out.title = json_reader::text(point, "title");
    out.content = json_reader::optText(point, "content");
    return out;
}

// The match is exact and case-sensitive, so a label that differs in one letter's case falls
// through to the upload help.
const Json &AboutScreen::helpFor(const QString &label) {
    if (label == QLatin1String("Capture Conversation"))
        return json_data::captureConversation();
    if (label == QLatin1String("Dictate Notes"))
        return json_data::dictateNotes();
    return json_data::upload();
}

// The label is moved into the title member, so the body must read title; the parameter no longer
// holds the text.
AboutScreen::AboutScreen(QString label, QWidget *parent) : QWidget(parent), title(std::move(label)) {
    setObjectName(QStringLiteral("aboutScreen"));
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    const AppTheme &theme = ThemeDatas::of(this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    PageBarOptions barOptions;
    barOptions.titleFont = textFont(18);
    auto *bar = new PageBar(this, title, barOptions);
    mBack = bar->backButton();
    root->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page scrolls down only; its texts wrap to the width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    const int gap = sizes::px(sizes::heightPercent(1));
    // Drawn once here and shared by the bullet rows of all items.
    const QPixmap dot = filledCircle(10, theme.secondaryHeaderColor);

    QFont headingFont = textFont(18, true);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const QFont bodyFont = textFont(16);

    for (const Json &entry : helpFor(title)) {
        auto *itemWidget = new QWidget(content);
        itemWidget->setObjectName(QStringLiteral("item"));
        auto *itemColumn = new QVBoxLayout(itemWidget);
        itemColumn->setContentsMargins(0, 0, 0, 0);
        itemColumn->setSpacing(0);
        itemColumn->addSpacing(gap);

        auto *itemTitle = new QLabel(json_reader::text(entry, "title"), itemWidget);
        itemTitle->setObjectName(QStringLiteral("heading"));
        // Plain text stops QLabel from guessing at rich text, so a "<" or a tag in the help is
        // shown as written.
        itemTitle->setTextFormat(Qt::PlainText);
        itemTitle->setWordWrap(true);
        itemTitle->setFont(headingFont);
        theme_roles::setRole(itemTitle, "text");
        itemColumn->addWidget(itemTitle);

        // The 10 px space belongs to the paragraph: an entry without content gets neither.
        if (const std::optional<QString> paragraph = json_reader::optText(entry, "content")) {
            itemColumn->addSpacing(10);
            auto *text = new QLabel(*paragraph, itemWidget);
            text->setObjectName(QStringLiteral("content"));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignJustify | Qt::AlignTop);
            text->setFont(bodyFont);
            theme_roles::setRole(text, "text");
            itemColumn->addWidget(text);
        }
        itemColumn->addSpacing(gap);

        const auto points = entry.find("bullet_points");
        // A missing key and a value that is not an array both leave the item without bullets. The
        // end test comes first because the end iterator must not be dereferenced.
        if (points != entry.end() && points->is_array()) {
            for (const Json &point : *points) {
                const AboutContentModel model = AboutContentModel::fromJson(point);
                auto *row = new QHBoxLayout;
                row->setSpacing(0);
                auto *icon = new QLabel(itemWidget);
                icon->setObjectName(QStringLiteral("bulletIcon"));
                icon->setPixmap(dot);
                icon->setFixedSize(10, 10);
                // Centred on the row's height, so beside a bullet that wraps to three lines the
                // dot stands at the second.
                row->addWidget(icon, 0, Qt::AlignVCenter);
                row->addSpacing(10);
                auto *text = new QLabel(model.text(), itemWidget);
                text->setObjectName(QStringLiteral("bullet"));
                text->setTextFormat(Qt::PlainText);
                text->setWordWrap(true);
                text->setFont(bodyFont);
                theme_roles::setRole(text, "text");
                row->addWidget(text, 1);
                itemColumn->addLayout(row);
            }
        }
        itemColumn->addSpacing(gap);
        column->addWidget(itemWidget);
        mItems.append(itemWidget);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // page.
    column->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);
}
