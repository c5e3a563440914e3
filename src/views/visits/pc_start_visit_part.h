#pragma once

#include "state/visits/pc_start_visit_bloc.h"
#include "views/visits/home_factories.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ChatOpenBloc;
struct UserInfo;
class FilePickerServices;
class LocalDatas;
class QToolButton;

// The right side of the home page when no completed visit is selected and the appointment form is
// closed: the three kinds of visit as tiles, then, once one starts, the loader and the running
// visit. Built by the home columns, which call rebuild() on every change of the selection, the
// home state or the start-visit state.
class PcStartVisitPart : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Tiles, Loading, Visit };

    // The running visit and the chat panel are made by factories' visitPanel and chatPanel. The
    // consent prompt follows the profile in `local`; a file to upload is picked with `files`.
    PcStartVisitPart(const LocalDatas &local, FilePickerServices &files,
                     std::optional<AppointmentDetails> details, double panelWidth,
                     std::optional<PausedData> pausedData, const HomeFactories &factories, QWidget *parent);

    std::optional<AppointmentDetails> details;
    // The panel's width (79 % of the window); named apart from QWidget::width().
    double panelWidth = 0;
    std::optional<PausedData> pausedData;

    void rebuild(std::optional<AppointmentDetails> details, std::optional<PausedData> pausedData,
                 double width);

    // Before a conversation capture: shows the consent dialog when the profile asks for it, and
    // runs onConsent once the patient consents; without the prompt runs it at once.
    void isConsentAvailable(std::function<void()> onConsent);
    void showHelpDialog();

    Mode mode() const { return mMode; }
    QWidget *content() const { return mContent; }
    QToolButton *chatButton() const { return mChatButton; }
    QWidget *chatSlot() const { return mChatSlot; }

    static const QString &helpTitle();
    static const QString &helpText();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    const UserInfo *profile() const;
    QWidget *buildTiles();
    void replaceContent(QWidget *content, Mode mode);
    void keysBackToTheTile(const char *kind);
    void captureConversation();
    void dictate();
    void upload();
    void updateChat();
    void placeOverlays();

    const LocalDatas &mLocal;
    FilePickerServices &mFiles;
    const decltype(HomeFactories::visitPanel) mMakeVisitPanel;
    const HomeFactories::WidgetFactory mMakeChatPanel;
    PCStartVisitBloc *mBloc;
    ChatOpenBloc *mChat;
    QPointer<QWidget> mContent;
    Mode mMode = Mode::Tiles;
    std::optional<HomeFactories::VisitPanelRequest> mVisit;
    QToolButton *mChatButton;
    QWidget *mChatSlot;
    QPointer<QWidget> mChatPanel;
};
