/*
 * Decides which addresses may go to the desktop's browser, and builds the page that stands where a
 * web view would. Both screens make a controller holding the address and pass it to one shared
 * builder, which adds the browser button only when the controller calls the address openable. A
 * click runs the same check again before the desktop is asked, and a failure is told in a snack
 * bar.
 */
#include "views/common/custom_web_view.h"

#include "base/common/logging.h"
#include "services/common/local_datas.h"
#include "services/server/origins.h"
#include "views/common/extensions.h"
#include "views/common/page_bar.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace web_links {

bool isOpenable(const QUrl &url) {
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return !url.host().isEmpty();
}

bool isOpenable(const QString &text) {
    // Strict parsing leaves a malformed text invalid, so it is refused; the default mode would try
    // to repair it first.
    return isOpenable(QUrl(text.trimmed(), QUrl::StrictMode));
}

bool openInBrowser(const QUrl &url) {
    if (!isOpenable(url)) {
        // The address itself is not logged: it may carry personal details in its query.
        qCWarning(klvrDev)
            << "refused to open an address that is not an absolute http(s) address with a host";
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool openInBrowser(QWidget *context, const QUrl &url) {
    if (openInBrowser(url))
        return true;
    // The check is repeated to choose the text: an openable address that still failed means the
    // desktop could not open it, otherwise it was refused.
    ContextExtension::toSnack(context, QString::fromLatin1(isOpenable(url) ? noBrowserText : refusedText));
    return false;
}

} // namespace web_links

WebViewController::WebViewController(QUrl address, QObject *parent)
    : QObject(parent), page(std::move(address)) {}

namespace {

QFont textFont(int pixels, int weight = QFont::Normal) {
    QFont font = LocalDatas::deviceFontStyle();
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The app bar with a back button and the title, and the error page below it.
void buildErrorScreen(QWidget *screen, const QString &title, WebViewController *controller) {
    screen->setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageBarOptions barOptions;
    barOptions.titleFont = textFont(18, QFont::Medium);
    layout->addWidget(new PageBar(screen, title, barOptions));

    auto *page = new QWidget(screen);
    page->setObjectName(QStringLiteral("webViewError"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addStretch(1);
    // One answer serves both the message and the button; the controller's page is const, so it
    // holds for as long as the screen lives.
    const bool openable = controller->canOpenInBrowser();
    auto *message = new QLabel(openable ? QStringLiteral("This page cannot be shown inside the app.")
                                        : QStringLiteral("This address cannot be opened."),
                               page);
    message->setObjectName(QStringLiteral("message"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFont(textFont(16));
    theme_roles::setRole(message, "text");
    pageLayout->addWidget(message);
    if (openable) {
        auto *open = new QPushButton(QStringLiteral("Open in browser"), page);
        open->setObjectName(QStringLiteral("openInBrowser"));
        open->setCursor(Qt::PointingHandCursor);
        theme_roles::setRole(open, "continueButton");
        // The controller is the connection's context, so the handler goes when it does. The button
        // is passed on as the widget whose window shows a failure.
        QObject::connect(open, &QPushButton::clicked, controller,
                         [controller, open] { web_links::openInBrowser(open, controller->page); });
        pageLayout->addSpacing(12);
        pageLayout->addWidget(open, 0, Qt::AlignCenter);
    }
    // One share of the spare height goes above and two below: of 300 spare pixels, 100 stand over
    // the message and 200 under the content.
    pageLayout->addStretch(2);
    layout->addWidget(page, 1);
}

} // namespace

CustomWebView::CustomWebView(bool privacy, QWidget *parent)
    : QWidget(parent), isPrivacyPolicy(privacy), mController(new WebViewController(pageFor(privacy), this)) {
    buildErrorScreen(this, titleFor(isPrivacyPolicy), mController);
}

QString CustomWebView::titleFor(bool privacy) {
    return privacy ? QStringLiteral("Privacy Policy") : QStringLiteral("Terms of use");
}

QUrl CustomWebView::pageFor(bool privacy) {
    return QUrl(origins::api() +
                (privacy ? QStringLiteral("/privacy-policy") : QStringLiteral("/terms-of-use")));
}

// The header declares url before mController, and members are initialised in that order, so the
// text is already in place when the controller's address is read from it.
CustomSampleWebView::CustomSampleWebView(QString address, QWidget *parent)
    : QWidget(parent), url(std::move(address)),
      mController(new WebViewController(QUrl(url.trimmed(), QUrl::StrictMode), this)) {
    // A refused address gives an empty title, so no part of it appears in the app bar.
    buildErrorScreen(this, mController->canOpenInBrowser() ? mController->page.host() : QString(),
                     mController);
}
