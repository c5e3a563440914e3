#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

// The walk-through start card's labelled field. Its rule accepts anything, and what is typed goes
// nowhere.
class SignUpPcField : public QWidget {
    Q_OBJECT
public:
    SignUpPcField(const QString &label, bool obscure = false, Qt::InputMethodHints keyboardType = Qt::ImhNone,
                  QWidget *parent = nullptr);

    const QString label;
    const bool obscure;
    const Qt::InputMethodHints keyboardType;

    QLineEdit *controller() const { return mEdit; }
    // The card's rule: every input is valid.
    static std::optional<QString> validator(const QString &text);

private:
    QLineEdit *mEdit;
};
