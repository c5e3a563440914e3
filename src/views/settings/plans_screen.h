#pragma once

#include "base/account/plan_model.h"
#include "state/settings/plans_bloc.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ApiServices;
class LocalDatas;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class QVariantAnimation;

// The status text of a plan card: on a shimmering orange pill while the plan is active.
class PlanStatusBadge : public QWidget {
    Q_OBJECT
public:
    PlanStatusBadge(const QString &text, bool active, QWidget *parent = nullptr);
    const QString text;
    const bool active;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *mSweep = nullptr;
};

// The provider's billing plans as cards, the cancellation of the running subscription, and the
// web application in the browser for plan changes.
class PlansScreen : public QWidget {
    Q_OBJECT
public:
    PlansScreen(ApiServices &api, const LocalDatas &local, QWidget *parent = nullptr);

    // The service's web application: the API base address without its final "api/".
    static QUrl webApplication();

    PlansBloc *bloc() const { return mBloc; }
    QPushButton *floatingButton() const { return mFab; }
    QLabel *emptyLabel() const { return mEmpty; }
    // The cards shown, in order.
    QList<QWidget *> cards() const;
    // Runs the cancel flow as "Cancel Plan" does.
    void cancelPlan();
    bool cancelling() const { return mCancelling; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int cardWidth() const;
    void render();
    void showBody(const PlansBloc::PlansLoaded *loaded);
    QWidget *planWidget(const PlanModel &plan);
    [[nodiscard]] QCoro::Task<> cancelFlow();
    [[nodiscard]] QCoro::Task<> confirmCancel(int confirmRoute);
    void placeFab();

    ApiServices &mApi;
    const LocalDatas &mLocal;
    PlansBloc *mBloc;
    QStackedLayout *mStack;
    QWidget *mLoader;
    QLabel *mEmpty;
    QWidget *mCards;
    QVBoxLayout *mColumn;
    QPushButton *mFab;
    bool mCancelling = false;
};
