#pragma once

#include <QWidget>

class HipaaBloc;
class QCheckBox;
class QLabel;

// The "Privacy" tab: the HIPAA compliance switch, read from the server when the page opens and
// written at every change.
class PrivacyScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyScreen(QWidget *parent = nullptr);

    inline static const QString unreadText = QStringLiteral("Could not read the setting.");

    HipaaBloc *bloc() const { return mBloc; }
    QCheckBox *hipaaSwitch() const { return mSwitch; }
    QLabel *statusLabel() const { return mStatus; }
    QWidget *notice() const { return mNotice; }

private:
    void render();

    HipaaBloc *mBloc;
    QCheckBox *mSwitch;
    QLabel *mStatus;
    QWidget *mNotice;
};
