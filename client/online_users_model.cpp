/*
 * Holds the online users as raw GBK byte entries in a vector and exposes them to Qt views as a
 * flat list model. Each change is wrapped in the model's begin/end or dataChanged calls so
 * attached views update, and text is decoded only when a view asks for a row.
 */
#include "client/online_users_model.h"

#include <algorithm>

#include "platform/gbk_text.h"
#include "ui/plain_text.h"

namespace vinylo::client {

OnlineUsersModel::OnlineUsersModel(QObject* parent) : QAbstractListModel(parent) {}

void OnlineUsersModel::Append(const QByteArray& entry) {
    // At the cap the new entry is dropped without any signal.
    if (static_cast<int>(entries_.size()) >= kMaxEntries)
        return;
    const int row = static_cast<int>(entries_.size());
    // beginInsertRows must come before the vector grows, or views would read a row they have not
    // been told of.
    beginInsertRows({}, row, row);
    entries_.push_back(entry);
    endInsertRows();
}

void OnlineUsersModel::RemoveFirst(const QByteArray& entry) {
    const int row = FindFirst(entry);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    entries_.erase(entries_.begin() + row);
    endRemoveRows();
}

void OnlineUsersModel::ReplaceFirst(const QByteArray& oldEntry, const QByteArray& newEntry) {
    const int row = FindFirst(oldEntry);
    // An unchanged entry returns early, so no dataChanged is emitted.
    if (row < 0 || oldEntry == newEntry)
        return;
    entries_[static_cast<size_t>(row)] = newEntry;
    emit dataChanged(index(row), index(row));
}

int OnlineUsersModel::FindFirst(const QByteArray& entry) const {
    const auto found = std::find(entries_.begin(), entries_.end(), entry);
    // Returns -1 when no row matches; callers treat that as nothing to do.
    return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
}

int OnlineUsersModel::rowCount(const QModelIndex& parent) const {
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant OnlineUsersModel::data(const QModelIndex& index, int role) const {
    // Indexes past the end give an empty QVariant rather than reading outside the vector.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return platform::FromGbk(entries_[static_cast<size_t>(index.row())]);
    if (role == Qt::ToolTipRole)
        return ui::PlainToolTip(platform::FromGbk(entries_[static_cast<size_t>(index.row())]));
    return {};
}

}  // namespace vinylo::client
