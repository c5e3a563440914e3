#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QWidget>

// Addresses leave the application only through here: the browser is asked to open absolute
// http(s) addresses with a host, and nothing else (no files, scripts or relative paths).
namespace web_links {

bool isOpenable(const QUrl &url);
// The text is read strictly; surrounding blanks are ignored.
bool isOpenable(const QString &text);
// Opens the address in the desktop's browser. False, and nothing opened, when it is refused or the
// desktop could not open it.
bool openInBrowser(const QUrl &url);
// As above, and when the address is refused or no browser could be started, says so on the
// context's screen instead of doing nothing.
bool openInBrowser(QWidget *context, const QUrl &url);
inline constexpr const char *refusedText = "This address cannot be opened.";
inline constexpr const char *noBrowserText = "The page could not be opened: no web browser could be started.";

} // namespace web_links

// What a screen holds in place of an embedded web view: this platform has no web engine, so the
// page is never shown in the window; an openable address can go to the browser instead.
class WebViewController : public QObject {
    Q_OBJECT
public:
    explicit WebViewController(QUrl page, QObject *parent = nullptr);

    const QUrl page;

    static constexpr bool canShowInApp() { return false; }
    bool canOpenInBrowser() const { return web_links::isOpenable(page); }
    bool openInBrowser() const { return web_links::openInBrowser(page); }
};

// The route "/web_view": the privacy policy (true) or the terms of use (false). Shows the error
// page under an app bar, with a button that opens the page in the browser.
class CustomWebView : public QWidget {
    Q_OBJECT
public:
    explicit CustomWebView(bool isPrivacyPolicy, QWidget *parent = nullptr);

    const bool isPrivacyPolicy;

    static QString titleFor(bool isPrivacyPolicy);
    static QUrl pageFor(bool isPrivacyPolicy);

    WebViewController *controller() const { return mController; }

private:
    WebViewController *mController;
};

// The route "/sample_Web" with an address as text: the error page, and the browser button only
// when the address may be opened.
class CustomSampleWebView : public QWidget {
    Q_OBJECT
public:
    explicit CustomSampleWebView(QString url, QWidget *parent = nullptr);

    const QString url;

    WebViewController *controller() const { return mController; }

private:
    WebViewController *mController;
};
