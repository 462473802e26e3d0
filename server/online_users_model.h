#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace vinylo::server {

// The online users (超级列表框1): one row per connection, in order of
// arrival. These rows are the registry; the window's list only shows them.
// A row keeps its connection's address as the socket reported it, so a
// client is found by one comparison, and its name as the GBK bytes that go
// out in every UserEntry.
class OnlineUsersModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kUserColumn = 0, kIpColumn, kPortColumn, kLoginTimeColumn, kStateColumn };
    static constexpr int kColumnCount = 5;

    struct User {
        std::string name;  // GBK: "用户" + n, then the nickname of the last chat
        QString address;   // IP + ":" + port, the connection's key
        QString ip;
        QString port;
        QDateTime loginTime;
        bool muted = false;
    };

    // The designed width of each column, in pixels.
    static int ColumnWidth(int column);
    // The texts of the 状态 column.
    static QString NormalState();  // "正常"
    static QString MutedState();   // "禁言"

    explicit OnlineUsersModel(QObject* parent = nullptr);

    // A new last row; its index.
    int AppendUser(User user);
    // Nothing when `row` does not exist.
    void RemoveUser(int row);
    // The first row whose address equals `address`.
    std::optional<int> FindUserRow(const QString& address) const;
    // IP + ":" + port of a row; ":" when the row does not exist.
    QString AddressOfRow(int row) const;
    // The user name as it goes on the wire; empty when the row does not exist.
    std::string NameOfRow(int row) const;
    void SetName(int row, std::string name);
    bool IsMuted(int row) const;
    void SetMuted(int row, bool muted);
    int UserCount() const { return static_cast<int>(users_.size()); }
    const std::vector<User>& Users() const { return users_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    bool HasRow(int row) const { return row >= 0 && row < UserCount(); }
    void RowChanged(int row, int column);

    std::vector<User> users_;
};

}  // namespace vinylo::server
