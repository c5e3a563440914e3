#pragma once

#include "base/common/json_reader.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QToolButton;

// One bullet point of a help item as the page holds it while building.
struct AboutContentModel {
    QString title;
    std::optional<QString> content;

    static AboutContentModel fromJson(const Json &point);
    // The line shown: the title followed straight by the content.
    QString text() const { return title + content.value_or(QString()); }
};

// The help page of one visit kind, headed by the kind's label.
class AboutScreen : public QWidget {
    Q_OBJECT
public:
    explicit AboutScreen(QString title, QWidget *parent = nullptr);

    // The visit kind's label: it chooses the help list and heads the page.
    const QString title;

    // "Capture Conversation" and "Dictate Notes" have their own help; every other label gets the
    // upload help.
    static const Json &helpFor(const QString &title);

    QToolButton *backButton() const { return mBack; }
    // One widget per help item, in order.
    QList<QWidget *> items() const { return mItems; }

private:
    QToolButton *mBack;
    QList<QWidget *> mItems;
};
