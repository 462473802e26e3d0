#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <vector>

namespace vinylo::client {

// The online-user list: one user entry per row ("<" + name + ">" + address),
// kept as the GBK bytes the server sent, in the order of arrival; the same
// entry may stand twice. Entries are found again by their exact bytes.
class OnlineUsersModel : public QAbstractListModel {
    Q_OBJECT

public:
    // A room never holds anywhere near this many; a server that keeps
    // announcing users must not make the client grow without limit.
    static constexpr int kMaxEntries = 10000;

    explicit OnlineUsersModel(QObject* parent = nullptr);

    void Append(const QByteArray& entry);
    // The first row equal to `entry` goes; none: nothing.
    void RemoveFirst(const QByteArray& entry);
    // The first row equal to `oldEntry` becomes `newEntry`; none: nothing.
    void ReplaceFirst(const QByteArray& oldEntry, const QByteArray& newEntry);

    const std::vector<QByteArray>& entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int FindFirst(const QByteArray& entry) const;

    std::vector<QByteArray> entries_;
};

}  // namespace vinylo::client
