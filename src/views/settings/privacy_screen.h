#pragma once

#include "views/settings/settings_widgets.h"

#include <QWidget>

class ApiServices;
class HipaaBloc;
class LocalDatas;
class QCheckBox;
class QLabel;
class QPushButton;

// The "Privacy" tab: the HIPAA compliance switch, read from the server when the page opens and
// written at every change.
class PrivacyScreen : public QWidget, public settings_widgets::TabPage {
    Q_OBJECT
public:
    PrivacyScreen(ApiServices &api, const LocalDatas &local, QWidget *parent = nullptr);

    inline static const QString unreadText = QStringLiteral("Could not read the setting.");

    HipaaBloc *bloc() const { return mBloc; }
    QCheckBox *hipaaSwitch() const { return mSwitch; }
    QLabel *statusLabel() const { return mStatus; }
    QWidget *notice() const { return mNotice; }
    // Shown while the setting is unknown: reads it again.
    QPushButton *retryButton() const { return mRetry; }
    // A setting that could not be read is read again.
    void tabShownAgain() override;

private:
    void render();

    HipaaBloc *mBloc;
    QCheckBox *mSwitch;
    QLabel *mStatus;
    QWidget *mNotice;
    QPushButton *mRetry;
};
