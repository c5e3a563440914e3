#pragma once

#include "base/notes/macros_model.h"

#include <QFrame>
#include <QList>
#include <QPointer>

class QListWidget;

// The floating list of macros the section editor offers. It lies over the window (a child of it,
// not a pop-up of its own) and never takes the keyboard focus: the editor keeps it, and passes on
// the keys that move and choose.
class MacroSuggestionList : public QFrame {
    Q_OBJECT
public:
    explicit MacroSuggestionList(QWidget *window);

    // Shows the macros with the first one highlighted, placed for the caret point (window
    // coordinates).
    void present(const QList<MacrosModel> &macros, const QPoint &caret);
    const QList<MacrosModel> &macros() const { return mMacros; }
    int selected() const { return mSelected; }
    void setSelected(int index);
    QListWidget *list() const { return mList; }

    static constexpr int rowHeight = 50;

Q_SIGNALS:
    // A row was clicked.
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<MacrosModel> mMacros;
    int mSelected = 0;
    QListWidget *mList = nullptr;
};
