#pragma once

#include "base/onboarding/scribe_model.h"
#include "views/onboarding/walk_page.h"

#include <QList>
#include <QPointer>

#include <optional>

class ApiServices;
class LocalDatas;
class NetworkImage;
class PcPlanFrame;
class QNetworkAccessManager;
class QStackedWidget;
class QToolButton;
class WalkButton;

namespace QCoro {
template <typename T> class Task;
}

// The third step of the walk-through: after a short wait the scribes from the server, two to a
// page, beside the three cards that explain the service. A tapped card selects its scribe (or
// clears the selection); "Proceed" leads on to the payment form while one is selected.
class PcScribeChoosingScreen : public WalkPage {
    Q_OBJECT
public:
    // `api` gives the scribe list; `local` names the screen its messages go to.
    // `pictures` fetches the scribes' pictures.
    PcScribeChoosingScreen(ApiServices &api, LocalDatas &local, QNetworkAccessManager &pictures,
                           QWidget *parent = nullptr);

    // The pictures' address: the picture origin, the profile folder and the name as it is sent.
    static QString pictureAddress(const QString &profilePicture);

    bool isLoading() const { return mLoading; }
    const QList<ScribeModel> &scribes() const { return mScribes; }
    int pageCount() const { return int(mPages.size()); }
    int currentPage() const { return mCurrentPage; }
    std::optional<int> selectedScribe() const { return mSelected; }

    void goToPage(int index);
    // A tap on the card of the scribe at this position in the list.
    void tapScribe(int position);

    QToolButton *previousArrow() const { return mPrevious; }
    QToolButton *nextArrow() const { return mNext; }
    WalkButton *proceedButton() const { return mProceed; }
    WalkButton *goBackButton() const { return mGoBack; }
    PcPlanFrame *frame() const { return mFrame; }
    // The cards of the page shown, in order.
    QList<QWidget *> visibleCards() const;

Q_SIGNALS:
    void loaded();

private:
    [[nodiscard]] static QCoro::Task<void> getAllScribes(QPointer<PcScribeChoosingScreen> self,
                                                         ApiServices *api, LocalDatas *local);
    void showScribes(const QList<ScribeModel> &received);
    QWidget *scribeCard(int position);
    QWidget *discribeCard(const QString &title, const QString &subTitle, int glyph, const QColor &color);
    void refresh();

    QList<ScribeModel> mScribes;
    QList<QList<ScribeModel>> mPages;
    int mCurrentPage = 0;
    std::optional<int> mSelected;
    bool mLoading = true;

    PcPlanFrame *mFrame = nullptr;
    QNetworkAccessManager &mPictures;
    QStackedWidget *mStates = nullptr;
    QStackedWidget *mPager = nullptr;
    QToolButton *mPrevious = nullptr;
    QToolButton *mNext = nullptr;
    WalkButton *mProceed = nullptr;
    WalkButton *mGoBack = nullptr;
    QList<QWidget *> mCards; // by position in mScribes
};
