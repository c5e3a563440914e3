#include "views/visits/visit_filter_proxy.h"

#include "views/visits/visit_list_model.h"

VisitFilterProxy::VisitFilterProxy(QObject *parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

void VisitFilterProxy::setNameFilter(const QString &text) {
    if (text == mText)
        return;
    mText = text;
    mNeedle = text.toLower();
    // One layout change for the whole list: filtering row by row would tell the view of every
    // removed stretch on its own, and a long list would be laid out once per stretch.
    invalidate();
}

int VisitFilterProxy::visitCount() const {
    const auto *source = static_cast<const VisitListModel *>(sourceModel());
    if (!source)
        return 0;
    if (mNeedle.isEmpty())
        return source->visitCount();
    return rowCount() - int(std::count_if(source->groups().cbegin(), source->groups().cend(),
                                          [this](const GroupedContent &group) {
                                              for (const AppointmentDetails &row : group.items)
                                                  if (pc_existing_list_part::matchesName(row, mNeedle))
                                                      return true;
                                              return false;
                                          }));
}

bool VisitFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    if (mNeedle.isEmpty())
        return true;
    const auto *source = static_cast<const VisitListModel *>(sourceModel());
    if (source->kindAt(sourceRow) == VisitListModel::Visit)
        return pc_existing_list_part::matchesName(source->rowAt(sourceRow), mNeedle);
    // A day shows its heading while any of its visits passes.
    for (const AppointmentDetails &row : source->groups()[source->groupAt(sourceRow)].items) {
        if (pc_existing_list_part::matchesName(row, mNeedle))
            return true;
    }
    return false;
}
