/*
 * Holds the online users as a vector of User rows and shows them to Qt views as a five-column flat
 * table. Rows are only appended at the end or removed by index. Each change is wrapped in the
 * begin and end insert or remove calls, so attached views stay in step. Name and mute changes
 * signal just the one changed cell. Names are stored as GBK bytes and decoded only for display.
 * Every row accessor returns a neutral value for a row that does not exist.
 */
#include "server/online_users_model.h"

#include <array>

#include "platform/gbk_text.h"
#include "server/clock_text.h"

namespace vinylo::server {
namespace {

struct ColumnDesign {
    const char* title;
    int width;
};

// Indexed by the Column enum, so the entries must stay in the enum's order.
constexpr std::array<ColumnDesign, OnlineUsersModel::kColumnCount> kColumns{{
    {"用户", 52},
    {"IP地址", 100},
    {"端口", 45},
    {"登陆时间", 120},
    {"状态", 50},
}};

}  // namespace

int OnlineUsersModel::ColumnWidth(int column) {
    // A column out of range gets width 0.
    return column >= 0 && column < kColumnCount ? kColumns[static_cast<size_t>(column)].width : 0;
}

QString OnlineUsersModel::NormalState() {
    return QStringLiteral("正常");
}

QString OnlineUsersModel::MutedState() {
    return QStringLiteral("禁言");
}

OnlineUsersModel::OnlineUsersModel(QObject* parent) : QAbstractTableModel(parent) {}

int OnlineUsersModel::AppendUser(User user) {
    // The new row's index is the count before the push.
    const int row = UserCount();
    beginInsertRows({}, row, row);
    users_.push_back(std::move(user));
    endInsertRows();
    return row;
}

void OnlineUsersModel::RemoveUser(int row) {
    if (!HasRow(row))
        return;
    // Every later row moves up by one, so any row number a caller holds beyond this row now points
    // one row further on.
    beginRemoveRows({}, row, row);
    users_.erase(users_.begin() + row);
    endRemoveRows();
}

std::optional<int> OnlineUsersModel::FindUserRow(const QString& address) const {
    // A linear scan that returns the first match; a second row with the same address is never
    // found.
    for (int row = 0; row < UserCount(); ++row) {
        if (users_[static_cast<size_t>(row)].address == address)
            return row;
    }
    return std::nullopt;
}

QString OnlineUsersModel::AddressOfRow(int row) const {
    return HasRow(row) ? users_[static_cast<size_t>(row)].address : QStringLiteral(":");
}

std::string OnlineUsersModel::NameOfRow(int row) const {
    return HasRow(row) ? users_[static_cast<size_t>(row)].name : std::string();
}

void OnlineUsersModel::SetName(int row, std::string name) {
    if (!HasRow(row))
        return;
    users_[static_cast<size_t>(row)].name = std::move(name);
    RowChanged(row, kUserColumn);
}

bool OnlineUsersModel::IsMuted(int row) const {
    return HasRow(row) && users_[static_cast<size_t>(row)].muted;
}

void OnlineUsersModel::SetMuted(int row, bool muted) {
    if (!HasRow(row))
        return;
    users_[static_cast<size_t>(row)].muted = muted;
    RowChanged(row, kStateColumn);
}

int OnlineUsersModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : UserCount();
}

int OnlineUsersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant OnlineUsersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !HasRow(index.row()))
        return {};
    // Left alignment is given for every column before the role filter below.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft));
    if (role != Qt::DisplayRole)
        return {};
    const User& user = users_[static_cast<size_t>(index.row())];
    switch (index.column()) {
        case kUserColumn:
            // The stored GBK bytes are decoded here for display only.
            return platform::FromGbk(user.name);
        case kIpColumn:
            return user.ip;
        case kPortColumn:
            return user.port;
        case kLoginTimeColumn:
            return LoginTimeText(user.loginTime);
        case kStateColumn:
            return user.muted ? MutedState() : NormalState();
        default:
            return {};
    }
}

QVariant OnlineUsersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections out of range get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kColumns[static_cast<size_t>(section)].title);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

void OnlineUsersModel::RowChanged(int row, int column) {
    // Only the single cell that changed is reported.
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell);
}

}  // namespace vinylo::server
