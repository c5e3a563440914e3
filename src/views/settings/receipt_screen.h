#pragma once

#include "base/account/receipt.h"
#include "services/common/debouncer.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <qcoro/qcorotask.h>

class ApiServices;
class LocalDatas;
class QLineEdit;
class SettingsTable;

// The provider's payment receipts, narrowed by plan or status, each with its invoice.
class ReceiptScreen : public QWidget {
    Q_OBJECT
public:
    ReceiptScreen(ApiServices &api, const LocalDatas &local, QWidget *parent = nullptr);

    // The receipts whose plan or status holds the text (case respected), each once, in order.
    static QList<Receipt> filtered(const QList<Receipt> &receipts, const QString &text);

    QLineEdit *searchField() const { return mSearch; }
    SettingsTable *table() const { return mTable; }
    // How many requests the page has started.
    int requests() const { return int(mLatest); }

    // Requests the receipts again and shows them under the current search.
    void rebuild();

private:
    [[nodiscard]] QCoro::Task<> request(quint64 ticket);
    void render();
    void openInvoice(int row);

    ApiServices &mApi;
    const LocalDatas &mLocal;
    QString searchText;
    Debouncer debouncer{std::chrono::milliseconds(500)};
    std::optional<QList<Receipt>> mReply;
    QList<Receipt> mShown;
    quint64 mLatest = 0;
    QLineEdit *mSearch;
    SettingsTable *mTable;
};
