#pragma once

#include "base/account/plan_model.h"
#include "base/account/receipt.h"
#include "base/onboarding/contact_us_model.h"
#include "base/support/feedback_model.h"
#include "base/support/issue_category_model.h"
#include "base/support/notifications_model.h"
#include "base/support/support_model.h"
#include "base/support/ticket.h"
#include "base/support/ticket_message.h"
#include "services/server/api_frame.h"

#include <utility>

#include <qcoro/qcorotask.h>

// Support and billing: tickets and their threads, feedback, the ticket notifications, the scribe chat's
// history and identity, the billing plans, the subscription and the receipts.
class SupportClient : public ApiArea {
public:
    explicit SupportClient(ApiFrame &frame) : ApiArea(frame) {}

    [[nodiscard]] QCoro::Task<ApiResult<QList<IssueCategoryModel>>> getIssueCate();
    [[nodiscard]] QCoro::Task<ApiResult<QList<Ticket>>> getTickets();
    [[nodiscard]] QCoro::Task<ApiResult<QList<TicketMessage>>> getTicketChat(qint64 ticketId);
    // Whether the server took the reply.
    [[nodiscard]] QCoro::Task<ApiResult<>> sendTicketReply(QString message, qint64 ticketId);
    [[nodiscard]] QCoro::Task<ApiResult<QList<FeedbackModel>>> getFeedbacks();
    // Whether the server took the feedback (FeedbackBloc::tellSent says any failure on screen).
    [[nodiscard]] QCoro::Task<ApiResult<>> sendFeedBack(QString text);
    // Waits 3 s before asking, on every call (the app bar polls it).
    [[nodiscard]] QCoro::Task<ApiResult<QList<NotificationsModel>>> getNotification();
    // The scribe chat's history with the given scribe; the form is sent at most once.
    [[nodiscard]] QCoro::Task<ApiResult<QList<SupportModel>>> getSupportChat(QString scribeUserId);
    // The assigned scribe's chat name and picture address.
    [[nodiscard]] QCoro::Task<ApiResult<std::pair<QString, std::optional<QString>>>>
    getScribeNameAndProfile();
    // The assigned scribe's user id.
    [[nodiscard]] QCoro::Task<ApiResult<qint64>> getConvID();
    [[nodiscard]] QCoro::Task<ApiResult<QList<PlanModel>>> getPlans();
    struct RemainingTime {
        QString message;
        bool ok = false;
        std::optional<QString> planName;
    };
    // Always with a value: the fallback text when the answer cannot be had.
    [[nodiscard]] QCoro::Task<ApiResult<RemainingTime>> getExpiryRemainingTime();
    [[nodiscard]] QCoro::Task<ApiResult<>> cancelCurrentSubscription();
    [[nodiscard]] QCoro::Task<ApiResult<QList<Receipt>>> getReceipts();
    // The business pricing request; accepted only when the server took the request.
    [[nodiscard]] QCoro::Task<ApiResult<>> contactUs(ContactUsModel model);
};
