#pragma once

#include <QApplication>

// The application object: an exception escaping an event handler (building, layout, painting,
// input) is printed and appended to the crash log instead of ending the process.
class KlvrApplication : public QApplication {
    Q_OBJECT
public:
    KlvrApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
