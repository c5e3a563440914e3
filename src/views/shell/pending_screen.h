#pragma once

#include "base/notes/soap.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class PageBar;
class QToolButton;

// Screens of roads that are not built yet: each shows its title and keeps what its route hands it.
// The app bar's back arrow leads back to where the page was opened from.
class PendingScreen : public QWidget {
    Q_OBJECT
public:
    explicit PendingScreen(const QString &title, QWidget *parent = nullptr);
    QString title() const { return mTitle; }
    QToolButton *backButton() const;
    // What the back arrow does instead of popping the route (a page shown inside another one).
    void setBackAction(std::function<void()> action);

private:
    QString mTitle;
    PageBar *mBar;
};
