// The server's event loop while clients send the longest messages it takes.
// The real room and window run in this process (offscreen, over a fake
// player); loopback clients send chat lines with 100 KB nicknames (dropped
// unread at the block limit) and with nicknames that just fit a block
// (relayed as sent, recorded cut, laid out cut in the chat log). A 10 ms
// heartbeat timer measures how late the event loop runs, quiet and under
// those messages.
//
//   vinylo_server_stall [--rounds 5]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake_player.h"
#include "protocol/client_messages.h"
#include "protocol/gbk.h"
#include "server/online_users_model.h"
#include "server/server_room.h"
#include "server/server_window.h"

namespace {

// A loopback client that reads (and forgets) everything the server sends.
class Client {
public:
    explicit Client(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::fprintf(stderr, "vinylo_server_stall: cannot connect\n");
            std::exit(1);
        }
        reader_ = std::thread([this] {
            std::vector<char> buffer(1 << 16);
            while (::read(fd_, buffer.data(), buffer.size()) > 0) {
            }
        });
    }
    ~Client() {
        ::shutdown(fd_, SHUT_RDWR);
        reader_.join();
        ::close(fd_);
    }
    void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

private:
    int fd_ = -1;
    std::thread reader_;
};

std::string ChatWithNickname(const std::string& nickname) {
    return vinylo::protocol::BuildChatText(
        {"http://127.0.0.1/a.png", nickname, "127.0.0.1", vinylo::protocol::Utf8ToGbk("大家好")});
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    vinylo::platform::FakePlayer player;
    vinylo::server::ServerRoomOptions options;
    options.player = &player;
    vinylo::server::ServerRoom room(options);
    vinylo::server::ServerWindowOptions windowOptions;
    windowOptions.trayAvailable = false;
    vinylo::server::ServerWindow window(room, windowOptions);
    window.show();
    if (!room.socket().Listen(0))
        return 1;

    // The heartbeat: how late each 10 ms tick comes, per phase.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    std::vector<qint64> late;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        late.push_back(std::max<qint64>(0, now - last - 10));
        last = now;
    });

    std::vector<std::unique_ptr<Client>> clients;
    // Three senders per phase (a sender of 100 KB blocks is soon closed by
    // flood control: each costs seven refused blocks), and two listeners.
    for (int i = 0; i < 8; ++i)
        clients.push_back(std::make_unique<Client>(room.socket().Port()));
    const std::string huge(100 * 1024, 'n');
    std::string fits;
    while (ChatWithNickname(fits + vinylo::protocol::Utf8ToGbk("长")).size() <=
           static_cast<size_t>(room.socket().limits().maxBlockBytes)) {
        fits += vinylo::protocol::Utf8ToGbk("长");
    }

    std::printf(
        "Event loop lateness (10 ms heartbeat; the quiet phase shows the machine's own "
        "noise), real room and window, offscreen:\n");
    struct Phase {
        const char* name;
        const std::string* nickname;
        size_t firstSender;
    };
    const Phase phases[] = {{"quiet", nullptr, 0},
                            {"100 KB nicknames (dropped unread)", &huge, 0},
                            {"nicknames that fill a block (relayed, logged cut)", &fits, 3}};
    for (const Phase& phase : phases) {
        // Three senders, one line each per 600 ms (within flood control).
        int round = 0;
        QTimer sender;
        sender.setInterval(600);
        QObject::connect(&sender, &QTimer::timeout, [&] {
            if (phase.nickname != nullptr) {
                for (size_t c = 0; c < 3; ++c)
                    clients[phase.firstSender + c]->Send(ChatWithNickname(*phase.nickname));
            }
            if (++round >= rounds)
                QApplication::exit(0);
        });
        // Let greetings, the first paint and earlier relays pass before measuring.
        QTimer::singleShot(phase.nickname == nullptr ? 3000 : 1500, [&] {
            last = clock.elapsed();
            late.clear();
            heartbeat.start();
            sender.start();
        });
        app.exec();
        heartbeat.stop();
        std::sort(late.begin(), late.end());
        auto at = [&](double q) {
            return static_cast<long long>(late[static_cast<size_t>(q * (late.size() - 1))]);
        };
        std::printf("  %-52s median %3lld  p99 %4lld  worst %4lld ms late\n", phase.name, at(0.5),
                    at(0.99), at(1.0));
    }
    std::printf(
        "  (a nickname that fills a block: %zu bytes, recorded as %zu; %d of 8 clients "
        "still connected)\n",
        fits.size(), room.users().NameOfRow(room.users().UserCount() - 3).size(),
        room.users().UserCount());
    return 0;
}
