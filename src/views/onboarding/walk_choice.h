#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;

// A labelled drop-down that starts with nothing chosen. It checks itself once the user has picked
// from it (or when the form asks) and shows its message beneath.
class WalkChoice : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label; // above the box; empty for none
        QString hint;  // shown while nothing is chosen
        QStringList entries;
        QString missing; // the message while nothing is chosen; empty: no rule
        std::function<void(const QString &)> onPicked;
    };

    explicit WalkChoice(Options options, QWidget *parent = nullptr);

    const Options options;

    std::optional<QString> value() const;
    // Picks the entry as the user would (for the form's own use and tests).
    void pick(const QString &entry);
    bool validate();
    std::optional<QString> errorText() const { return mError; }
    QComboBox *box() const { return mBox; }

private:
    void picked(int index);
    void showError(std::optional<QString> message);

    QComboBox *mBox;
    QLabel *mErrorLabel;
    std::optional<QString> mError;
    bool mInteracted = false;
};
